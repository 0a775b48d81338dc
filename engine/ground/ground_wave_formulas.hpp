// Ground wave: asymptotic field of a current element over a finite ground,
// the space wave of the direct and reflected rays with the surface wave
// (Norton's attenuation function) and the induction terms.
#pragma once
#include "shared/complex.hpp"

// Attenuation function of the complex numerical distance P:
//   F(P) = 1 - j sqrt(pi P) exp(-P) erfc(j sqrt(P)),
// by its power series for |sqrt(P)| <= 3, by six terms of the asymptotic
// expansion beyond (Abramowitz and Stegun 7.1.5 and 7.1.23).
cplx ATTNF(cplx P);

// Field at one point of a unit current element (current times length, in
// wavelengths, carried by the ray amplitudes) and its image over the
// ground described in SWAVE: radial and vertical field of a vertical
// element (ERV, EZV); radial, vertical and azimuthal field of a horizontal
// element pointing at the point (ERH, EZHOR, EPH).  Volts per metre per
// unit moment; SWR1 and SWR2 must be positive.
void SURFWV(cplx& ERV, cplx& EZV, cplx& ERH, cplx& EZHOR, cplx& EPH);
