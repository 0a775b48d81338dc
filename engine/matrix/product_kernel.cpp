#include "engine/matrix/product_kernel.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/matrix/lane_vectors.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "shared/thread_buffer.hpp"
#include "shared/thread_pool.hpp"
#include "shared/verify.hpp"

namespace {

// Lane masks that split vectors of interleaved complex values into their
// real and imaginary parts and merge them back (data movement only).
template <class V>
struct Lanes;
template <>
struct Lanes<v2d> {
  typedef long long M __attribute__((vector_size(16)));
  static constexpr M even = {0, 2}, odd = {1, 3}, lo = {0, 2}, hi = {1, 3};
  static constexpr M swap = {1, 0}, blend = {0, 3};
};
template <>
struct Lanes<v4d> {
  typedef long long M __attribute__((vector_size(32)));
  static constexpr M even = {0, 2, 4, 6}, odd = {1, 3, 5, 7}, lo = {0, 4, 1, 5}, hi = {2, 6, 3, 7};
  static constexpr M swap = {1, 0, 3, 2}, blend = {0, 5, 2, 7};
};
template <>
struct Lanes<v8d> {
  typedef long long M __attribute__((vector_size(64)));
  static constexpr M even = {0, 2, 4, 6, 8, 10, 12, 14}, odd = {1, 3, 5, 7, 9, 11, 13, 15},
                     lo = {0, 8, 1, 9, 2, 10, 3, 11}, hi = {4, 12, 5, 13, 6, 14, 7, 15};
  static constexpr M swap = {1, 0, 3, 2, 5, 4, 7, 6}, blend = {0, 9, 2, 11, 4, 13, 6, 15};
};

// One register tile of MV vectors of W rows by NR columns:
// for l = 1 .. kc:  c(i,j) -= a(i,l) b(l,j), the product formed as
// (ar br - ai bi, ar bi + ai br) before it is subtracted.
// a: per l the MR real parts, then the MR imaginary parts.
// b: per l the NR real parts, then the NR imaginary parts, each value
// repeated across the W lanes of a vector when Spread (the tile then loads
// whole vectors where it would otherwise broadcast single values).
// The tile is read from and written back to C (leading dimension ldc,
// interleaved complex values) when Direct, else to t, split per column j
// into the MR real parts and then the MR imaginary parts.
template <class V, int MV, int NR, bool Spread, bool Direct>
[[gnu::always_inline]] inline void tile(int kc, const double* __restrict a,
                                        const double* __restrict b, double* __restrict t,
                                        cplx* C, long ldc) {
  constexpr int W = sizeof(V) / sizeof(double);
  constexpr int MR = W * MV;
  using L = Lanes<V>;
  V cr[NR][MV], ci[NR][MV];
#pragma GCC unroll 16
  for (int j = 0; j < NR; ++j)
#pragma GCC unroll 16
    for (int m = 0; m < MV; ++m) {
      if constexpr (Direct) {
        V x, y;
        const double* c = reinterpret_cast<const double*>(C + ldc * j) + 2 * W * m;
        std::memcpy(&x, c, sizeof(V));
        std::memcpy(&y, c + W, sizeof(V));
        cr[j][m] = __builtin_shuffle(x, y, L::even);
        ci[j][m] = __builtin_shuffle(x, y, L::odd);
      } else {
        std::memcpy(&cr[j][m], t + j * 2 * MR + m * W, sizeof(V));
        std::memcpy(&ci[j][m], t + j * 2 * MR + MR + m * W, sizeof(V));
      }
    }
  for (int l = 0; l < kc; ++l) {
    V ar[MV], ai[MV];
#pragma GCC unroll 16
    for (int m = 0; m < MV; ++m) {
      std::memcpy(&ar[m], a + l * 2 * MR + m * W, sizeof(V));
      std::memcpy(&ai[m], a + l * 2 * MR + MR + m * W, sizeof(V));
    }
#pragma GCC unroll 16
    for (int j = 0; j < NR; ++j) {
      V br, bi;
      if constexpr (Spread) {
        std::memcpy(&br, b + (l * 2 * NR + j) * W, sizeof(V));
        std::memcpy(&bi, b + (l * 2 * NR + NR + j) * W, sizeof(V));
        // Each vector loaded once into a register for its two products
        // (the compiler would otherwise fold a load into each multiply).
        asm("" : "+x"(br), "+x"(bi));
      } else {
        for (int w = 0; w < W; ++w) br[w] = b[l * 2 * NR + j], bi[w] = b[l * 2 * NR + NR + j];
      }
#pragma GCC unroll 16
      for (int m = 0; m < MV; ++m) {
        const V pr = ar[m] * br - ai[m] * bi;
        const V pi = ar[m] * bi + ai[m] * br;
        cr[j][m] -= pr;
        ci[j][m] -= pi;
      }
    }
  }
#pragma GCC unroll 16
  for (int j = 0; j < NR; ++j)
#pragma GCC unroll 16
    for (int m = 0; m < MV; ++m) {
      if constexpr (Direct) {
        const V x = __builtin_shuffle(cr[j][m], ci[j][m], L::lo);
        const V y = __builtin_shuffle(cr[j][m], ci[j][m], L::hi);
        double* c = reinterpret_cast<double*>(C + ldc * j) + 2 * W * m;
        std::memcpy(c, &x, sizeof(V));
        std::memcpy(c + W, &y, sizeof(V));
      } else {
        std::memcpy(t + j * 2 * MR + m * W, &cr[j][m], sizeof(V));
        std::memcpy(t + j * 2 * MR + MR + m * W, &ci[j][m], sizeof(V));
      }
    }
}

// d(k) -= a(k) t for k = 0 .. n-1 on interleaved complex values, W/2 at
// a time: with A = (ar, ai, ...) and its swapped copy (ai, ar, ...), the
// products A tr and swap(A) ti give ar tr - ai ti in the even lanes by a
// subtraction and ar ti + ai tr in the odd lanes by an addition, exactly
// the operations of the scalar loop, which finishes the last elements.
template <class V>
[[gnu::always_inline]] inline void update_column(long n, const cplx* a, cplx t, cplx* d) {
  constexpr int W = sizeof(V) / sizeof(double);
  using L = Lanes<V>;
  const double* ap = reinterpret_cast<const double*>(a);
  double* dp = reinterpret_cast<double*>(d);
  const double tr = t.real(), ti = t.imag();
  V vtr, vti;
  for (int w = 0; w < W; ++w) vtr[w] = tr, vti[w] = ti;
  long k = 0;
  for (; k + W / 2 <= n; k += W / 2) {
    V x, y;
    std::memcpy(&x, ap + 2 * k, sizeof(V));
    std::memcpy(&y, dp + 2 * k, sizeof(V));
    const V p1 = x * vtr;
    const V p2 = __builtin_shuffle(x, L::swap) * vti;
    const V p = __builtin_shuffle(p1 - p2, p1 + p2, L::blend);
    y -= p;
    std::memcpy(dp + 2 * k, &y, sizeof(V));
  }
  for (; k < n; ++k) {
    const double ar = ap[2 * k], ai = ap[2 * k + 1];
    const double pr = ar * tr - ai * ti;
    const double pi = ar * ti + ai * tr;
    dp[2 * k] -= pr;
    dp[2 * k + 1] -= pi;
  }
}

// Rows of A packed per block of the product: a block of MC rows of the
// packed A (MC x k values) stays in the second-level cache while every
// column strip of B passes over it.
constexpr int MC = 256;

// Columns of B spread at a time: the width of the column blocks that the
// factorisation's threads update, so that a block's columns are spread
// once, as they were packed once before.
constexpr int SPREAD_COLS = 16;

// Strips of `width` rows (or columns) of a k-deep operand, each strip as k
// groups of `width` real parts then `width` imaginary parts, each value
// written `rep` times in a row (rep = the lanes of a vector: the value
// spread across a whole vector); `at(i, l)` gives element i of the strip
// dimension at depth l, and the strips past `count` are padded with zeros.
template <class At>
[[gnu::always_inline]] inline void pack_split_strips(int count, int width, int k, double* out,
                                                     At at, int rep = 1) {
  const int nstrips = (count + width - 1) / width;
  for (int s = 0; s < nstrips; ++s) {
    double* p = out + static_cast<size_t>(s) * k * 2 * width * rep;
    for (int l = 0; l < k; ++l)
      for (int r = 0; r < width; ++r) {
        const int i = s * width + r;
        const cplx v = i < count ? at(i, l) : cplx(0.0, 0.0);
        double* re = p + (l * 2 * width + r) * rep;
        double* im = p + (l * 2 * width + width + r) * rep;
        for (int w = 0; w < rep; ++w) re[w] = v.real(), im[w] = v.imag();
      }
  }
}

// C (m x n) -= A B with A packed in strips of MR = W * MV rows and B
// packed here in strips of NR columns; whole tiles are worked in C itself,
// tiles at the edges in full on zero-padded copies of which only the valid
// part is stored.  A block of MC rows of A is worked against every strip
// of B in turn.  With Spread each value of B is repeated across the W
// lanes: B is then packed SPREAD_COLS columns at a time, into a buffer of
// k SPREAD_COLS W complex values (on AVX2 1 KiB per unit of depth, 64 KiB
// at the factorisation's depth of 64), which bounds the memory whatever n;
// without, B is packed once, whole.
template <class V, int MV, int NR, bool Spread>
[[gnu::always_inline]] inline void drive(int m, int n, int k, const double* apack, const cplx* B,
                                         long ldb, cplx* C, long ldc) {
  constexpr int W = sizeof(V) / sizeof(double);
  constexpr int MR = W * MV;
  constexpr int REP = Spread ? W : 1;
  thread_local constinit ThreadBuffer<double> packed;
  const size_t strip = static_cast<size_t>(k) * 2 * NR * REP;
  // Columns of B packed at a time: all of them, or with B spread (W times
  // the memory) SPREAD_COLS.
  const int cols = Spread ? std::min(n, SPREAD_COLS) : n;
  // The packed vectors are loaded whole: aligned to 64 bytes, none of
  // them straddles two cache lines.
  double* const bpack = packed.get((cols + NR - 1) / NR * strip + 8);
  double* const bbase =
      bpack + (8 - reinterpret_cast<uintptr_t>(bpack) / sizeof(double) % 8) % 8;
  alignas(64) double t[NR * 2 * MR];
  for (int c0 = 0; c0 < n; c0 += cols) {
    const int nc = std::min(cols, n - c0), nstrips = (nc + NR - 1) / NR;
    pack_split_strips(nc, NR, k, bbase, [&](int c, int l) { return B[l + ldb * (c0 + c)]; }, REP);
    for (int i0 = 0; i0 < m; i0 += MC) {
      const int i1 = std::min(i0 + MC, m);
      for (int s = 0; s < nstrips; ++s) {
        const int j0 = c0 + s * NR, nj = std::min(NR, n - j0);
        const double* bp = bbase + s * strip;
        for (int i = i0; i < i1; i += MR) {
          const int ni = std::min(MR, m - i);
          const double* ap = apack + static_cast<size_t>(i / MR) * k * 2 * MR;
          if (ni == MR && nj == NR) {
            tile<V, MV, NR, Spread, true>(k, ap, bp, t, C + i + ldc * j0, ldc);
            continue;
          }
          for (int j = 0; j < NR; ++j)
            for (int r = 0; r < MR; ++r) {
              const cplx v = j < nj && r < ni ? C[(i + r) + ldc * (j0 + j)] : cplx(0.0, 0.0);
              t[j * 2 * MR + r] = v.real();
              t[j * 2 * MR + MR + r] = v.imag();
            }
          tile<V, MV, NR, Spread, false>(k, ap, bp, t, C, ldc);
          for (int j = 0; j < nj; ++j)
            for (int r = 0; r < ni; ++r)
              C[(i + r) + ldc * (j0 + j)] = cplx(t[j * 2 * MR + r], t[j * 2 * MR + MR + r]);
        }
      }
    }
  }
}

// The three paths: vector width, vectors per strip of rows, columns per
// strip, and whether B is spread.  Each keeps its tile within the
// registers of its instruction set.  Per inner index the AVX2 tile loads 2
// vectors of A and takes 8 values of B for its 32 arithmetic instructions:
// broadcasts there compete with the arithmetic for issue slots on cores
// whose broadcasts are not plain loads, so B comes spread and the tile
// loads vectors.  The AVX-512 tile spends 4 loads and 8 broadcasts on 32
// instructions of twice the width and measured slower with B spread (the
// spread strip, 32 KiB, no longer leaves room in the first-level cache).
__attribute__((target("avx512f"))) void drive_avx512(int m, int n, int k, const double* a,
                                                     const cplx* B, long ldb, cplx* C, long ldc) {
  drive<v8d, 2, 4, false>(m, n, k, a, B, ldb, C, ldc);
}
__attribute__((target("avx2"))) void drive_avx2(int m, int n, int k, const double* a,
                                                const cplx* B, long ldb, cplx* C, long ldc) {
  drive<v4d, 1, 4, true>(m, n, k, a, B, ldb, C, ldc);
}
void drive_portable(int m, int n, int k, const double* a, const cplx* B, long ldb, cplx* C,
                    long ldc) {
  drive<v2d, 2, 2, false>(m, n, k, a, B, ldb, C, ldc);
}

// No automatic vectorisation here: at -O3 the vectoriser turns the scalar
// tail's complex product into fused multiply-add-subtract instructions,
// which the FMA-capable targets allow even with contraction off.
__attribute__((target("avx512f"), optimize("no-tree-vectorize"))) void update_avx512(
    long n, const cplx* a, cplx t, cplx* d) {
  update_column<v8d>(n, a, t, d);
}
__attribute__((target("avx2"), optimize("no-tree-vectorize"))) void update_avx2(long n, const cplx* a,
                                                                                cplx t, cplx* d) {
  update_column<v4d>(n, a, t, d);
}
void update_portable(long n, const cplx* a, cplx t, cplx* d) { update_column<v2d>(n, a, t, d); }

// Rows i1 down to i0 of the back substitution of W right-hand sides in the
// lanes of V (see back_substitute_rows).
template <class V>
[[gnu::always_inline]] inline void substitute_lanes(int n, int i0, int i1, const cplx* rows,
                                                    long ldr, double* X) {
  constexpr int W = sizeof(V) / sizeof(double);
  for (int i = i1; i >= i0; --i) {
    const double* u = reinterpret_cast<const double*>(rows + ldr * (i - i0));
    // The sum over k = i+1 .. n.
    const double* row = u + 2 * i;
    V sr, si;
    lane_dot_rows<V, 1>(n - i, &row, X + static_cast<size_t>(i) * 2 * W, &sr, &si);
    double* x = X + static_cast<size_t>(i - 1) * 2 * W;
    const cplx d(u[2 * (i - 1)], u[2 * (i - 1) + 1]);
    for (int w = 0; w < W; ++w) {
      const cplx q = scaled_div(cplx(x[w], x[W + w]) - cplx(sr[w], si[w]), d);
      x[w] = q.real();
      x[W + w] = q.imag();
    }
  }
}

__attribute__((target("avx512f"), optimize("no-tree-vectorize"))) void substitute_avx512(
    int n, int i0, int i1, const cplx* rows, long ldr, double* X) {
  substitute_lanes<v8d>(n, i0, i1, rows, ldr, X);
}
__attribute__((target("avx2"), optimize("no-tree-vectorize"))) void substitute_avx2(
    int n, int i0, int i1, const cplx* rows, long ldr, double* X) {
  substitute_lanes<v4d>(n, i0, i1, rows, ldr, X);
}
void substitute_portable(int n, int i0, int i1, const cplx* rows, long ldr, double* X) {
  substitute_lanes<v2d>(n, i0, i1, rows, ldr, X);
}

int strip_rows(ProductPath p) {
  switch (p) {
    case ProductPath::avx512: return 16;
    case ProductPath::avx2: return 4;
    default: return 4;
  }
}

ProductPath best_path() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return ProductPath::avx512;
  if (__builtin_cpu_supports("avx2")) return ProductPath::avx2;
  return ProductPath::portable;
}

