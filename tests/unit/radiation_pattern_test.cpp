// Radiation-pattern report of prescribed currents: gains against the
// closed forms of the short and the half-wave dipole, power conservation in
// the average gain, polarisation sense, the normalised table, the columns.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "results/radiation_pattern.hpp"
#include "tests/unit/field_fixture.hpp"
#include "tests/pattern_report.hpp"
#include "tests/unit/report_capture.hpp"

using namespace fieldfix;
using C = std::complex<double>;
using patrep::pattern_lines;
using patrep::PatLine;

namespace {

// Pattern request: theta and phi grids (degrees), option digits.
void request(double th0, double dth, int nth, double ph0, double dph, int nph, int avg = 0,
             int gain = 0, int norm = 0, int axis = 0) {
  FLDPAR_t& F = FLDPAR;
  GNDPAR.RPMODE = 0;
  F.RPTH0 = th0, F.RPDTH = dth, F.RPNTH = nth;
  F.RPPH0 = ph0, F.RPDPH = dph, F.RPNPH = nph;
  F.RPRNG = 0, F.RPGNRM = 0;
  F.RPAVG = avg, F.RPGAIN = gain, F.RPNORM = norm, F.RPAXIS = axis;
  F.EXTYPE = 0;
  F.STRLOSS = 0, F.RPPNET = 0;
  PLTFLG.PLKIND = 0;
}

std::vector<std::string> run_pattern(const char* tag) {
  ReportCapture cap(tag);
  FARPAT();
  return cap.lines();
}

double average_gain(const std::vector<std::string>& ls) {
  const auto v = patrep::average_gains(ls);
  return v.empty() ? -1 : v.front();
}

// Cin(x) = integral from 0 to x of (1 - cos t)/t dt, by Simpson's rule.
double cin(double x) {
  const int n = 2000;
  const double h = x / n;
  auto f = [](double t) { return t < 1e-12 ? 0.0 : (1 - std::cos(t)) / t; };
  double s = f(0) + f(x);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(i * h);
  return s * h / 3;
}

}  // namespace

// A short uniform element radiates P = (eta pi / 3) (I L)^2 and has the
// maximum gain 1.5 (1.76 dBi) broadside, nulls along its axis.  With the
// input power equal to the radiated power the average over the sphere is 1.
TEST(RadiationPattern, ShortDipoleGainAndPowerConservation) {
  REQUIRE_FORMAT_WRITER();
  empty_structure();
  const double L = 0.001;
  add_element({0, 0, 0}, {0, 0, 1}, L, 1.0);
  request(0, 5, 37, 0, 10, 37, 1);
  FLDPAR.RPPIN = ETA * M_PI / 3 * L * L;
  const auto ls = run_pattern("short_dipole");
  const auto p = pattern_lines(ls);
  ASSERT_EQ(p.size(), 37u * 37u);
  for (const auto& q : p) {
    if (q.th == 90.0) { EXPECT_NEAR(q.gt, 1.76, 0.005); }
    if (q.th == 0.0 || q.th == 180.0) { EXPECT_LT(q.gt, -200); }
    EXPECT_EQ(q.sense, q.gt < -900 ? "      " : "LINEAR");
  }
  EXPECT_NEAR(average_gain(ls), 1.0, 0.01);
}

// Half-wave dipole: E_theta r = j eta I0/(2 pi) broadside (60 V, phase +90
// degrees); radiated power (eta/4 pi) Cin(2 pi) I0^2/2 (73.1 ohm); gain
// 1.64 (2.15 dBi).
TEST(RadiationPattern, HalfWaveDipoleGainFieldAndAverage) {
  REQUIRE_FORMAT_WRITER();
  empty_structure();
  add_dipole({0, 0, 0}, {0, 0, 1}, 0.5, 21, 1e-3, 1.0);
  const double prad = 0.5 * ETA / (4 * M_PI) * cin(2 * M_PI);
  for (int gain : {0, 1}) {
    request(0, 5, 37, 0, 5, 73, 1, gain);
    // A loss of half the input: the power gain halves, the directive gain
    // does not, the average power gain is the efficiency.
    FLDPAR.RPPIN = 2 * prad;
    FLDPAR.STRLOSS = prad;
    const auto ls = run_pattern("half_wave");
    const auto p = pattern_lines(ls);
    ASSERT_EQ(p.size(), 37u * 73u);
    for (const auto& q : p) {
      if (q.th != 90.0) continue;
      EXPECT_NEAR(q.gt, gain ? 2.15 : 2.15 - 3.01, 0.006);
      EXPECT_NEAR(q.em, ETA / (2 * M_PI), 1e-3);
      EXPECT_NEAR(q.ep, 90.0, 0.006);
      EXPECT_EQ(q.fm, 0.0);
    }
    EXPECT_NEAR(average_gain(ls), 0.5, 0.01);
  }
}

