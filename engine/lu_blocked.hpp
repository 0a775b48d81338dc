// The pieces of the in-core factorisation (LUDEC): the change of layout,
// the column-by-column elimination of a range of columns, and the blocked
// elimination whose updates the threads share.  All work on an n x n
// matrix of leading dimension ld; IPVT(i) = row exchanged with row i at
// step i.
#pragma once
#include "shared/complex.hpp"

// Swap the fill's layout (one equation per array column) to one equation
// per array row.
void transpose_in_place(cplx* AMAT, int n, int ld);

// The elimination column by column of columns c0..c1, the steps before c0
// already applied to them: for each column r the steps c0..r-1 (the
// interchange of step i, then the multipliers of column i times the new
// element (i, r)), then its pivot by the largest squared magnitude (ties
// to the later row), the interchange, the scaling of the multipliers and
// the "PIVOT(" warning of a small pivot.  The interchanges of step r act
// on column r and the columns after it only, so the multipliers stay
// where step r found them.
void eliminate_columns(cplx* AMAT, int* IPVT, int n, int ld, int c0, int c1);

// True when the order is large enough for the blocked elimination.
bool factored_in_blocks(int n);

// The blocked right-looking elimination of the whole matrix (in the row
// layout): the factors and pivots of the column-by-column elimination, bit
// for bit, with the same warnings in the same order.
void factor_blocked(int n, cplx* AMAT, int* IPVT, int ld);