// The path chosen on first use; tests may force another.
ProductPath& current_path() {
  static ProductPath p = best_path();
  return p;
}

}  // namespace

bool product_path_available(ProductPath p) {
  __builtin_cpu_init();
  switch (p) {
    case ProductPath::avx512: return __builtin_cpu_supports("avx512f");
    case ProductPath::avx2: return __builtin_cpu_supports("avx2");
    default: return true;
  }
}

ProductPath product_path() { return current_path(); }

void force_product_path(ProductPath p) {
  KAV_VERIFY(product_path_available(p), "product path not available on this processor");
  current_path() = p;
}

const char* product_path_name(ProductPath p) {
  switch (p) {
    case ProductPath::avx512: return "AVX-512";
    case ProductPath::avx2: return "AVX2";
    default: return "portable";
  }
}

void pack_product_lhs(int m, int k, const cplx* A, long lda, std::vector<double>& packed) {
  const int MR = strip_rows(product_path());
  const int nstrips = (m + MR - 1) / MR;
  packed.resize(static_cast<size_t>(nstrips) * k * 2 * MR);
  // Large operands are packed by the threads, 1024 rows each.
  constexpr int ROWS = 1024;
  const int nchunks = static_cast<long>(m) * k >= (1L << 16) ? (m + ROWS - 1) / ROWS : 1;
  parallel_for(nchunks, [&](int c) {
    const int i0 = c * ROWS, rows = nchunks == 1 ? m : std::min(ROWS, m - i0);
    pack_split_strips(rows, MR, k, packed.data() + static_cast<size_t>(i0 / MR) * k * 2 * MR,
                      [&](int i, int l) { return A[(i0 + i) + lda * l]; });
  });
}