// Two crossed elements fed in quadrature radiate circular polarisation
// along their common normal; E_phi leading E_theta by 90 degrees is a
// left-hand wave.  The vertical and horizontal gains of RPAXIS 1 are equal.
TEST(RadiationPattern, CrossedDipolesInQuadratureAreCircular) {
  REQUIRE_FORMAT_WRITER();
  for (double sign : {1.0, -1.0}) {
    empty_structure();
    add_element({0, 0, 0}, {1, 0, 0}, 0.001, 1.0);
    add_element({0, 0, 0}, {0, 1, 0}, 0.001, C(0, sign));
    request(0, 10, 1, 0, 0, 1, 0, 0, 0, 1);
    FLDPAR.RPPIN = 1e-4;
    const auto p = pattern_lines(run_pattern("crossed"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].ar, 1.0, 1e-5);
    EXPECT_EQ(p[0].sense, sign > 0 ? "LEFT  " : "RIGHT ");
    EXPECT_EQ(p[0].g1, p[0].g2);
    EXPECT_NEAR(p[0].gt, p[0].g1 + 3.01, 0.01);
  }
}

TEST(RadiationPattern, EllipseOfKnownWaves) {
  struct Case {
    double et2, ep2, pht, php, ar, tilt, emaj2;
    int sense;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 0, 45, 2, 1},          // linear at 45 degrees
      {1, 1, 10, 190, 0, -45, 2, 1},      // linear at -45 degrees
      {4, 1, 0, 90, 0.5, 0, 4, 3},        // 2:1 ellipse, left
      {1, 4, 30, -60, 0.5, 90, 4, 2},     // 2:1 ellipse along phi, right
      {1, 0, 0, 0, 0, 0, 1, 1},           // pure theta
      {0, 0, 0, 0, 0, 0, 0, 4},           // no field
  };
  for (const Case& c : cases) {
    const Polarisation p = polarisation_ellipse(c.et2, c.ep2, c.pht, c.php);
    EXPECT_NEAR(p.axrat, c.ar, 1e-9);
    EXPECT_NEAR(std::abs(p.tilt), std::abs(c.tilt), 1e-7);
    EXPECT_NEAR(p.emaj2, c.emaj2, 1e-9);
    EXPECT_EQ(p.sense, c.sense);
  }
}

// Normalised table: entries in the order computed, three columns filled
// down; over a ground the directions beyond theta 90 are not stored and
// the rest keep their own grid positions.
TEST(RadiationPattern, NormalisedTableOrderAndGridPositions) {
  REQUIRE_FORMAT_WRITER();
  struct Case {
    int ground, nth, nph;
    std::vector<std::vector<double>> rows;  // (theta, phi) of each entry
  };
  const Case cases[] = {
      {1, 7, 1, {{0, 0, 90, 0, 150, 0}, {30, 0, 120, 0, 180, 0}, {60, 0}}},
      {2, 7, 2, {{0, 0, 90, 0, 60, 45}, {30, 0, 0, 45, 90, 45}, {60, 0, 30, 45}}},
  };
  for (const Case& c : cases) {
    empty_structure();
    GNDPAR.IGND = c.ground;
    GNDPAR.IGTYP = 1;
    add_element({0, 0, 0.2}, {1, 0, 0}, 0.01, 1.0);
    request(0, 30, c.nth, 0, 45, c.nph, 0, 0, 5);
    FLDPAR.RPPIN = 1e-3;
    const auto ls = run_pattern("normalised");
    size_t k = 0;
    while (k < ls.size() && ls[k].find("NORMALIZATION FACTOR") == std::string::npos) ++k;
    k += 4;  // blank, two title records, then the units record
    ASSERT_LT(k, ls.size());
    double top = -1e9;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const std::string& l = ls[k + 1 + r];
      const auto& want = c.rows[r];
      ASSERT_EQ(l.size(), 35 * (want.size() / 2) - 6) << l;
      for (size_t e = 0; e < want.size() / 2; ++e) {
        EXPECT_EQ(std::strtod(l.substr(35 * e + 1, 9).c_str(), nullptr), want[2 * e]) << l;
        EXPECT_EQ(std::strtod(l.substr(35 * e + 10, 9).c_str(), nullptr), want[2 * e + 1]) << l;
        top = std::max(top, std::strtod(l.substr(35 * e + 20, 9).c_str(), nullptr));
      }
    }
    EXPECT_EQ(top, 0.0);  // normalised to the largest stored gain
    EXPECT_EQ(k + 1 + c.rows.size(), ls.size());
  }
}

