// Factorisation and solution of the interaction matrix by storage case,
// one symmetric mode at a time.
#pragma once
#include "shared/complex.hpp"

// Factor the filled matrix (in CMAT for MCASE 1 and 2) mode by mode; pivots
// of mode k in PIVIDX((k-1)*NEQSEC + 1 ..).  UNIT1..UNIT4 are the scratch
// units of the out-of-core cases (11, 12, 13, 14).
void SYMFAC(int NEQSEC, int NEQ, cplx* CMAT, int* PIVIDX, int* SOLWK, int UNIT1, int UNIT2,
            int UNIT3, int UNIT4);

// Solve NRHS right-hand sides (columns of BVEC, leading dimension NEQ, in
// natural order: all segments, then all patch values), overwritten by the
// solutions.  NSEGC, NPATC per section; NSEGT, NPATT the whole structure.
void SYMSLV(cplx* AMAT, const int* IPVT, cplx* BVEC, int NEQ, int NRHS, int NSEGC, int NSEGT,
            int NPATC, int NPATT, int UNITF, int UNITR);

// Combine the NSECT section slices of NEQSEC elements of one array column
// or vector into symmetric modes: slice k becomes the sum over m of
// SYMROT(k, m) times slice m (row and column 1 of SYMROT taken as ones).
// The fill forms the modes of each equation with it, and the solution
// returns from modes to sections with it.
void combine_modes(cplx* col, int NEQSEC, int NSECT);
