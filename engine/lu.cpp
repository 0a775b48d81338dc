#include "engine/lu.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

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

// Gaussian elimination with partial pivoting, left-looking: each column r
// gets the earlier eliminations applied in order, then its pivot is chosen
// by the largest squared magnitude (ties to the later row).  A = P L U
// with L unit lower triangular.  The columns are worked in place, in
// panels of NPANEL: the eliminations of the steps before a panel are
// applied to all its columns while the multipliers of each step are in
// cache; every element still receives its updates in the same order, so
// the factors do not depend on the panel width.
void LUDEC(int NORD, cplx* AMAT, int* IPVT, int NLDA) {
  constexpr int NPANEL = 32;
  const int n = NORD, ld = NLDA;
  auto A = [&](int i, int j) -> cplx& { return AMAT[idx(i, j, ld)]; };

  // The fill gives one equation per array column: bring it to one equation
  // per array row.
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j <= i - 1; ++j) std::swap(A(i, j), A(j, i));

  // Step i of the elimination on column c: the interchange of step i, then
  // the multipliers of column i times the new element (i, c).
  auto apply_step = [&](int i, int c) {
    const int p = IPVT[i - 1];
    const cplx t = A(p, c);
    A(p, c) = A(i, c);
    A(i, c) = t;
    axpy_sub(n - i, AMAT + idx(i + 1, i, ld), t, AMAT + idx(i + 1, c, ld));
  };

  for (int r0 = 1; r0 <= n; r0 += NPANEL) {
    const int r1 = std::min(r0 + NPANEL - 1, n);
    for (int i = 1; i < r0; ++i)
      for (int c = r0; c <= r1; ++c) apply_step(i, c);

    for (int r = r0; r <= r1; ++r) {
      for (int i = r0; i < r; ++i) apply_step(i, r);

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
}

// Forward substitution with the row interchanges, then back substitution
// with U: solves A x = b for the matrix factored by LUDEC.
void LUSOLV(int NORD, const cplx* AMAT, const int* IPVT, cplx* BVEC, int NLDA) {
  const int n = NORD, ld = NLDA;
  cplx* y = WKCPX.data();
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
