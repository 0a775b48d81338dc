#include "engine/matrix/blocked_elimination.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/product_kernel.hpp"
#include "shared/thread_pool.hpp"

namespace {

// Column-major element (i, j) of an array with leading dimension ld.
inline long idx(int i, int j, int ld) { return (i - 1) + static_cast<long>(ld) * (j - 1); }

// Width of the panels of the blocked elimination and of the column blocks
// that the threads update.
constexpr int NB = 64;
constexpr int NCOLS = 16;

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

void eliminate_columns(cplx* cols, int* IPVT, int n, int ld, int c0, int c1) {
  auto A = [&](int i, int j) -> cplx& { return cols[idx(i, j - c0 + 1, ld)]; };
  for (int r = c0; r <= c1; ++r) {
    for (int i = c0; i < r; ++i) {
      const int p = IPVT[i - 1];
      const cplx t = A(p, r);
      A(p, r) = A(i, r);
      A(i, r) = t;
      column_subtract(n - i, &A(i + 1, i), t, &A(i + 1, r));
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

void StepBlock::prepare(int n, const cplx* L, long ldl, int q0, int q1, const int* IPVT) {
  n_ = n;
  q0_ = q0;
  q1_ = q1;
  ipvt_ = IPVT;
  const int kb = q1 - q0 + 1;
  // Rows q0..q1 in lp_, the rows below packed for the product; then the
  // later interchanges, element by element wherever the rows are.
  lpl_ = kb;
  lp_.resize(static_cast<size_t>(kb) * kb);
  for (int j = q0; j <= q1; ++j) {
    const cplx* src = L + ldl * (j - q0) + (q0 - 1);
    std::copy(src, src + kb, &at(q0, j));
  }
  pack_product_lhs(n - q1, kb, L + q1, ldl, apack_);
  auto get = [&](int r, int c) {
    return r <= q1 ? at(r, c) : packed_get(apack_, kb, r - q1 - 1, c - q0);
  };
  auto set = [&](int r, int c, cplx v) {
    if (r <= q1)
      at(r, c) = v;
    else
      packed_set(apack_, kb, r - q1 - 1, c - q0, v);
  };
  for (int j = q0 + 1; j <= q1; ++j) {
    const int p = IPVT[j - 1];
    if (p != j)
      for (int c = q0; c < j; ++c) {
        const cplx t = get(j, c);
        set(j, c, get(p, c));
        set(p, c, t);
      }
  }
  tpack_.clear();
  pack_triangle(0, kb - 1);
}

namespace {
// Rows of the triangle substituted column by column; larger parts are
// halved.
constexpr int TRI_ROWS = 16;
}  // namespace

void StepBlock::pack_triangle(int a, int b) {
  if (b - a + 1 <= TRI_ROWS) return;
  const int mid = a + (b - a + 1) / 2 - 1;
  tpack_.emplace_back();
  pack_product_lhs(b - mid, mid - a + 1, &lp_[(mid + 1) + lpl_ * a], lpl_, tpack_.back());
  pack_triangle(a, mid);
  pack_triangle(mid + 1, b);
}

void StepBlock::substitute(int a, int b, size_t& node, cplx* C, long ldc, int ncol) const {
  if (b - a + 1 <= TRI_ROWS) {
    for (int c = 0; c < ncol; ++c) {
      cplx* col = C + ldc * c;  // [row - q0]
      for (int i = a; i < b; ++i)
        column_subtract(b - i, &lp_[(i + 1) + lpl_ * i], col[i], col + i + 1);
    }
    return;
  }
  const int mid = a + (b - a + 1) / 2 - 1;
  const std::vector<double>& pk = tpack_[node++];
  substitute(a, mid, node, C, ldc, ncol);
  product_subtract(b - mid, ncol, mid - a + 1, pk.data(), C + a, ldc, C + mid + 1, ldc);
  substitute(mid + 1, b, node, C, ldc, ncol);
}

void StepBlock::apply(cplx* C, long ldc, int ncol) const {
  for (int c = 0; c < ncol; ++c) {
    cplx* col = C + ldc * c - 1;  // [row]
    for (int j = q0_; j <= q1_; ++j) {
      const int p = ipvt_[j - 1];
      if (p != j) std::swap(col[j], col[p]);
    }
  }
  size_t node = 0;
  substitute(0, q1_ - q0_, node, C + (q0_ - 1), ldc, ncol);
  product_subtract(n_ - q1_, ncol, q1_ - q0_ + 1, apack_.data(), C + (q0_ - 1), ldc, C + q1_, ldc);
}

void apply_steps(int n, const cplx* L, long ldl, int s0, int s1, const int* IPVT, cplx* C, long ldc,
                 int ncol, int unit) {
  StepBlock sb;
  for (int q0 = s0; q0 <= s1; q0 += NB) {
    const int q1 = std::min(q0 + NB - 1, s1);
    sb.prepare(n, L + ldl * (q0 - s0), ldl, q0, q1, IPVT);
    parallel_for((ncol + unit - 1) / unit, [&](int b) {
      sb.apply(C + ldc * (static_cast<long>(b) * unit), ldc, std::min(unit, ncol - b * unit));
    });
  }
}

void eliminate_panel(cplx* cols, int* IPVT, int n, int ld, int c0, int c1) {
  if (c1 - c0 + 1 <= 16) {
    eliminate_columns(cols, IPVT, n, ld, c0, c1);
    return;
  }
  const int mid = c0 + (c1 - c0 + 1) / 2 - 1;
  cplx* right = cols + static_cast<long>(ld) * (mid + 1 - c0);
  eliminate_panel(cols, IPVT, n, ld, c0, mid);
  apply_steps(n, cols, ld, c0, mid, IPVT, right, ld, c1 - mid);
  eliminate_panel(right, IPVT, n, ld, mid + 1, c1);
}

namespace {
// On several threads the next panel's update and elimination, done by one
// thread while the others update the rest, is the longest path through
// the elimination; narrower panels shorten it at a small cost in the
// product.  One or two threads, or a call from inside a parallel loop
// (which runs serially), keep the wider panels.
int panel_width() { return thread_count() > 2 && !in_parallel_region() ? NB / 2 : NB; }
}  // namespace

// A panel of 64 columns (32 on more than two threads) is eliminated
// (eliminate_panel), then applied to every later column as a StepBlock.
// The threads share the later columns in blocks; the block holding the
// next panel is updated and that panel eliminated first, by the calling
// thread, while the others update the rest.
void factor_blocked(int n, cplx* AMAT, int* IPVT, int ld) {
  StepBlock sb;
  const int NB = panel_width();
  eliminate_panel(AMAT, IPVT, n, ld, 1, std::min(NB, n));
  for (int r0 = 1; r0 <= n; r0 += NB) {
    const int r1 = std::min(r0 + NB - 1, n);
    if (r1 == n) break;
    sb.prepare(n, AMAT + idx(1, r0, ld), ld, r0, r1, IPVT);
    auto update = [&](int c0, int c1) { sb.apply(AMAT + idx(1, c0, ld), ld, c1 - c0 + 1); };
    const int next1 = std::min(r1 + NB, n);  // the next panel
    const int rest = n - next1;
    const int nblk = (rest + NCOLS - 1) / NCOLS;
    parallel_for(1 + nblk, [&](int b) {
      if (b == 0) {
        update(r1 + 1, next1);
        eliminate_panel(AMAT + idx(1, r1 + 1, ld), IPVT, n, ld, r1 + 1, next1);
      } else {
        const int c0 = next1 + 1 + (b - 1) * NCOLS;
        update(c0, std::min(c0 + NCOLS - 1, n));
      }
    });
  }
}
