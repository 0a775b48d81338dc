// Block records of the scratch units 11 to 16: one record holds consecutive
// complex elements of an array (16 bytes each, real then imaginary part),
// and the regrouping of a matrix block from row blocks into column blocks.
#pragma once
#include "shared/complex.hpp"

// One block record of elements (IFIRST + 1)/2 .. (ILAST + 1)/2 of AMAT
// (IFIRST and ILAST count real words, two per element: 1 and 2*count for
// the first `count` elements, 2*count + 1 and 4*count for the next
// `count`).  GET false writes one record to unit KUNIT; GET true reads
// NBLKS records, each into the same elements, and stops the run with the
// "EOF ON UNIT" line and NEOF when the unit ends early.  A record of
// another length, a damaged one or a failed write stop the run too.
void BLKIO(bool GET, cplx* AMAT, int KUNIT, long IFIRST, long ILAST, int NBLKS, int NEOF);
void BLKPUT(const cplx* AMAT, int KUNIT, long IFIRST, long ILAST);
void BLKGET(cplx* AMAT, int KUNIT, long IFIRST, long ILAST, int NBLKS, int NEOF);

// Regroup the NEQ x NEQ2 matrix B from its row blocks on unit 14 (NBRBLK
// records; a block of nr rows is, for each of the NEQ2 columns in turn, its
// nr values) into column blocks on unit 16 (NBCBLK records of nc columns
// of NEQ values), with the block sizes of MATSTO.  MATB (leading dimension
// NEQ) holds one column block, MATC one row block as read (room for
// NLDB*NEQ2 elements, NLDB = NBRROW).  Unit 14 is read through once per column block; units 14 and
// 16 are left rewound.
void BLKXPO(cplx* MATB, cplx* MATC, int NEQ, int NLDB, int NEQ2);