// Over a ground the directions below the horizon are left out of the
// lines, while the solid angle of the average spans the whole request.
TEST(RadiationPattern, GroundSkipsLowerHalfButKeepsSolidAngle) {
  REQUIRE_FORMAT_WRITER();
  empty_structure();
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = 1;
  add_element({0, 0, 0.25}, {1, 0, 0}, 0.001, 1.0);
  request(0, 10, 19, 0, 10, 37, 1);
  FLDPAR.RPPIN = 1.0;
  const auto ls = run_pattern("ground_skip");
  const auto p = pattern_lines(ls);
  EXPECT_EQ(p.size(), 10u * 37u);
  for (const auto& q : p) EXPECT_LE(q.th, 90.0);
  bool found = false;
  for (const auto& l : ls)
    if (l.find("SOLID ANGLE USED IN AVERAGING=( 4.0000)*PI STERADIANS.") != std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

// A current element of moment M (A m) radiates eta pi/3 (M/lambda)^2 in
// free space; a structure current equal to the element itself then has
// the element's gain of 1.5 at every wavelength.
TEST(RadiationPattern, CurrentSourceGainIsThatOfTheElement) {
  REQUIRE_FORMAT_WRITER();
  for (double wl : {1.0, 2.0, 0.5}) {
    empty_structure();
    SEGGEO.WAVLEN = wl;
    const double M = 0.01, L = 0.001;
    // Current in amperes per wavelength over a length in wavelengths.
    add_element({0, 0, 0}, {0, 0, 1}, L, M / (wl * wl * L));
    request(90, 0, 1, 0, 0, 1);
    FLDPAR.EXTYPE = 4;
    FLDPAR.EXVAL6 = M;
    const auto p = pattern_lines(run_pattern("current_source"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].gt, 1.76, 0.006) << wl;
  }
}

// An incident plane wave has one factor for both gain kinds; an average
// without pattern lines (RPAVG 2) still fills the normalised table.
TEST(RadiationPattern, PlaneWaveFactorAndAverageOnly) {
  REQUIRE_FORMAT_WRITER();
  std::vector<double> g;
  for (int gain : {0, 1}) {
    empty_structure();
    add_element({0, 0, 0}, {0, 0, 1}, 0.01, 1.0);
    request(0, 30, 7, 0, 90, 2, 0, gain);
    FLDPAR.EXTYPE = 1;
    FLDPAR.EXVAL6 = 0.5;
    for (const auto& q : pattern_lines(run_pattern("plane_wave"))) g.push_back(q.gt);
  }
  ASSERT_EQ(g.size(), 28u);
  for (size_t k = 0; k < 14; ++k) EXPECT_EQ(g[k], g[k + 14]);
  // Broadside: 4 pi/(1 + 0.5^2) |E|^2 with |E| = eta/2 L.
  const double e = ETA / 2 * 0.01;
  EXPECT_NEAR(g[3], 10 * std::log10(4 * M_PI / 1.25 * e * e), 0.006);

  empty_structure();
  add_element({0, 0, 0}, {0, 0, 1}, 0.01, 1.0);
  request(0, 30, 7, 0, 90, 2, 2, 0, 5);
  FLDPAR.RPPIN = ETA * M_PI / 3 * 1e-4;
  const auto ls = run_pattern("average_only");
  EXPECT_TRUE(pattern_lines(ls).empty());
  EXPECT_NEAR(average_gain(ls), 1.0, 0.02);  // 30-degree steps
  size_t k = 0;
  while (k < ls.size() && ls[k].find("NORMALIZATION FACTOR =") == std::string::npos) ++k;
  ASSERT_LT(k, ls.size());
  EXPECT_NEAR(std::strtod(ls[k].substr(60, 9).c_str(), nullptr), 1.76, 0.006);
  EXPECT_EQ(ls.size(), k + 5 + 5);  // blank, three titles, 14 gains in five rows
}

// At a range of 1000 m (wavelength 3 m) the magnitudes are the far field
// over the range and every phase is delayed by the range's fraction of a
// wavelength: -360 (333.33.. - 333) degrees.
TEST(RadiationPattern, RangeScalesMagnitudesAndShiftsPhases) {
  REQUIRE_FORMAT_WRITER();
  std::vector<PatLine> at_range, far;
  for (double rng : {0.0, 1000.0}) {
    empty_structure();
    SEGGEO.WAVLEN = 3.0;
    add_dipole({0, 0, 0}, {0, 0.6, 0.8}, 0.5, 11, 1e-3, C(0.3, 0.4));
    request(10, 40, 4, 20, 100, 3);
    FLDPAR.RPRNG = rng;
    FLDPAR.RPPIN = 1.0;
    const auto ls = run_pattern("range");
    (rng > 0 ? at_range : far) = pattern_lines(ls);
    if (rng > 0) {
      bool line = false;
      for (const auto& l : ls)
        if (l.find("EXP(-JKR)/R= 1.00000E-03 AT PHASE-120.00 DEGREES") != std::string::npos)
          line = true;
      EXPECT_TRUE(line);
    }
  }
  ASSERT_EQ(far.size(), 12u);
  ASSERT_EQ(at_range.size(), 12u);
  const double shift = -360.0 * (1000.0 / 3.0 - 333.0);
  for (size_t k = 0; k < far.size(); ++k) {
    EXPECT_NEAR(at_range[k].em, far[k].em / 1000, 1e-5 * far[k].em / 1000);
    EXPECT_NEAR(at_range[k].fm, far[k].fm / 1000, 1e-5 * far[k].fm / 1000);
    EXPECT_NEAR(at_range[k].ep, far[k].ep + shift, 0.011);
    EXPECT_NEAR(at_range[k].fp, far[k].fp + shift, 0.011);
    EXPECT_EQ(at_range[k].gt, far[k].gt);
  }
}
