// Vectors of 2, 4 and 8 doubles (GCC vector extensions) for the kernels
// that work several columns side by side in the lanes of a register, and
// the one dot product they share.  The wide types are only named outside
// the functions compiled for AVX2 or AVX-512, never passed or returned.
#pragma once
#include <cstring>

typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// For R rows a at once: s(a) = sum over k = 0 .. K-1 of c_a(k) x(k), c_a
// complex (interleaved at c[a]), x(k) W = lanes-of-V complex values held
// per k as W real parts then W imaginary parts.  Each lane is accumulated
// from zero in ascending k, one product (cr xr - ci xi, cr xi + ci xr)
// after another, with separate multiplies and adds: the operations of
// the scalar loop  s += c[k] * x[k].
template <class V, int R>
[[gnu::always_inline]] inline void lane_dot_rows(long K, const double* const* c, const double* x,
                                                 V* sr, V* si) {
  constexpr int W = sizeof(V) / sizeof(double);
  V ar[R], ai[R];
  for (int a = 0; a < R; ++a) ar[a] = ai[a] = V{};
  for (long k = 0; k < K; ++k) {
    V xr, xi;
    std::memcpy(&xr, x + 2 * W * k, sizeof(V));
    std::memcpy(&xi, x + 2 * W * k + W, sizeof(V));
    for (int a = 0; a < R; ++a) {
      const double cr = c[a][2 * k], ci = c[a][2 * k + 1];
      const V pr = cr * xr - ci * xi;
      const V pi = cr * xi + ci * xr;
      ar[a] += pr;
      ai[a] += pi;
    }
  }
  for (int a = 0; a < R; ++a) sr[a] = ar[a], si[a] = ai[a];
}
