#include "engine/matrix/in_core_lu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/matrix/blocked_elimination.hpp"
#include "engine/matrix/product_kernel.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_buffer.hpp"
#include "shared/thread_pool.hpp"

namespace {

// Column-major element (i, j) of an array with leading dimension ld.
inline long idx(int i, int j, int ld) { return (i - 1) + static_cast<long>(ld) * (j - 1); }

}  // namespace

// Complex quotient a/b by Smith's scaling: divide through by the component
// of b of larger magnitude first, so that no intermediate overflows.
cplx scaled_div(cplx a, cplx b) {
  const double ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
  if (std::abs(br) >= std::abs(bi)) {
    const double r = bi / br;
    const double d = br + bi * r;
    return {(ar + ai * r) / d, (ai - ar * r) / d};
  }
  const double r = br / bi;
  const double d = bi + br * r;
  return {(ar * r + ai) / d, (ai * r - ar) / d};
}

void pivot_warning(int row, cplx pivot, double mag2) {
  WRITE(REPORT, FMT("(1H ,6HPIVOT(,I3,2H)=,1P,E16.8)"), row, mag2);
  // A zero pivot (or one whose reciprocal overflows) leaves the system
  // without a solution: the currents would be NaN.
  const cplx q = scaled_div(cplx(1.0, 0.0), pivot);
  if (pivot == cplx(0.0, 0.0) || !std::isfinite(q.real()) || !std::isfinite(q.imag()))
    stop_with_message("ERROR - THE STRUCTURE IS SINGULAR: ITS MATRIX HAS A ZERO PIVOT AT ROW " +
                      std::to_string(row));
}

namespace {

// The column-by-column elimination, left-looking, in panels of NPANEL
// columns: the steps before a panel are applied to all its columns while
// the multipliers of each step are in cache, then the panel is eliminated.
// Every element receives its updates in the same order as without panels.
void factor_by_columns(int n, cplx* AMAT, int* IPVT, int ld) {
  constexpr int NPANEL = 32;
  auto A = [&](int i, int j) -> cplx& { return AMAT[idx(i, j, ld)]; };
  for (int r0 = 1; r0 <= n; r0 += NPANEL) {
    const int r1 = std::min(r0 + NPANEL - 1, n);
    for (int i = 1; i < r0; ++i) {
      const int p = IPVT[i - 1];
      for (int c = r0; c <= r1; ++c) {
        const cplx t = A(p, c);
        A(p, c) = A(i, c);
        A(i, c) = t;
        axpy_sub(n - i, AMAT + idx(i + 1, i, ld), t, AMAT + idx(i + 1, c, ld));
      }
    }
    eliminate_columns(AMAT + idx(1, r0, ld), IPVT, n, ld, r0, r1);
  }
}

}  // namespace

// Gaussian elimination with partial pivoting: each column r gets the
// earlier eliminations applied in order, then its pivot is chosen by the
// largest squared magnitude (ties to the later row).  A = P L U with L
// unit lower triangular.  Large orders go through the blocked elimination,
// which gives the same bits on any number of threads.
void LUDEC(int NORD, cplx* AMAT, int* IPVT, int NLDA) {
  // The fill gives one equation per array column: bring it to one equation
  // per array row.
  transpose_in_place(AMAT, NORD, NLDA);
  if (factored_in_blocks(NORD))
    factor_blocked(NORD, AMAT, IPVT, NLDA);
  else
    factor_by_columns(NORD, AMAT, IPVT, NLDA);
}

void LUDEC_by_columns(int NORD, cplx* AMAT, int* IPVT, int NLDA) {
  transpose_in_place(AMAT, NORD, NLDA);
  factor_by_columns(NORD, AMAT, IPVT, NLDA);
}

namespace {

// The back substitution by blocks of rows of U from the bottom up: each
// block is gathered by the threads into a contiguous copy (in place, each
// element of a row lies in another page: a row read in place costs a page
// walk per element) while the block before it is substituted, by
// `units` substitution units side by side.  unit(u, i0, i1, rows) does
// rows i1 down to i0 for its share of the right-hand sides; row i is at
// rows + n (i - i0), its element k (k >= i) at [k - 1].
void substitute_by_row_blocks(int n, const cplx* AMAT, int NLDA, int units,
                              const std::function<void(int, int, int, const cplx*)>& unit) {
  // Blocks of at most 64 rows and 1 MiB, two of them: the one substituted
  // and the one gathered.
  constexpr int KCHUNK = 512;
  const int RB = std::clamp(static_cast<int>((1L << 20) / (16L * n)), 8, 64);
  std::vector<cplx> cur(static_cast<size_t>(RB) * n), next(cur.size());
  auto chunks = [&](int i0) { return (n - i0 + KCHUNK) / KCHUNK; };
  auto gather = [&](int i0, int i1, int c, std::vector<cplx>& rows) {
    const int k0 = i0 + c * KCHUNK, k1 = std::min(n, k0 + KCHUNK - 1);
    for (int k = k0; k <= k1; ++k) {
      const cplx* u = AMAT + (i0 - 1) + static_cast<long>(NLDA) * (k - 1);
      for (int i = i0; i <= std::min(i1, k); ++i)
        rows[static_cast<size_t>(i - i0) * n + (k - 1)] = u[i - i0];
    }
  };
  int i1 = n, i0 = std::max(1, n - RB + 1);
  parallel_for(chunks(i0), [&](int c) { gather(i0, i1, c, cur); });
  while (i1 >= 1) {
    const int n1 = i0 - 1, n0 = std::max(1, n1 - RB + 1);  // the next block
    const int ngather = n1 >= 1 ? chunks(n0) : 0;
    parallel_for(units + ngather, [&](int t) {
      if (t < units)
        unit(t, i0, i1, cur.data());
      else
        gather(n0, n1, t - units, next);
    });
    std::swap(cur, next);
    i1 = n1;
    i0 = n0;
  }
}

}  // namespace

