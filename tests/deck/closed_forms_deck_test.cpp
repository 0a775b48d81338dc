// Closed forms on the real executable: radiation resistances of a small
// loop and a short dipole, the magnetic-dipole field on a small loop's
// axis, the near fields of a Hertzian dipole, charge continuity, and the
// physical-optics current of a plate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

using namespace rtab;

// Radiation of small antennas against their closed forms.
// A loop of area A carrying the uniform current I radiates as a magnetic
// dipole, P = 0.5 R |I|^2 with R = 320 pi^4 (A / lambda^2)^2.  The loop is
// fed by equal voltages at two opposite segments, so that the cos(phi)
// current mode, which would add an electric-dipole field of a few percent,
// is not excited; the mean of the segment currents stands for I and the
// octagon's own area for A (2 %: the residual cos(2 phi) mode and the
// (ka)^2 ~ 1 % retardation inside the loop).
// A thin short dipole of length L with a sinusoidal current of terminal
// value I has R = 20 pi^2 (L / lambda)^2 (tan(kL/4) / (kL/4))^2.  The
// current-slope source is used: the terminal current of the applied-field
// source carries the gap reactance's dependence on the segment length
// (its R follows X^2 at a fixed radiated power), which at 0.0024
// wavelength segments moves R by several percent.  2 % here.
TEST(ClosedForms, SmallAntennaRadiationResistance) {
  const double a = 0.1 / (2 * kPi);  // loop radius for C = 0.1 lambda
  char loop[128];
  std::snprintf(loop, sizeof loop, "GA 1 8 %.8f 0 360 0.0001\nGE 0\n", a);
  const DeckRun lr = run_deck(deck(loop, "EX 0 1 1 0 1 0\nEX 0 1 5 0 1 0\n"
                                         "RP 0 1 2 1000 90 0 0 90\n"));
  ASSERT_EQ(lr.status, 0) << lr.report;
  const auto t = current_tables(lr);
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].size(), 8u);
  cplx mean = 0;
  for (const auto& [seg, i] : t[0]) mean += i / 8.0;
  const double area = 2 * std::sqrt(2.0) * a * a;  // regular octagon inscribed in the circle
  const double r_loop = 320 * std::pow(kPi, 4) * area * area;
  EXPECT_NEAR(budget(lr, "INPUT POWER") / (0.5 * r_loop * std::norm(mean)), 1.0, 0.02);
  // Magnetic-dipole pattern: 1.76 dBi in the loop's plane, nothing along
  // its axis (y).
  const auto p = patrep::pattern_lines(lr.lines());
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[0].gt, 1.76, 0.03);
  EXPECT_LT(p[1].gt, -100);
  for (const cplx z : input_impedances(lr)) EXPECT_GT(z.imag(), 0);  // inductive

  const DeckRun dr = run_deck(deck("GW 1 21 0 0 -0.025 0 0 0.025 0.000001\nGE 0\n",
                                   "EX 5 1 11 0 1 0\nXQ\n"));
  ASSERT_EQ(dr.status, 0) << dr.report;
  const auto zd = input_impedances(dr);
  ASSERT_EQ(zd.size(), 1u);
  const double q = 2 * kPi * 0.05 / 4;
  const double r_dip = 20 * kPi * kPi * 0.05 * 0.05 * std::pow(std::tan(q) / q, 2);
  EXPECT_NEAR(zd[0].real() / r_dip, 1.0, 0.02) << zd[0] << " expected R " << r_dip;
  EXPECT_LT(zd[0].imag(), 0);  // a short dipole is capacitive
}