namespace {
size_t packed_index(int MR, int k, int i, int l) {
  return static_cast<size_t>(i / MR) * k * 2 * MR + static_cast<size_t>(l) * 2 * MR + i % MR;
}
}  // namespace

cplx packed_get(const std::vector<double>& packed, int k, int i, int l) {
  const int MR = strip_rows(product_path());
  const size_t x = packed_index(MR, k, i, l);
  return {packed[x], packed[x + MR]};
}

void packed_set(std::vector<double>& packed, int k, int i, int l, cplx v) {
  const int MR = strip_rows(product_path());
  const size_t x = packed_index(MR, k, i, l);
  packed[x] = v.real();
  packed[x + MR] = v.imag();
}

void product_subtract(int m, int n, int k, const double* Apacked, const cplx* B, long ldb,
                      cplx* C, long ldc) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  switch (product_path()) {
    case ProductPath::avx512: drive_avx512(m, n, k, Apacked, B, ldb, C, ldc); break;
    case ProductPath::avx2: drive_avx2(m, n, k, Apacked, B, ldb, C, ldc); break;
    default: drive_portable(m, n, k, Apacked, B, ldb, C, ldc); break;
  }
}

void column_subtract(long n, const cplx* a, cplx t, cplx* d) {
  switch (product_path()) {
    case ProductPath::avx512: update_avx512(n, a, t, d); break;
    case ProductPath::avx2: update_avx2(n, a, t, d); break;
    default: update_portable(n, a, t, d); break;
  }
}

int vector_lanes() {
  switch (product_path()) {
    case ProductPath::avx512:
      return 8;
    case ProductPath::avx2:
      return 4;
    default:
      return 2;
  }
}

void back_substitute_rows(int n, int i0, int i1, const cplx* rows, long ldr, double* X) {
  if (i1 < i0) return;
  switch (product_path()) {
    case ProductPath::avx512:
      substitute_avx512(n, i0, i1, rows, ldr, X);
      break;
    case ProductPath::avx2:
      substitute_avx2(n, i0, i1, rows, ldr, X);
      break;
    default:
      substitute_portable(n, i0, i1, rows, ldr, X);
      break;
  }
}