// Forward substitution with the row interchanges, then back substitution
// with U: solves A x = b for the matrix factored by LUDEC.
void LUSOLV(int NORD, const cplx* AMAT, const int* IPVT, cplx* BVEC, int NLDA) {
  const int n = NORD, ld = NLDA;
  // The work vector; inside a parallel loop over right-hand sides each
  // thread has its own.
  thread_local constinit ThreadBuffer<cplx> own;
  cplx* y = WKCPX.data();
  const bool alone = !in_parallel_region();
  if (!alone) y = own.get(n);
  cplx* b = BVEC;
  auto A = [&](int i, int j) -> const cplx& { return AMAT[idx(i, j, ld)]; };

  for (int i = 1; i <= n; ++i) {
    const int p = IPVT[i - 1];
    y[i - 1] = b[p - 1];
    b[p - 1] = b[i - 1];
    axpy_sub(n - i, AMAT + idx(i + 1, i, ld), y[i - 1], b + i);
  }
  // Large orders read the rows of U from gathered copies: the same values,
  // the same operations.
  if (alone && n >= 512) {
    substitute_by_row_blocks(n, AMAT, ld, 1, [&](int, int i0, int i1, const cplx* rows) {
      for (int i = i1; i >= i0; --i) {
        const cplx* u = rows + static_cast<size_t>(n) * (i - i0);
        cplx s(0.0, 0.0);
        for (int k = i + 1; k <= n; ++k) s += u[k - 1] * b[k - 1];
        b[i - 1] = scaled_div(y[i - 1] - s, u[i - 1]);
      }
    });
    return;
  }
  for (int i = n; i >= 1; --i) {
    cplx s(0.0, 0.0);
    for (int k = i + 1; k <= n; ++k) s += A(i, k) * b[k - 1];
    b[i - 1] = scaled_div(y[i - 1] - s, A(i, i));
  }
}

// The forward substitution of LUSOLV is the elimination's steps applied to
// the right-hand sides as to further columns of the matrix (its y(i) is
// the new element i of the column), so it goes through the blocked steps.
// The back substitution sums each row's products from zero in ascending
// order, so it cannot be blocked by rows; it is done for a group of
// right-hand sides side by side in the lanes of the vector registers, the
// groups shared among the threads.
void LUSOLV_many(int NORD, const cplx* AMAT, const int* IPVT, cplx* B, long ldb, int nrhs,
                 int NLDA) {
  const int n = NORD;
  if (n <= 0 || nrhs <= 0) return;
  if (nrhs == 1 && !in_parallel_region()) {
    LUSOLV(n, AMAT, IPVT, B, NLDA);
    return;
  }
  if (nrhs == 1 || !factored_in_blocks(n)) {
    parallel_for(nrhs, [&](int r) { LUSOLV(n, AMAT, IPVT, B + ldb * r, NLDA); });
    return;
  }
  // Columns per thread unit: enough units for every thread, at least the
  // product's four columns.
  const int per = (nrhs + thread_count() - 1) / thread_count();
  apply_steps(n, AMAT, NLDA, 1, n, IPVT, B, ldb, nrhs, std::clamp((per + 3) / 4 * 4, 4, 16));

  const int W = vector_lanes();
  const int ngroups = (nrhs + W - 1) / W;
  const size_t gsize = static_cast<size_t>(n) * 2 * W;
  // The groups' rows are read as whole vectors: aligned to 64 bytes.
  std::vector<double> Xbuf(gsize * ngroups + 8, 0.0);
  double* const X = Xbuf.data() + (-(reinterpret_cast<std::uintptr_t>(Xbuf.data()) / 8) & 7);
  auto lane = [&](int r, int k) {
    return X + gsize * (r / W) + static_cast<size_t>(k) * 2 * W + r % W;
  };
  parallel_for(ngroups, [&](int g) {
    for (int r = g * W; r < std::min(nrhs, (g + 1) * W); ++r)
      for (int k = 0; k < n; ++k) {
        const cplx v = B[ldb * r + k];
        lane(r, k)[0] = v.real();
        lane(r, k)[W] = v.imag();
      }
  });
  substitute_by_row_blocks(n, AMAT, NLDA, ngroups, [&](int g, int i0, int i1, const cplx* rows) {
    back_substitute_rows(n, i0, i1, rows, n, X + gsize * g);
  });
  parallel_for(ngroups, [&](int g) {
    for (int r = g * W; r < std::min(nrhs, (g + 1) * W); ++r)
      for (int k = 0; k < n; ++k) B[ldb * r + k] = cplx(lane(r, k)[0], lane(r, k)[W]);
  });
}
