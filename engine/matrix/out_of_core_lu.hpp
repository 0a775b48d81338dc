// Out-of-core LU factorisation and substitution over column blocks held on
// the scratch units, two blocks in core at a time.
//
// The blocks hold a matrix transposed, as the fill produces it: array
// column c of block b is equation (b-1)*NSCOL + c, its element u the
// coefficient of unknown u.  The factorisation works on that transposed
// matrix M with row pivoting over the unknowns, P M = L U; after it, column
// g holds U(1..g, g) and below the diagonal the unit-lower multipliers
// L(k, g).  Since A = M^T, A x = b is solved as U^T y = b, L^T z = y,
// x = P^T z.  Block counts and sizes come from MATSTO (NSBLK, NSCOL,
// NSLAST); the work area is the first 2*NSCOL*NORD elements of AMAT, block
// I in the first half and block J in the second.
#pragma once
#include "shared/complex.hpp"

// Factor NSECT matrices of order NORD, each NSBLK blocks, one after the
// other on UNIT1.  UNIT3 and UNIT4 are alternating work units; the finished
// blocks go, matrix after matrix, to UNIT2 in order and the raw row
// interchanges of matrix k to IPVT2((k-1)*NORD + 1 ..).  Prints the
// factorisation-time line.
void BLKFAC(cplx* AMAT, int NORD, int NSECT, int* IPVT2, int UNIT1, int UNIT2, int UNIT3,
            int UNIT4);

// One step on the block pair in the work area: block JBLK is brought up to
// date with block IBLK and, when JBLK = IBLK + 1, factored (both blocks
// are factored together when IBLK = 1 and JBLK = 2).  IPVT2 entry i = the
// row exchanged with row i at step i.
void BLKLU(cplx* AMAT, int NORD, int IBLK, int JBLK, int* IPVT2);

// Apply the later interchanges to the finished blocks on UNITA, write them
// in order to UNITB and in reverse order to UNITC, and turn the raw
// interchanges IPVT2 into the permutation IPVT (entry i = row of the
// unpermuted matrix that ends at position i).
void BLKSWAP(cplx* AMAT, int NORD, int NSECT, int* IPVT, const int* IPVT2, int UNITA, int UNITB,
             int UNITC);

// Solve NRHS right-hand sides (columns of BVEC, leading dimension NLDV,
// overwritten by the solutions) with one factored matrix: its blocks are
// read forward from UNITF, then in reverse order from UNITR, once for all
// the right-hand sides.  Does not rewind.
void BLKSUBS(cplx* AMAT, int NORD, const int* IPVT, cplx* BVEC, int NLDV, int NRHS, int UNITF,
             int UNITR);
