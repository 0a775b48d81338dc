// The pieces of the in-core factorisation (LUDEC): the change of layout,
// the column-by-column elimination of a range of columns, and the blocked
// elimination whose updates the threads share.  All work on an n x n
// matrix of leading dimension ld; IPVT(i) = row exchanged with row i at
// step i.
#pragma once
#include <vector>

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
// where step r found them.  `cols` is the column of step c0 (row 1 first);
// column j follows at cols + ld (j - c0).
void eliminate_columns(cplx* cols, int* IPVT, int n, int ld, int c0, int c1);

// The same elimination, halved until 16 columns or fewer are eliminated
// column by column: the left half, then its steps applied to the right
// half (apply_steps), then the right half.  The same operations per
// element in the same order, most of them in the product.
void eliminate_panel(cplx* cols, int* IPVT, int n, int ld, int c0, int c1);

// True when the order is large enough for the blocked elimination.
bool factored_in_blocks(int n);

// The blocked right-looking elimination of the whole matrix (in the row
// layout): the factors and pivots of the column-by-column elimination, bit
// for bit, with the same warnings in the same order.
void factor_blocked(int n, cplx* AMAT, int* IPVT, int ld);

// Steps q0..q1 (at most 64) of an elimination of n rows, ready to be
// applied to later columns: for each column the steps' interchanges first
// (data movement only), then its rows q0..q1 by forward substitution with
// the steps' multipliers, then the rows below by the product of the
// multipliers and those rows, each product subtracted in ascending step
// order.  Every element receives the operations of the column-by-column
// elimination, provided the multipliers of a step are taken with the
// later interchanges of the block applied to them: they are copied and
// interchanged so here, while the stored multipliers stay as the
// column-by-column elimination leaves them.
class StepBlock {
 public:
  // The multipliers of step i are rows i+1..n of column L + ldl (i - q0)
  // (row 1 first), IPVT(i) its interchange.
  void prepare(int n, const cplx* L, long ldl, int q0, int q1, const int* IPVT);
  // Apply the steps to ncol columns from C on (row 1 first, leading
  // dimension ldc).  Several threads may apply one block to different
  // columns at the same time.
  void apply(cplx* C, long ldc, int ncol) const;

 private:
  // Rows a..b (0-based in the block) of ncol columns by forward
  // substitution, halved down to 16 rows: the upper half, then the lower
  // half less the product of its multipliers and the upper half's rows
  // (packed in tpack_, one per halving, in the order of the recursion),
  // then the lower half.
  void pack_triangle(int a, int b);
  void substitute(int a, int b, size_t& node, cplx* C, long ldc, int ncol) const;
  cplx& at(int i, int j) { return lp_[(i - q0_) + lpl_ * (j - q0_)]; }
  const cplx& at(int i, int j) const { return lp_[(i - q0_) + lpl_ * (j - q0_)]; }
  int n_ = 0, q0_ = 0, q1_ = 0;
  long lpl_ = 0;
  const int* ipvt_ = nullptr;
  std::vector<cplx> lp_;       // multipliers, rows q0..q1, interchanged
  std::vector<double> apack_;  // their rows below q1, interchanged and packed
  std::vector<std::vector<double>> tpack_;  // blocks of the triangle, packed
};

// Steps s0..s1 of an elimination (multipliers of step i in column
// L + ldl (i - s0), row 1 first) applied to ncol columns from C on, in
// blocks of steps and shared among the threads by columns, `unit` columns
// at a time.
void apply_steps(int n, const cplx* L, long ldl, int s0, int s1, const int* IPVT, cplx* C, long ldc,
                 int ncol, int unit = 16);
