// Fill of the blocks B, C and D of the unknowns added to a stored
// Green's-function structure, for one frequency.
#pragma once
#include "shared/complex.hpp"

// MATB: B (stored equations x added unknowns, normal layout, leading
// dimension NLDB); MATC: C transposed (one array column of NEQ stored
// unknowns per added equation, NLDC = NEQ); MATD: D transposed (NLDD =
// NEQ2).  APXRNG and EKMODE go to the kernels as in the primary fill.
void FILLNG(cplx* MATB, cplx* MATC, cplx* MATD, int NLDB, int NLDC, int NLDD, double APXRNG,
            int EKMODE);
