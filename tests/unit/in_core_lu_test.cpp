#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/matrix/in_core_lu.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/report_capture.hpp"

namespace {

// A square matrix in the normal layout, column-major; `transposed()` gives
// the layout the factorisation takes (one array column per equation).
struct Mat {
  int n;
  std::vector<cplx> a;
  explicit Mat(int n_) : n(n_), a(static_cast<size_t>(n_) * n_) {}
  cplx& operator()(int i, int j) { return a[(i - 1) + static_cast<size_t>(n) * (j - 1)]; }
  std::vector<cplx> transposed(int ld) const {
    std::vector<cplx> t(static_cast<size_t>(ld) * n, cplx(99.0, 99.0));
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        t[(j - 1) + static_cast<size_t>(ld) * (i - 1)] = a[(i - 1) + static_cast<size_t>(n) * (j - 1)];
    return t;
  }
};

Mat random_matrix(int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat m(n);
  for (auto& z : m.a) z = cplx(u(g), u(g));
  return m;
}

// Solve A x = b through LUDEC/LUSOLV with leading dimension ld >= n.
std::vector<cplx> solve(const Mat& m, std::vector<cplx> b, int ld, std::vector<int>* piv = nullptr) {
  auto t = m.transposed(ld);
  std::vector<int> ipvt(m.n);
  LUDEC(m.n, t.data(), ipvt.data(), ld);
  LUSOLV(m.n, t.data(), ipvt.data(), b.data(), ld);
  if (piv) *piv = ipvt;
  return b;
}

}  // namespace

// Random complex systems of several orders, with a leading dimension larger
// than the order: the backward error ||A x - b|| / (||A|| ||x||) stays at
// the level of rounding.
TEST(LuFactor, RandomSystemsSolveToRoundingLevel) {
  reset_records(500);
  for (int n : {1, 2, 3, 10, 57, 200}) {
    Mat m = random_matrix(n, 1000u + n);
    std::mt19937 g(n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> b(n);
    for (auto& z : b) z = cplx(u(g), u(g));
    const auto x = solve(m, b, n + 3);
    double rmax = 0, amax = 0, xmax = 0;
    for (int i = 1; i <= n; ++i) {
      cplx s = 0;
      for (int j = 1; j <= n; ++j) {
        s += m(i, j) * x[j - 1];
        amax = std::max(amax, std::abs(m(i, j)));
      }
      rmax = std::max(rmax, std::abs(s - b[i - 1]));
      xmax = std::max(xmax, std::abs(x[i - 1]));
    }
    EXPECT_LT(rmax / (amax * xmax * n), 1e-14) << "order " << n;
  }
}

// Order 1: no interchange, the solution is b/a.
TEST(LuFactor, OrderOne) {
  reset_records(500);
  Mat m(1);
  m(1, 1) = cplx(3.0, 4.0);
  std::vector<int> piv;
  const auto x = solve(m, {cplx(-7.0, 24.0)}, 1, &piv);
  EXPECT_EQ(piv[0], 1);
  // (-7 + 24j)/(3 + 4j) = (75 + 100j)/25 = 3 + 4j
  EXPECT_NEAR(x[0].real(), 3.0, 1e-15);
  EXPECT_NEAR(x[0].imag(), 4.0, 1e-15);
}

// Candidates of equal squared magnitude: the later row wins the pivot.
TEST(LuFactor, TieGoesToTheLaterRow) {
  reset_records(500);
  Mat m(3);
  // column 1 (coefficients of unknown 1) has |.|^2 = 1 in every row
  m(1, 1) = cplx(1, 0), m(2, 1) = cplx(0, 1), m(3, 1) = cplx(-1, 0);
  m(1, 2) = 2, m(2, 2) = 1, m(3, 2) = 0;
  m(1, 3) = 0, m(2, 3) = 1, m(3, 3) = 5;
  std::vector<int> piv;
  const std::vector<cplx> xt = {cplx(1, 1), cplx(2, 0), cplx(0, -1)};
  std::vector<cplx> b(3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) b[i - 1] += m(i, j) * xt[j - 1];
  const auto x = solve(m, b, 3, &piv);
  EXPECT_EQ(piv[0], 3);
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::abs(x[i] - xt[i]), 1e-14);

  // Two rows alone, equal magnitude in the first column.
  Mat t(2);
  t(1, 1) = 2, t(2, 1) = -2, t(1, 2) = 1, t(2, 2) = 3;
  solve(t, {1, 1}, 2, &piv);
  EXPECT_EQ(piv[0], 2);
}

