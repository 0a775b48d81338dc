// In-core LU factorisation with partial pivoting and substitution.
#pragma once
#include "shared/complex.hpp"

// Factor the NORD x NORD matrix AMAT (leading dimension NLDA), given in the
// transposed layout (element (u, e) = coefficient of unknown u in equation
// e), in place into L (unit lower, multipliers below the diagonal) and U, in
// the normal layout.  IPVT(i) = row exchanged with row i at step i.
// A pivot whose squared magnitude is below 1e-10 prints the "PIVOT(" warning.
void LUDEC(int NORD, cplx* AMAT, int* IPVT, int NLDA);

// The "PIVOT(" warning of a small pivot at `row` (mag2 its squared
// magnitude), for every factorisation.  A pivot that is exactly zero, or
// whose reciprocal overflows, then stops the run: the structure is
// singular at this frequency.
void pivot_warning(int row, cplx pivot, double mag2);

// Solve one right-hand side BVEC (overwritten by the solution) with the
// factors and pivots of LUDEC.
void LUSOLV(int NORD, const cplx* AMAT, const int* IPVT, cplx* BVEC, int NLDA);

// a/b by scaled (Smith) complex division, the division every factorisation
// and substitution uses.
cplx scaled_div(cplx a, cplx b);
