// Valid decks at the edges of what the solver models: each must give sound
// numbers or stop with a clear message, never a result that is not one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/test_support.hpp"

namespace {

using patrep::PatLine;

// Monopole fed on its fifth segment, 5 cm above the ground, with a pattern
// cut from the zenith to the horizon in 10-degree steps.
std::string monopole_pattern_deck(const std::string& ground) {
  return "CM edge case\nCE\n"
         "GW 1 10 0 0 0.05 0 0 0.3 0.001\nGE 0\n" +
         ground +
         "FR 0 1 0 0 299.8\nEX 0 1 5 0 1\nXQ\n"
         "RP 0 10 1 1000 0 0 10 0\nEN\n";
}

std::vector<PatLine> pattern_of(const std::string& deck) {
  const DeckRun run = run_deck(deck);
  EXPECT_EQ(run.status, 0) << run.report;
  return patrep::pattern_lines(run.lines());
}

// A reflection-coefficient ground of dielectric constant 1 and no
// conductivity is no ground: the whole pattern, the horizon included, is
// the free-space pattern (at theta = 90 the Fresnel coefficients are 0/0).
TEST(ExtremeInputDeck, GroundOfDielectricConstantOneIsFreeSpaceUpToTheHorizon) {
  const auto free = pattern_of(monopole_pattern_deck(""));
  for (const std::string ground : {"GN 0 0 0 0 1 0\n", "GN 0 0 0 0 1.0 0.0\n"}) {
    const auto none = pattern_of(monopole_pattern_deck(ground));
    ASSERT_EQ(none.size(), 10u) << ground;
    ASSERT_EQ(free.size(), none.size());
    for (std::size_t i = 0; i < none.size(); ++i) {
      EXPECT_DOUBLE_EQ(none[i].th, free[i].th);
      EXPECT_NEAR(none[i].gt, free[i].gt, 0.011) << "theta " << none[i].th;
      EXPECT_NEAR(none[i].em, free[i].em, 1e-4 * free[i].em + 1e-30) << "theta " << none[i].th;
    }
  }
}

// Dipole of 11 segments of length 0.5/11 m fed by a current-slope source on
// its centre segment, with the radius giving segment length / radius = r.
std::string slope_source_deck(double r) {
  char card[96];
  std::snprintf(card, sizeof card, "GW 1 11 0 0 -0.25 0 0 0.25 %.17g\n", 0.5 / 11.0 / r);
  return std::string("CM edge case\nCE\n") + card +
         "GE 0\nFR 0 1 0 0 299.8\nEX 5 1 6 0 1\nXQ\nEN\n";
}

// The gap form of the current-slope source needs a segment more than e
// radii long; below that it would drive the current against the voltage
// (negative input power). Such a source stops the run with the message;
// a segment of 4 radii still runs and absorbs power from the source.
TEST(ExtremeInputDeck, CurrentSlopeSourceOnASegmentBelowERadiiStops) {
  const std::string msg =
      " CURRENT-SLOPE SOURCE ON SEGMENT 6 HAS NO FINITE AMPLITUDE: SEGMENT TOO THICK FOR A GAP SOURCE";
  for (double r : {0.5, 1.5, 2.7, 2.718281828 * (1.0 - 1e-9)}) {
    const DeckRun run = run_deck(slope_source_deck(r));
    EXPECT_NE(run.status, 0) << "ratio " << r;
    const auto l = run.lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), msg) << "ratio " << r;
    EXPECT_TRUE(find_lines(l, "ANTENNA INPUT PARAMETERS").empty()) << "ratio " << r;
  }
  const DeckRun run = run_deck(slope_source_deck(4.0));
  EXPECT_EQ(run.status, 0) << run.report;
  const auto l = run.lines();
  const auto p = find_lines(l, "INPUT POWER   =");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_GT(std::strtod(l[p[0]].substr(l[p[0]].find('=') + 1).c_str(), nullptr), 0.0);
}

// Input impedance (fifth and sixth numbers of the first antenna-input line).
bool input_impedance(const DeckRun& run, double& r, double& x) {
  const auto l = run.lines();
  const auto h = find_lines(l, "ANTENNA INPUT PARAMETERS");
  if (h.empty() || h[0] + 4 >= static_cast<int>(l.size())) return false;
  const std::string& s = l[h[0] + 4];
  r = num(s, 60, 12);
  x = num(s, 72, 12);
  return true;
}

