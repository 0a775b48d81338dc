// Bessel function J0 and Hankel function of the first kind H0 = J0 + j Y0,
// each with its derivative, for complex arguments: power series for small
// arguments, the large-argument asymptotic expansion, and a cosine blend
// over a short band between the two (Abramowitz and Stegun 9.1.12, 9.1.13,
// 9.2.5 to 9.2.10).
#pragma once
#include "shared/complex.hpp"

// J0(z) and J0'(z) = -J1(z).
void JZERO(const cplx& z, cplx& j0, cplx& j0d);

// H0(z) = J0(z) + j Y0(z) and H0'(z); z must not be 0 (the run stops with
// the console message " ERROR - HANKEL NOT VALID FOR Z=0.").
void HANKEL(const cplx& z, cplx& h0, cplx& h0d);