// The field on the axis of a small loop is that of a magnetic dipole of
// moment m = I A:  H = m (1 + j k r) exp(-j k r) / (2 pi r^3) along the
// axis.  The arc runs from x towards z, so m points along -y.  At
// r = 0.2 lambda from a loop of radius 0.016 lambda the finite size
// lowers the field by (1 + (a / r)^2)^(-3/2) ~ 1 %, which the expected
// value includes (1 % left for the rest); phase 1 degree.  The loop is fed
// at two opposite points, so no electric-dipole mode adds field across
// the axis.
TEST(ClosedForms, SmallLoopAxialMagneticField) {
  const double a = 0.1 / (2 * kPi);
  char loop[128];
  std::snprintf(loop, sizeof loop, "GA 1 8 %.8f 0 360 0.0001\nGE 0\n", a);
  const DeckRun run = run_deck(
      deck(loop, "EX 0 1 1 0 1 0\nEX 0 1 5 0 1 0\nNH 0 1 1 1 0 0.2 0 0 0 0\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 1u);
  const auto t = current_tables(run);
  ASSERT_EQ(t.size(), 1u);
  cplx mean = 0;
  for (const auto& [seg, i] : t[0]) mean += i / double(t[0].size());
  const double area = 2 * std::sqrt(2.0) * a * a;
  const double k = 2 * kPi, r = 0.2;
  const cplx hy = -mean * area * (1.0 + cplx(0, k * r)) * std::exp(cplx(0, -k * r)) /
                  (2 * kPi * r * r * r) * std::pow(1 + a * a / (r * r), -1.5);
  EXPECT_NEAR(nl[0].mag[1] / std::abs(hy), 1.0, 0.01) << nl[0].mag[1] << " vs " << std::abs(hy);
  EXPECT_LT(nl[0].mag[0], 1e-6 * nl[0].mag[1]);
  EXPECT_LT(nl[0].mag[2], 1e-6 * nl[0].mag[1]);
  EXPECT_NEAR(phase_diff(nl[0].ph[1], std::arg(hy) * 180 / kPi), 0.0, 1.0);
}

// The near fields of a short dipole are those of a Hertzian dipole of
// moment p = sum of I dl over its segments (exp(+j w t), k = 2 pi):
//   E_r     = eta p / (2 pi r^2) (1 + 1/(jkr)) exp(-jkr) cos(theta)
//   E_theta = j eta k p / (4 pi r) (1 + 1/(jkr) - 1/(kr)^2) exp(-jkr) sin(theta)
//   H_phi   = j k p / (4 pi r) (1 + 1/(jkr)) exp(-jkr) sin(theta)
// The dipole is 0.05 wavelength long: at r = 0.3 wavelength the
// quadrupole correction is of order (L / 2r)^2 ~ 0.7 %; 1.5 % and 1 degree
// allowed.  Points from the reactive zone (kr ~ 2) to the radiating one.
TEST(ClosedForms, ShortDipoleNearFieldsAreTheHertzianDipole) {
  const std::string geometry = "GW 1 11 0 0 -0.025 0 0 0.025 0.00001\nGE 0\n";
  struct Point {
    double r, theta_deg;
  };
  const Point points[] = {{0.3, 90}, {0.3, 45}, {1.0, 30}, {0.6, 150}};
  std::string cards = "EX 0 1 6 0 1 0\n";
  for (const Point& q : points) {
    const double th = q.theta_deg * kPi / 180;
    char b[200];
    std::snprintf(b, sizeof b, "NE 0 1 1 1 %.8f 0 %.8f 0 0 0\nNH 0 1 1 1 %.8f 0 %.8f 0 0 0\n",
                  q.r * std::sin(th), q.r * std::cos(th), q.r * std::sin(th), q.r * std::cos(th));
    cards += b;
  }
  const DeckRun run = run_deck(deck(geometry, cards));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto t = current_tables(run);
  ASSERT_EQ(t.size(), 1u);
  cplx p = 0;
  for (const auto& [seg, i] : t[0]) p += i * (0.05 / 11);
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 2 * std::size(points));
  const double k = 2 * kPi;
  const cplx j(0, 1);
  auto check = [](const patrep::NearLine& l, int c, cplx want, const char* what, double r) {
    EXPECT_NEAR(l.mag[c] / std::abs(want), 1.0, 0.015) << what << " at r " << r;
    EXPECT_NEAR(phase_diff(l.ph[c], std::arg(want) * 180 / kPi), 0.0, 1.0) << what << " at r " << r;
  };
  for (std::size_t n = 0; n < std::size(points); ++n) {
    const double r = points[n].r, th = points[n].theta_deg * kPi / 180;
    const cplx g = std::exp(-j * k * r), jkr = j * k * r;
    const cplx er = kEta * p / (2 * kPi * r * r) * (1.0 + 1.0 / jkr) * g * std::cos(th);
    const cplx et = j * kEta * k * p / (4 * kPi * r) * (1.0 + 1.0 / jkr - 1.0 / (k * k * r * r)) *
                    g * std::sin(th);
    const cplx hp = j * k * p / (4 * kPi * r) * (1.0 + 1.0 / jkr) * g * std::sin(th);
    // In the x-z plane: r = (sin, 0, cos), theta = (cos, 0, -sin), phi = y.
    const auto& le = nl[2 * n];
    const auto& lh = nl[2 * n + 1];
    const cplx ex = er * std::sin(th) + et * std::cos(th);
    const cplx ez = er * std::cos(th) - et * std::sin(th);
    if (std::abs(ex) > 0.1 * std::abs(ez)) check(le, 0, ex, "Ex", r);
    check(le, 2, ez, "Ez", r);
    EXPECT_LT(le.mag[1], 1e-6 * le.mag[2]);
    check(lh, 1, hp, "Hy", r);
    EXPECT_LT(lh.mag[0] + lh.mag[2], 1e-6 * lh.mag[1]);
  }
}

// Charge continuity: the printed line charge density is
// q = -(dI/dl) / (j w) = j (dI/dl) / (2 pi f), dI/dl taken along the
// segment's direction.  On a 41-segment half-wave dipole a central
// difference of the printed currents gives dI/dl to (k dl)^2 / 6 ~ 0.1 %
// away from the feed's kink and the wire ends; 1 % allowed.  The
// centre-fed dipole is neutral: the charges of its two halves are
// opposite.
TEST(ClosedForms, ChargeDensityIsTheCurrentSlope) {
  const DeckRun run = run_deck(deck("GW 1 41 0 0 -0.25 0 0 0.25 0.0001\nGE 0\n",
                                    "EX 0 1 21 0 1 0\nPQ 0 0 0 0\nXQ\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto qt = segment_tables(run, "CHARGE DENSITIES");
  ASSERT_EQ(qt.size(), 1u);
  const auto& q = qt[0];
  ASSERT_EQ(q.size(), 41u);
  const auto t = current_tables(run);
  ASSERT_EQ(t.size(), 1u);
  const double dl = 0.5 / 41, w = 2 * kPi * 299.792458e6;
  int checked = 0;
  for (int s = 3; s <= 39; ++s) {
    if (std::abs(s - 21) <= 2) continue;
    const cplx slope = (t[0].at(s + 1) - t[0].at(s - 1)) / (2 * dl);
    const cplx want = cplx(0, 1) * slope / w;
    EXPECT_LT(rel(q.at(s), want), 0.01) << "segment " << s << ": " << q.at(s) << " vs " << want;
    ++checked;
  }
  EXPECT_EQ(checked, 32);
  double qmax = 0;
  for (const auto& [s, v] : q) qmax = std::max(qmax, std::abs(v));
  for (int s = 1; s <= 20; ++s)
    EXPECT_LT(std::abs(q.at(s) + q.at(42 - s)), 1e-3 * qmax) << "segment " << s;
}

// A flat plate under normal incidence: the surface current of every patch
// is the physical-optics current 2 n x H, of magnitude 2 |E| / 376.73 along
// the incident E (x, the first tangent of a plate built along x), none
// along the second tangent; the rectangular columns repeat it.
TEST(ClosedForms, PlateCurrentIsTwiceTheIncidentMagneticField) {
  auto run = run_deck(
      "CM plate\nCE\nSM 2 2 -0.25 -0.25 0 0.25 -0.25 0\nSC 0 0 0.25 0.25 0\nGE 0\n"
      "FR 0 1 0 0 299.8\nEX 1 1 1 0 0 0 0\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  const int h = find_from(l, "SURFACE PATCH CURRENTS");
  ASSERT_GE(h, 0);
  int i = find_from(l, "MAG.", h) + 1;
  const double j0 = 2.0 / 376.73;
  const double centre[4][2] = {{-0.125, -0.125}, {0.125, -0.125}, {-0.125, 0.125}, {0.125, 0.125}};
  for (int k = 1; k <= 4; ++k, i += 2) {
    // (1X,I4,/,1X,3F7.3,2(1P,E11.4,0P,F8.2),1P,6E10.2)
    ASSERT_EQ(std::atoi(l[i].c_str()), k);
    const std::string& s = l[i + 1];
    EXPECT_NEAR(num(s, 1, 7), centre[k - 1][0], 1e-3);
    EXPECT_NEAR(num(s, 8, 7), centre[k - 1][1], 1e-3);
    EXPECT_NEAR(num(s, 22, 11) / j0, 1, 2e-3) << s;
    EXPECT_NEAR(num(s, 33, 8), 0, 0.1);
    EXPECT_LT(num(s, 41, 11), 1e-3 * j0);
    EXPECT_NEAR(num(s, 60, 10) / j0, 1, 1e-2);
    for (int c = 1; c < 6; ++c) EXPECT_LT(std::fabs(num(s, 60 + 10 * c, 10)), 1e-3 * j0);
  }
}
