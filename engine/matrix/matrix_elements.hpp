// Interaction-matrix elements between one source (a segment, or a range of
// patches) and a range of observation rows, stored under a storage mode:
//   KSTORE 0  normal:      entry of local row r, unknown u -> MA1(r, u)
//   KSTORE 1  transposed:  -> MA1(u, r) (one array column per equation)
//   KSTORE 2  transposed and split: u <= LD1 -> MA1(u, r),
//             u > LD1 -> MA2(u - LD1, r) (ZWIRWI, ZPATWI)
//   KSTORE -1 the junction term of one segment alone (ZWIRPA)
// MA(a, b) is element a + LD*(b - 1) of the area passed (column-major).
#pragma once
#include "shared/complex.hpp"

// Segment source J (basis pieces in SEGBAS, BASJ already renumbered to
// matrix columns) on segment rows I1..I2; entries added.
void ZWIRWI(int J, int I1, int I2, cplx* MA1, int LD1, cplx* MA2, int LD2, int KSTORE);

// Segment source J on patch rows I1..I2 (row 2p-1 tested with t2, 2p with
// t1); entries added.
void ZPATWI(int J, int I1, int I2, cplx* MA1, int LD1, cplx* MA2, int LD2, int KSTORE);

// Patch sources P1..P2 on segment rows I1..I2 with the wire-patch junction
// terms into MA2 (segment column = segment - IOFF); entries added.  With
// KSTORE = -1, P1 is a segment J and only its junction term is added.
void ZWIRPA(int P1, int P2, int I1, int I2, cplx* MA1, cplx* MA2, int IOFF, int LD1,
            int KSTORE);

// True when ZWIRPA, called for the segment rows I1..I2 and the patches
// P1..P2, carries the quarter count of a junction from one row into the
// next: its rows then depend on one another and must be filled in one
// call, in order.  Otherwise each row may be filled by a call of its own.
bool quarters_cross_rows(int P1, int P2, int I1, int I2);

// Patch sources P1..P2 on patch rows I1..I2; entries stored (replacing).
void ZPATPA(int P1, int P2, int I1, int I2, cplx* MA1, int LD1, int KSTORE);

// Extended-kernel code of end iend (1 or 2) of segment J: 0 where the wire
// continues straight into one segment of equal radius, or stands vertically
// on the ground; 1 at a free end; 2 at any other end.
int extended_end_code(int J, int iend);
