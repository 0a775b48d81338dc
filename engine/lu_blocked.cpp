#include "engine/lu_blocked.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/lu.hpp"
#include "engine/lu_product.hpp"
#include "shared/thread_pool.hpp"

namespace {

// Column-major element (i, j) of an array with leading dimension ld.
inline long idx(int i, int j, int ld) { return (i - 1) + static_cast<long>(ld) * (j - 1); }

// Width of the panels of the blocked elimination and of the column blocks
// that the threads update.
constexpr int NB = 64;
constexpr int NCOLS = 64;

}  // namespace

// In square blocks shared among the threads.
void transpose_in_place(cplx* AMAT, int n, int ld) {
  constexpr int TB = 64;
  const int nb = (n + TB - 1) / TB;
  parallel_for(nb, [&](int bi) {
    const int i0 = bi * TB + 1, i1 = std::min(i0 + TB - 1, n);
    for (int bj = 0; bj <= bi; ++bj) {
      const int j0 = bj * TB + 1, j1 = std::min(j0 + TB - 1, n);
      for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= std::min(j1, i - 1); ++j)
          std::swap(AMAT[idx(i, j, ld)], AMAT[idx(j, i, ld)]);
    }
  });
}

void eliminate_columns(cplx* AMAT, int* IPVT, int n, int ld, int c0, int c1) {
  auto A = [&](int i, int j) -> cplx& { return AMAT[idx(i, j, ld)]; };
  for (int r = c0; r <= c1; ++r) {
    for (int i = c0; i < r; ++i) {
      const int p = IPVT[i - 1];
      const cplx t = A(p, r);
      A(p, r) = A(i, r);
      A(i, r) = t;
      axpy_sub(n - i, AMAT + idx(i + 1, i, ld), t, AMAT + idx(i + 1, r, ld));
    }
    double best = mag2(A(r, r));
    IPVT[r - 1] = r;
    for (int k = r + 1; k <= n; ++k) {
      const double m = mag2(A(k, r));
      if (m >= best) {
        best = m;
        IPVT[r - 1] = k;
      }
    }
    const int p = IPVT[r - 1];
    std::swap(A(r, r), A(p, r));
    if (r < n) {
      const cplx q = scaled_div(cplx(1.0, 0.0), A(r, r));
      for (int k = r + 1; k <= n; ++k) A(k, r) = A(k, r) * q;
    }
    if (best < 1.0e-10) pivot_warning(r, A(r, r), best);
  }
}

bool factored_in_blocks(int n) { return n >= 2 * NB; }

// A panel of NB columns is eliminated column by column; then for every later column the panel's interchanges are applied first
// (data movement only), its rows of U follow by forward substitution with
// the panel's multipliers, and the rows below take the product of the
// multipliers and those rows, each product subtracted in ascending step
// order.  Moving the interchanges ahead of the updates leaves every
// element with the same operations, provided the multipliers of a step
// are taken with the later interchanges of the panel applied to them: the
// panel is copied and interchanged so for the update, while the stored
// multipliers stay as the column-by-column elimination leaves them.  The
// threads share the later columns in blocks; the block holding the next
// panel is updated and that panel eliminated first, by the calling thread,
// while the others update the rest.
void factor_blocked(int n, cplx* AMAT, int* IPVT, int ld) {
  auto A = [&](int i, int j) -> cplx& { return AMAT[idx(i, j, ld)]; };

  std::vector<cplx> Lp;       // panel rows r0..n, interchanged for the update
  std::vector<double> apack;  // its rows below the panel, packed for the product

  eliminate_columns(AMAT, IPVT, n, ld, 1, std::min(NB, n));
  for (int r0 = 1; r0 <= n; r0 += NB) {
    const int r1 = std::min(r0 + NB - 1, n);
    if (r1 == n) break;
    const int kb = r1 - r0 + 1;
    const long lpl = n - r0 + 1;
    Lp.resize(lpl * kb);
    auto L = [&](int i, int j) -> cplx& { return Lp[(i - r0) + lpl * (j - r0)]; };
    for (int j = r0; j <= r1; ++j)
      std::copy(AMAT + idx(r0, j, ld), AMAT + idx(n, j, ld) + 1, &L(r0, j));
    for (int j = r0 + 1; j <= r1; ++j) {
      const int p = IPVT[j - 1];
      if (p != j)
        for (int c = r0; c < j; ++c) std::swap(L(j, c), L(p, c));
    }
    const int m = n - r1;
    pack_product_lhs(m, kb, &L(r1 + 1, r0), lpl, apack);

    // Panel interchanges, rows of U and the product update of columns
    // c0..c1.
    auto update = [&](int c0, int c1) {
      for (int c = c0; c <= c1; ++c) {
        for (int j = r0; j <= r1; ++j) {
          const int p = IPVT[j - 1];
          if (p != j) std::swap(A(j, c), A(p, c));
        }
        for (int i = r0; i < r1; ++i)
          axpy_sub(r1 - i, &L(i + 1, i), A(i, c), AMAT + idx(i + 1, c, ld));
      }
      product_subtract(m, c1 - c0 + 1, kb, apack.data(), AMAT + idx(r0, c0, ld), ld,
                       AMAT + idx(r1 + 1, c0, ld), ld);
    };

    const int next1 = std::min(r1 + NB, n);  // the next panel
    const int rest = n - next1;
    const int nblk = (rest + NCOLS - 1) / NCOLS;
    parallel_for(1 + nblk, [&](int b) {
      if (b == 0) {
        update(r1 + 1, next1);
        eliminate_columns(AMAT, IPVT, n, ld, r1 + 1, next1);
      } else {
        const int c0 = next1 + 1 + (b - 1) * NCOLS;
        update(c0, std::min(c0 + NCOLS - 1, n));
      }
    });
  }
}
