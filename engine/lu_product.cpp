#include "engine/lu_product.hpp"

#include <algorithm>
#include <cstring>

#include "shared/verify.hpp"

namespace {

// Vectors of 2, 4 and 8 doubles (GCC vector extensions).  Outside the
// functions compiled for AVX2 or AVX-512 the wide ones are only named,
// never passed or returned.
typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// One register tile of MV vectors of W rows by NR columns:
// for l = 1 .. kc:  c(i,j) -= a(i,l) b(l,j), the product formed as
// (ar br - ai bi, ar bi + ai br) before it is subtracted.
// a: per l the MR real parts, then the MR imaginary parts.
// b: per l the NR real parts, then the NR imaginary parts.
// t: the tile split, per column j the MR real parts then the MR imaginary.
template <class V, int MV, int NR>
[[gnu::always_inline]] inline void tile(int kc, const double* __restrict a,
                                        const double* __restrict b, double* __restrict t) {
  constexpr int W = sizeof(V) / sizeof(double);
  constexpr int MR = W * MV;
  V cr[NR][MV], ci[NR][MV];
#pragma GCC unroll 16
  for (int j = 0; j < NR; ++j)
#pragma GCC unroll 16
    for (int m = 0; m < MV; ++m) {
      std::memcpy(&cr[j][m], t + j * 2 * MR + m * W, sizeof(V));
      std::memcpy(&ci[j][m], t + j * 2 * MR + MR + m * W, sizeof(V));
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
      const double br = b[l * 2 * NR + j], bi = b[l * 2 * NR + NR + j];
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
      std::memcpy(t + j * 2 * MR + m * W, &cr[j][m], sizeof(V));
      std::memcpy(t + j * 2 * MR + MR + m * W, &ci[j][m], sizeof(V));
    }
}

// Rows of A packed per block of the product: a block of MC rows of the
// packed A (MC x k values) stays in the second-level cache while every
// column strip of B passes over it.
constexpr int MC = 256;

// C (m x n) -= A B with A packed in strips of MR = W * MV rows and B
// packed here in strips of NR columns; tiles at the edges are computed in
// full on zero-padded copies and only their valid part is stored.
template <class V, int MV, int NR>
[[gnu::always_inline]] inline void drive(int m, int n, int k, const double* apack, const cplx* B,
                                         long ldb, cplx* C, long ldc) {
  constexpr int W = sizeof(V) / sizeof(double);
  constexpr int MR = W * MV;
  thread_local std::vector<double> bpack;
  const int nstrips = (n + NR - 1) / NR;
  bpack.resize(static_cast<size_t>(nstrips) * k * 2 * NR);
  for (int s = 0; s < nstrips; ++s) {
    double* bp = bpack.data() + static_cast<size_t>(s) * k * 2 * NR;
    for (int l = 0; l < k; ++l)
      for (int j = 0; j < NR; ++j) {
        const int c = s * NR + j;
        const cplx v = c < n ? B[l + ldb * c] : cplx(0.0, 0.0);
        bp[l * 2 * NR + j] = v.real();
        bp[l * 2 * NR + NR + j] = v.imag();
      }
  }
  alignas(64) double t[NR * 2 * MR];
  for (int i0 = 0; i0 < m; i0 += MC) {
    const int i1 = std::min(i0 + MC, m);
    for (int s = 0; s < nstrips; ++s) {
      const double* bp = bpack.data() + static_cast<size_t>(s) * k * 2 * NR;
      const int j0 = s * NR, nj = std::min(NR, n - j0);
      for (int i = i0; i < i1; i += MR) {
        const int ni = std::min(MR, m - i);
        for (int j = 0; j < NR; ++j)
          for (int r = 0; r < MR; ++r) {
            const cplx v = j < nj && r < ni ? C[(i + r) + ldc * (j0 + j)] : cplx(0.0, 0.0);
            t[j * 2 * MR + r] = v.real();
            t[j * 2 * MR + MR + r] = v.imag();
          }
        tile<V, MV, NR>(k, apack + static_cast<size_t>(i / MR) * k * 2 * MR, bp, t);
        for (int j = 0; j < nj; ++j)
          for (int r = 0; r < ni; ++r)
            C[(i + r) + ldc * (j0 + j)] = cplx(t[j * 2 * MR + r], t[j * 2 * MR + MR + r]);
      }
    }
  }
}

// The three paths: vector width, vectors per strip of rows, columns per
// strip.  Each keeps its tile within the registers of its instruction set.
__attribute__((target("avx512f"))) void drive_avx512(int m, int n, int k, const double* a,
                                                     const cplx* B, long ldb, cplx* C, long ldc) {
  drive<v8d, 2, 4>(m, n, k, a, B, ldb, C, ldc);
}
__attribute__((target("avx2"))) void drive_avx2(int m, int n, int k, const double* a,
                                                const cplx* B, long ldb, cplx* C, long ldc) {
  drive<v4d, 1, 4>(m, n, k, a, B, ldb, C, ldc);
}
void drive_portable(int m, int n, int k, const double* a, const cplx* B, long ldb, cplx* C,
                    long ldc) {
  drive<v2d, 2, 2>(m, n, k, a, B, ldb, C, ldc);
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
  for (int s = 0; s < nstrips; ++s) {
    double* p = packed.data() + static_cast<size_t>(s) * k * 2 * MR;
    for (int l = 0; l < k; ++l)
      for (int r = 0; r < MR; ++r) {
        const int i = s * MR + r;
        const cplx v = i < m ? A[i + lda * l] : cplx(0.0, 0.0);
        p[l * 2 * MR + r] = v.real();
        p[l * 2 * MR + MR + r] = v.imag();
      }
  }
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
