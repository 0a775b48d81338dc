// Sommerfeld integrals of a current element over a finite ground at one
// point (horizontal distance SPHDIS, height sum SPHSUM) of the ground
// interpolation grids, combined into the four tabulated field quantities.
// The integration variable lambda runs along a contour of straight pieces in
// the complex plane (SOMPTH), each integrated by adaptive Romberg steps
// (ROM1), with semi-infinite tails summed piece by piece under Shanks
// acceleration (GSHANK).  Warnings go to the console.
#pragma once
#include "shared/complex.hpp"

// ERV, EZV: radial and vertical field of a vertical element; ERH, EPH:
// radial and azimuthal field of a horizontal element (before the table
// scaling of GRTAB).  Reads SOMPAR; writes SPFORM and SOMPTH.
void GPTVAL(cplx& ERV, cplx& EZV, cplx& ERH, cplx& EPH);

// lambda(t) = CTRBEG + (CTREND - CTRBEG) t and dlambda/dt on the current piece.
void CPATH(double t, cplx& lam, cplx& dlam);

// The six integrands at parameter t of the current piece.
void GKERN(double t, cplx values[6]);

// Integrals of the n integrands over t from 0 to 1 of the current piece,
// starting (and never going below) nx steps per unit parameter.
void ROM1(int n, cplx sums[], int nx);

// Tail of the contour from start in pieces of step1, summed with Shanks
// acceleration and added to seed.  With breakflag not 0 the piece that
// reaches Re(breakpoint) is cut to end at breakpoint and the contour goes
// on from there in steps of step2.
void GSHANK(cplx start, cplx step1, cplx sums[], int n, const cplx seed[], int breakflag,
            cplx breakpoint, cplx step2);
