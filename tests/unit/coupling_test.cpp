// Coupling: the maximum coupling of a reciprocal two-port against the
// power actually delivered into the reported load from a matched source,
// and the passes and table of ISOCPL for three coupled segments.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

#include "results/coupling.hpp"
#include "tests/unit/field_fixture.hpp"
#include "tests/unit/report_capture.hpp"

using C = std::complex<double>;

namespace {

// Transducer gain of the two-port (Y11, Y22, Y12 = Y21) with load YL on
// port 2 and a conjugate-matched source on port 1: power into the load over
// the power into port 1.
double delivered_gain(C y11, C y22, C y12, C yl) {
  const C v2 = -y12 / (y22 + yl);  // per volt at port 1
  const C yin = y11 - y12 * y12 / (y22 + yl);
  return std::norm(v2) * yl.real() / yin.real();
}

const C Y3[3][3] = {{C(0.012, -0.003), C(-0.002, 0.0015), C(0.0004, -0.0007)},
                    {C(-0.002, 0.0015), C(0.009, 0.004), C(0.001, 0.0003)},
                    {C(0.0004, -0.0007), C(0.001, 0.0003), C(0.015, 0.001)}};

}  // namespace

TEST(Coupling, MaximumCouplingIsReachedByTheReportedLoad) {
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const CouplingResult r = max_coupling(Y3[i][i], Y3[j][j], Y3[i][j]);
      ASSERT_TRUE(r.ok);
      const C yl = 1.0 / r.zload;
      const double g = delivered_gain(Y3[i][i], Y3[j][j], Y3[i][j], yl);
      EXPECT_NEAR(g, r.gmax, 1e-9 * r.gmax);
      // The input is conjugate matched.
      const C yin = Y3[i][i] - Y3[i][j] * Y3[i][j] / (Y3[j][j] + yl);
      EXPECT_NEAR(std::abs(1.0 / yin - r.zin), 0.0, 1e-9 * std::abs(r.zin));
      // No other load does better.
      for (C d : {C(1e-4, 0), C(-1e-4, 0), C(0, 1e-4), C(0, -1e-4)})
        EXPECT_LT(delivered_gain(Y3[i][i], Y3[j][j], Y3[i][j], yl + d), r.gmax);
    }
  }
}

TEST(Coupling, CouplingFactorLimits) {
  // Uncoupled ports: no coupling, a conjugate load, no error.
  const CouplingResult z = max_coupling(C(0.01, 0.002), C(0.02, -0.001), 0.0);
  EXPECT_TRUE(z.ok);
  EXPECT_EQ(z.gmax, 0.0);
  EXPECT_NEAR(std::abs(1.0 / z.zload - C(0.02, 0.001)), 0.0, 1e-12);
  // A two-port with gain (c above 1), one with a negative factor, and one
  // without any real part or coupling (0/0).
  EXPECT_FALSE(max_coupling(C(0.001, 0), C(0.001, 0), C(0.01, 0)).ok);
  EXPECT_FALSE(max_coupling(C(0, 0.01), C(0, 0.02), C(0.003, 0)).ok);
  EXPECT_FALSE(max_coupling(C(0, 0.01), C(0, 0.02), 0.0).ok);
  // Lossless ports: c = 1, all the power reaches the load (0 dB).
  const CouplingResult l = max_coupling(C(0, 0.01), C(0, 0.02), C(0, 0.003));
  EXPECT_TRUE(l.ok);
  EXPECT_NEAR(l.gmax, 1.0, 1e-12);
  // c just below and at the switch to the series agree with the closed form.
  for (double c : {double(0.01f), 0.009999, 0.001}) {
    const double y12 = std::sqrt(c * 2 * 0.01 * 0.01 / (1 + c));  // c = y12^2/(2 10^-4 - y12^2)
    const CouplingResult r = max_coupling(0.01, 0.01, y12);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.c, c, 1e-12);
    EXPECT_NEAR(r.gmax, (1 - std::sqrt(1 - c * c)) / c, 1e-8 * r.gmax);
  }
}

// Three passes, one per CP segment; a solution whose source is not on the
// next CP segment, or that has two sources, adds nothing.
TEST(Coupling, PassesAndIsolationTable) {
  REQUIRE_FORMAT_WRITER();
  using namespace fieldfix;
  empty_structure();
  for (int w = 0; w < 3; ++w) add_dipole({0.5 * w, 0, 0}, {0, 0, 1}, 0.5, 5, 1e-3, 0.0, w + 1);
  const double wl = 2.0;
  SEGGEO.WAVLEN = wl;
  CPLDAT_t& K = CPLDAT;
  K.NCPSEG = 3;
  K.ICPPAS = 0;
  for (int q = 1; q <= 3; ++q) K.CPTAG(q) = q, K.CPSEG(q) = 3;
  const int seg[3] = {3, 8, 13};
  const C V(2.0, 1.0);
  std::vector<std::string> ls;
  {
    ReportCapture cap("coupling");
    auto solve_with_source_on = [&](int p, int napp) {
      EXCIT.NAPP = napp;
      EXCIT.NSLP = 0;
      EXCIT.APPSEG(1) = seg[p];
      EXCIT.APPV(1) = V;
      for (int q = 0; q < 3; ++q) CURVEC(seg[q]) = Y3[q][p] * V / wl;
      ISOCPL(CURVEC, wl);
    };
    solve_with_source_on(1, 1);  // not the first CP segment: no pass
    EXPECT_EQ(K.ICPPAS, 0);
    solve_with_source_on(0, 2);  // two sources: no pass
    EXPECT_EQ(K.ICPPAS, 0);
    for (int p = 0; p < 3; ++p) solve_with_source_on(p, 1);
    EXPECT_EQ(K.ICPPAS, 3);
    ls = cap.lines();
  }
  ASSERT_EQ(ls.size(), 11u);
  EXPECT_EQ(ls[3], std::string(36, ' ') + "- - - ISOLATION DATA - - -");
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int k = 0; k < 3; ++k) {
    const std::string& l = ls[8 + k];
    // (2(1X,I4,1X,I4,1X,I5,2X),F9.3,2X,1P,2(2X,E12.5,1X,E12.5))
    ASSERT_EQ(l.size(), 2u * 18 + 9 + 2 + 2 * 27) << l;
    const int i = pairs[k][0], j = pairs[k][1];
    auto num = [&](int from, int len) { return std::strtod(l.substr(from - 1, len).c_str(), nullptr); };
    EXPECT_EQ(num(2, 4), i + 1);
    EXPECT_EQ(num(7, 4), 3);
    EXPECT_EQ(num(12, 5), seg[i]);
    EXPECT_EQ(num(20, 4), j + 1);
    EXPECT_EQ(num(30, 5), seg[j]);
    const double db = num(37, 9);
    const C zl(num(50, 12), num(63, 12));
    const double g = delivered_gain(Y3[i][i], Y3[j][j], Y3[i][j], 1.0 / zl);
    EXPECT_NEAR(10 * std::log10(g), db, 2e-3);
  }
}
