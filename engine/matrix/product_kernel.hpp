// The matrix-product kernel of the blocked factorisation: C -= A B for
// complex matrices, every product subtracted from its element on its own,
// in ascending order of the inner index, each product formed as
// (ar br - ai bi, ar bi + ai br) with separate multiplies, adds and
// subtracts.  Every element therefore receives exactly the operations of
// the column-by-column elimination, whatever the path or the blocking.
// Three paths, chosen at run time: AVX-512, AVX2 and a portable one, all
// giving the same bits.
#pragma once
#include <vector>

#include "shared/complex.hpp"

enum class ProductPath { portable = 0, avx2 = 1, avx512 = 2 };

// True when the processor runs the path.
bool product_path_available(ProductPath p);

// The path in use: the fastest available, unless one was forced.
ProductPath product_path();

// Use path p from now on (tests force each path); it must be available.
void force_product_path(ProductPath p);

// Name of a path, for the bench output.
const char* product_path_name(ProductPath p);

// A (m x k, column-major, leading dimension lda) packed for the kernel of
// the current path: strips of rows, per inner index the real parts of the
// strip, then the imaginary parts, the last strip padded with zeros.
void pack_product_lhs(int m, int k, const cplx* A, long lda, std::vector<double>& packed);

// Element (i, l) of a matrix packed by pack_product_lhs with inner
// dimension k (0-based i and l), read and written in place.
cplx packed_get(const std::vector<double>& packed, int k, int i, int l);
void packed_set(std::vector<double>& packed, int k, int i, int l, cplx v);

// C (m x n, leading dimension ldc) -= A B, with A packed by
// pack_product_lhs (same path, same m and k) and B (k x n, leading
// dimension ldb); element (i, j) gets C(i,j) -= A(i,l) B(l,j) for
// l = 1 .. k in turn.
void product_subtract(int m, int n, int k, const double* Apacked, const cplx* B, long ldb,
                      cplx* C, long ldc);

// d(k) -= a(k) t for k = 1 .. n, the elimination step of one column, on
// the current path: the bits of axpy_sub (lu.hpp).
void column_subtract(long n, const cplx* a, cplx t, cplx* d);

// Doubles per vector register on the current path (8 AVX-512, 4 AVX2, 2
// portable): the columns that the lane kernels work side by side.
int vector_lanes();

// Rows i1 down to i0 of the back substitution of LUSOLV for a group of
// vector_lanes() right-hand sides at once: x(i) = (y(i) - s) / U(i,i)
// with s the sum of U(i,k) x(k) over k = i+1 .. n, accumulated from zero in
// ascending k; rows below i1 are already solved.  Every lane gets exactly
// the scalar operations of LUSOLV.  Row i of U is at rows + ldr (i - i0),
// its element k (k >= i) at [k - 1].  X holds, for each row k (0-based),
// the lanes' real parts and then their imaginary parts: y on entry, x on
// return; X is best aligned to 64 bytes.
void back_substitute_rows(int n, int i0, int i1, const cplx* rows, long ldr, double* X);
