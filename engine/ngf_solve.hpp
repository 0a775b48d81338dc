// The solve entry through which every right-hand side of a run goes.
#pragma once
#include "shared/complex.hpp"

// Solve one right-hand side of the whole system (NEQ + NEQ2 entries of BVEC
// in natural order), overwritten by the solution; IPVT = PIVIDX.  Without
// unknowns added to a stored Green's function (NEQ2 = 0) this is SYMSLV.
void NGFSLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int* IPVT, int NSEGC,
            int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ, int NEQ2);
