#include "engine/lu.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/lu_blocked.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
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

// Forward substitution with the row interchanges, then back substitution
// with U: solves A x = b for the matrix factored by LUDEC.
void LUSOLV(int NORD, const cplx* AMAT, const int* IPVT, cplx* BVEC, int NLDA) {
  const int n = NORD, ld = NLDA;
  // The work vector; inside a parallel loop over right-hand sides each
  // thread has its own.
  thread_local std::vector<cplx> own;
  cplx* y = WKCPX.data();
  if (in_parallel_region()) {
    own.resize(n);
    y = own.data();
  }
  cplx* b = BVEC;
  auto A = [&](int i, int j) -> const cplx& { return AMAT[idx(i, j, ld)]; };

  for (int i = 1; i <= n; ++i) {
    const int p = IPVT[i - 1];
    y[i - 1] = b[p - 1];
    b[p - 1] = b[i - 1];
    axpy_sub(n - i, AMAT + idx(i + 1, i, ld), y[i - 1], b + i);
  }
  for (int i = n; i >= 1; --i) {
    cplx s(0.0, 0.0);
    for (int k = i + 1; k <= n; ++k) s += A(i, k) * b[k - 1];
    b[i - 1] = scaled_div(y[i - 1] - s, A(i, i));
  }
}