// The factors: L U reproduces the row-permuted matrix.
TEST(LuFactor, FactorsReproduceThePermutedMatrix) {
  reset_records(500);
  const int n = 6;
  Mat m = random_matrix(n, 7);
  auto t = m.transposed(n);
  std::vector<int> ipvt(n);
  LUDEC(n, t.data(), ipvt.data(), n);
  auto F = [&](int i, int j) { return t[(i - 1) + static_cast<size_t>(n) * (j - 1)]; };
  // Apply the interchanges to the rows of A in order; the multipliers of
  // column j are in the row order after interchange j, so permute the
  // multiplier rows of later interchanges on the product instead: rebuild
  // P A by forward elimination with the same pivots and compare U.
  Mat pa = m;
  for (int r = 1; r <= n; ++r) {
    const int p = ipvt[r - 1];
    ASSERT_GE(p, r);
    for (int j = 1; j <= n; ++j) std::swap(pa(r, j), pa(p, j));
    for (int k = r + 1; k <= n; ++k) {
      const cplx l = pa(k, r) / pa(r, r);
      for (int j = r; j <= n; ++j) pa(k, j) -= l * pa(r, j);
    }
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) EXPECT_LT(std::abs(F(i, j) - pa(i, j)), 1e-12) << i << "," << j;
}

// A pivot of magnitude 2e-6 at step 7 prints its squared magnitude; one of
// 1e-5, whose square is just above 1e-10 in double precision, does not.
TEST(LuFactor, SmallPivotWarningRecord) {
  reset_records(500);
  for (double piv7 : {2.0e-6, 1.0e-5}) {
    ReportCapture rep("lu_pivot");
    Mat m(8);
    for (int i = 1; i <= 8; ++i) m(i, i) = 1.0;
    m(7, 7) = piv7;
    m(7, 8) = 0.5;
    m(8, 7) = 0.0;
    solve(m, std::vector<cplx>(8, 1.0), 8);
    const auto l = rep.lines();
    if (piv7 == 2.0e-6) {
      ASSERT_EQ(l.size(), 1u);
      EXPECT_EQ(l[0], " PIVOT(  7)=  4.00000000E-12");
    } else {
      EXPECT_TRUE(l.empty());
    }
  }
}

// A zero column: the warning for that step, then the stop of a singular
// structure (status 1), never a solution of non-finite numbers.
TEST(LuFactor, SingularMatrixWarnsThenStops) {
  reset_records(500);
  const std::string rep = test_scratch_path("lu_singular.txt");
  auto run = [&rep] {
    REPORT.open_write(rep);
    Mat m(3);
    m(1, 1) = 1;
    m(2, 2) = 0;
    m(3, 3) = 1;
    m(1, 3) = 2;
    solve(m, {1, 1, 1}, 3);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), "");
  const auto l = split_lines(read_file(rep));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], " PIVOT(  2)=  0.00000000E+00");
  EXPECT_EQ(l[1], " ERROR - THE STRUCTURE IS SINGULAR: ITS MATRIX HAS A ZERO PIVOT AT ROW 2");
}

namespace {

// The left-looking elimination written out step by step with a work
// column, as the factorisation is defined: earlier interchanges and
// multipliers applied to the column in order, pivot by the largest squared
// magnitude (ties to the later row), multipliers by one scaled reciprocal.
void reference_lu(int n, std::vector<cplx>& a, std::vector<int>& ipvt) {
  auto A = [&](int i, int j) -> cplx& { return a[(i - 1) + static_cast<size_t>(n) * (j - 1)]; };
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) std::swap(A(i, j), A(j, i));
  std::vector<cplx> d(n + 1);
  for (int r = 1; r <= n; ++r) {
    for (int k = 1; k <= n; ++k) d[k] = A(k, r);
    for (int i = 1; i < r; ++i) {
      const int p = ipvt[i - 1];
      const cplx t = d[p];
      A(i, r) = t;
      d[p] = d[i];
      for (int k = i + 1; k <= n; ++k) {
        const cplx l = A(k, i);
        d[k] = cplx(d[k].real() - (l.real() * t.real() - l.imag() * t.imag()),
                    d[k].imag() - (l.real() * t.imag() + l.imag() * t.real()));
      }
    }
    auto m2 = [](cplx z) { return z.real() * z.real() + z.imag() * z.imag(); };
    double best = m2(d[r]);
    ipvt[r - 1] = r;
    for (int k = r + 1; k <= n; ++k)
      if (m2(d[k]) >= best) best = m2(d[k]), ipvt[r - 1] = k;
    const int p = ipvt[r - 1];
    A(r, r) = d[p];
    d[p] = d[r];
    if (r < n) {
      const cplx q = scaled_div(cplx(1.0, 0.0), A(r, r));
      for (int k = r + 1; k <= n; ++k) A(k, r) = d[k] * q;
    }
  }
}

}  // namespace

// Orders beyond one column panel of the in-core factorisation give exactly
// the factors and pivots of the step-by-step elimination, so that results
// do not depend on how the work is grouped.
TEST(LuFactor, FactorsEqualTheStepByStepElimination) {
  reset_records(500);
  for (int n : {33, 70}) {
    std::mt19937 g(5u + n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> a(static_cast<size_t>(n) * n);
    for (auto& z : a) z = cplx(u(g), u(g));
    auto ref = a;
    std::vector<int> piv(n), rpiv(n);
    LUDEC(n, a.data(), piv.data(), n);
    reference_lu(n, ref, rpiv);
    EXPECT_EQ(piv, rpiv) << "order " << n;
    int moved = 0;
    for (int i = 0; i < n; ++i) moved += piv[i] != i + 1;
    EXPECT_GT(moved, n / 2);
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], ref[i]) << "order " << n << " element " << i;
  }
}