// A 1 m dipole of radius 1 mm at 1 kHz is electrically tiny: its input
// impedance is the short-dipole closed form, 20 pi^2 (L/lambda)^2 ohms
// (triangular current) in series with -120 (ln(L/2a) - 1)/tan(pi L/lambda).
TEST(ExtremeInputDeck, ElectricallyTinyDipoleHasTheShortDipoleImpedance) {
  const double kPi = 3.14159265358979323846;
  const DeckRun run = run_deck(
      "CM edge case\nCE\nGW 1 11 0 0 -0.5 0 0 0.5 0.001\nGE 0\n"
      "FR 0 1 0 0 0.001\nEX 0 1 6 0 1\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  double r = 0, x = 0;
  ASSERT_TRUE(input_impedance(run, r, x));
  const double lw = 0.001 / 299.8;  // length in wavelengths
  const double r0 = 20 * kPi * kPi * lw * lw;
  const double x0 = -120 * (std::log(0.5 / 0.001) - 1) / std::tan(kPi * lw);
  EXPECT_NEAR(r / r0, 1.0, 0.1);
  EXPECT_NEAR(x / x0, 1.0, 0.1);
}

// Segments shorter than 1e-7 wavelengths lose their current to rounding
// (zero currents and a NaN impedance before): a tiny dipole at 10 Hz, a
// straight wire of 1.7e-9 m segments and an arc of 1e-6 degrees stop with
// the message, before any antenna-input table.
TEST(ExtremeInputDeck, SegmentsTooShortInWavelengthsStop) {
  const struct {
    const char* geometry;
    const char* freq;
    const char* msg;
  } cases[] = {
      {"GW 1 11 0 0 -0.5 0 0 0.5 0.001", "FR 0 1 0 0 1e-5", " SEGMENT 1 IS"},
      {"GW 1 5 0 0 0 0 0 8.7e-9 0.001", "FR 0 1 0 0 299.8", " SEGMENT 1 IS"},
      {"GW 1 3 0 0 0 0 0 1 0.001\nGW 2 1 0 0 1 0 0 1.00000001 0.001", "FR 0 1 0 0 299.8",
       " SEGMENT 4 IS"},
      {"GA 1 5 0.5 0 1e-6 0.001", "FR 0 1 0 0 299.8", " SEGMENT 1 IS"},
  };
  for (const auto& c : cases) {
    const DeckRun run = run_deck(std::string("CM edge case\nCE\n") + c.geometry + "\nGE 0\n" +
                                 c.freq + "\nEX 0 1 1 0 1\nXQ\nEN\n");
    EXPECT_NE(run.status, 0) << c.geometry;
    const auto l = run.lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), std::string(c.msg) +
                            " SHORTER THAN 1.0E-07 WAVELENGTHS: ITS CURRENT IS LOST TO ROUNDING")
        << c.geometry;
    EXPECT_TRUE(find_lines(l, "ANTENNA INPUT PARAMETERS").empty()) << c.geometry;
    EXPECT_EQ(run.report.find("NaN"), std::string::npos) << c.geometry;
  }
}

// Centre-segment current of the first current table, (real, imaginary).
bool centre_current(const DeckRun& run, int seg, double& re, double& im) {
  const auto l = run.lines();
  const auto h = find_lines(l, "CURRENTS AND LOCATION");
  if (h.empty()) return false;
  for (int i = h[0]; i < static_cast<int>(l.size()); ++i)
    if (l[i].size() >= 93 && std::atoi(l[i].substr(1, 5).c_str()) == seg) {
      re = num(l[i], 49, 12);
      im = num(l[i], 61, 12);
      return true;
    }
  return false;
}

// A plane wave over a ground of dielectric constant 1 without conductivity
// excites the horizontal wire as in free space, at grazing incidence too
// (where the Fresnel coefficients are 0/0).
TEST(ExtremeInputDeck, PlaneWaveOverGroundOfDielectricConstantOneIsFreeSpace) {
  for (const char* theta : {"60", "89", "90"}) {
    double c[2][2] = {};
    for (int g = 0; g < 2; ++g) {
      const DeckRun run = run_deck(std::string("CM edge case\nCE\n"
                                               "GW 1 11 -0.25 0 0.1 0.25 0 0.1 0.001\nGE 0\n") +
                                   (g ? "GN 0 0 0 0 1 0\n" : "") + "FR 0 1 0 0 299.8\nEX 1 1 1 0 " +
                                   theta + " 90 90\nXQ\nEN\n");
      ASSERT_EQ(run.status, 0) << run.report;
      ASSERT_TRUE(centre_current(run, 6, c[g][0], c[g][1])) << theta;
    }
    EXPECT_GT(std::hypot(c[0][0], c[0][1]), 1e-3) << theta;
    EXPECT_NEAR(c[1][0], c[0][0], 1e-7) << theta;
    EXPECT_NEAR(c[1][1], c[0][1], 1e-7) << theta;
  }
}

// Half-wave dipole fed at its centre with one load card on segment 3.
DeckRun loaded_dipole(const std::string& load) {
  return run_deck("CM edge case\nCE\nGW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\n" + load +
                  "FR 0 1 0 0 299.8\nEX 0 1 6 0 1\nXQ\nEN\n");
}

// A load of 0 ohm, series or parallel, changes nothing; a load of 1e30 ohm
// opens the segment, as an ideal parallel LC at resonance does.
TEST(ExtremeInputDeck, ZeroAndEnormousLoadsShortAndOpenTheSegment) {
  double r0 = 0, x0 = 0;
  ASSERT_TRUE(input_impedance(loaded_dipole(""), r0, x0));
  for (const char* ld : {"LD 0 1 3 3 0 0 0\n", "LD 4 1 3 3 0 0 0\n"}) {
    double r = 0, x = 0;
    ASSERT_TRUE(input_impedance(loaded_dipole(ld), r, x)) << ld;
    EXPECT_DOUBLE_EQ(r, r0) << ld;
    EXPECT_DOUBLE_EQ(x, x0) << ld;
  }
  // L = 1e-7 H resonant with C at 299.8 MHz: an open circuit.
  const double w = 2 * 3.14159265358979323846 * 299.8e6;
  char lc[96];
  std::snprintf(lc, sizeof lc, "LD 1 1 3 3 0 1e-7 %.12g\n", 1.0 / (w * w * 1e-7));
  double ro = 0, xo = 0;
  ASSERT_TRUE(input_impedance(loaded_dipole(lc), ro, xo));
  EXPECT_GT(std::fabs(ro - r0) + std::fabs(xo - x0), 10.0);
  for (const char* ld : {"LD 0 1 3 3 1e30 0 0\n", "LD 4 1 3 3 1e30 0 0\n"}) {
    double r = 0, x = 0;
    ASSERT_TRUE(input_impedance(loaded_dipole(ld), r, x)) << ld;
    EXPECT_NEAR(r, ro, 1e-3 * std::fabs(ro)) << ld;
    EXPECT_NEAR(x, xo, 1e-3 * std::fabs(xo)) << ld;
  }
}

}  // namespace
