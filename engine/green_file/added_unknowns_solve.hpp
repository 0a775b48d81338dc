// Factorisation and solution of a stored Green's-function structure with
// unknowns added to it, by block elimination; and the solve entry through
// which every right-hand side of a run goes.
#pragma once
#include "shared/complex.hpp"

// Replace B by X = A^-1 B (in MATX, which is B itself in core) and D by
// the reduced matrix D - C X, and factor it (pivots from PIVIDX entry
// NEQ + 1).  Nothing to do when NEQ2 = 0.
void NGFFAC(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* MATX, int* PIVIDX, int* SOLWK,
            int NSEGC, int NSEGF, int NPATC, int NPATF, int NEQ, int NEQ2);

// Solve one right-hand side of the whole system (NEQ + NEQ2 entries of BVEC
// in natural order), overwritten by the solution; IPVT = PIVIDX.  Without
// unknowns added to a stored Green's function (NEQ2 = 0) this is SYMSLV.
void NGFSLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int* IPVT, int NSEGC,
            int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ, int NEQ2);

// NGFSLV for NRHS right-hand sides at once: the columns of BVEC, NEQ + NEQ2
// values each (leading dimension NEQ + NEQ2), each solved exactly as alone,
// the factors passed over once for them all.  Needs room for the NEQ2
// added values of every column beside BVEC.
void NGFSLV_many(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int NRHS, int* IPVT,
                 int NSEGC, int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ,
                 int NEQ2);

// Columns a caller solves together through NGFSLV_many when it keeps
// `copies` arrays of them: at most 128, and together with NGFSLV_many's
// room for the added values and the solver's copy about 4 MiB at most (at
// least 1).
int solve_batch_size(int copies);

// At most n columns from solve_batch_size for the rest of the run (tests
// compare batches with solves one at a time); n < 1 restores 128.
void set_solve_batch_limit(int n);
