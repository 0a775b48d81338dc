// Whole runs over a ground treated by Sommerfeld integrals (GN 2): the
// limits where the answer is known independently (no ground, a perfect
// conductor, a ground far below the antenna), the near magnetic field as
// the curl of the near electric field, a permittivity given directly, and
// the stop on a ground without an image factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

using namespace rtab;

namespace {

// Report lines from the first line containing `from` up to (not
// including) the first line after it containing `to`.
std::vector<std::string> section(const DeckRun& run, const std::string& from,
                                 const std::string& to) {
  const auto l = run.lines();
  std::vector<std::string> out;
  const int a = find_from(l, from);
  if (a < 0) return out;
  const int b = to.empty() ? -1 : find_from(l, to, a + 1);
  for (int i = a; i < (b < 0 ? static_cast<int>(l.size()) : b); ++i) out.push_back(l[i]);
  return out;
}

cplx zin(const std::string& geometry, const std::string& ground) {
  const DeckRun run = run_deck(deck(geometry, ground + "EX 0 1 1 0 1.0\nXQ\n"));
  EXPECT_EQ(run.status, 0) << run.report;
  const auto z = input_impedances(run);
  return z.empty() ? cplx(NAN, NAN) : z[0];
}

}  // namespace

// A ground of dielectric constant 1 without conductivity is no ground: the
// tables are zero, the image factor is zero, and the currents, the input
// impedance and the near electric field are those of free space to the
// last digit.  The near magnetic field, which over a Sommerfeld ground is
// the curl of the electric field by central differences of 0.001
// wavelength, matches the free-space magnetic field to the error of the
// differences ((k d)^2 / 6, 7e-6) and of the printed digits.
TEST(SommerfeldDeck, FreeSpaceGroundGivesTheFreeSpaceRun) {
  const std::string geo = "GW 1 15 -0.25 0 0.1 0.25 0 0.1 0.001\nGE 0\n";
  const std::string ctl =
      "EX 0 1 8 0 1.0\nXQ\nNE 0 3 2 2 -0.3 0.05 0.2 0.3 0.1 0.1\n"
      "NH 0 3 2 2 -0.3 0.05 0.2 0.3 0.1 0.1\n";
  const DeckRun fs = run_deck(deck(geo, ctl));
  const DeckRun gn = run_deck(deck(geo, "GN 2 0 0 0 1 0\n" + ctl));
  ASSERT_EQ(fs.status, 0) << fs.report;
  ASSERT_EQ(gn.status, 0) << gn.report;
  ASSERT_NE(gn.report.find("FINITE GROUND.  SOMMERFELD SOLUTION"), std::string::npos);
  EXPECT_EQ(section(fs, "ANTENNA INPUT PARAMETERS", "POWER BUDGET"),
            section(gn, "ANTENNA INPUT PARAMETERS", "POWER BUDGET"));
  EXPECT_EQ(section(fs, "NEAR ELECTRIC FIELDS", "DATA CARD"),
            section(gn, "NEAR ELECTRIC FIELDS", "DATA CARD"));
  const auto hf = patrep::near_lines(section(fs, "NEAR MAGNETIC FIELDS", ""));
  const auto hg = patrep::near_lines(section(gn, "NEAR MAGNETIC FIELDS", ""));
  ASSERT_EQ(hf.size(), 12u);
  ASSERT_EQ(hg.size(), hf.size());
  for (std::size_t p = 0; p < hf.size(); ++p) {
    double big = 0;
    for (int c = 0; c < 3; ++c) big = std::max(big, hf[p].mag[c]);
    for (int c = 0; c < 3; ++c) {
      const cplx a = polar_deg(hf[p].mag[c], hf[p].ph[c]), b = polar_deg(hg[p].mag[c], hg[p].ph[c]);
      // The printed values carry 5 digits and phases to 0.01 degree.
      EXPECT_LT(std::abs(a - b), 3e-4 * big) << "point " << p << " component " << c;
    }
  }
}

// As the conductivity grows the Sommerfeld ground tends to a perfect
// conductor, and a base-fed quarter-wave monopole's input impedance tends
// to its value over the perfect ground.
TEST(SommerfeldDeck, MonopoleApproachesItsPerfectGroundImpedance) {
  const std::string geo = "GW 1 10 0 0 0 0 0 0.24 0.001\nGE 1\n";
  const cplx pec = zin(geo, "GN 1\n");
  double last = 1e30;
  for (const char* sig : {"1", "100", "10000"}) {
    const double gap = rel(zin(geo, std::string("GN 2 0 0 0 10 ") + sig + "\n"), pec);
    EXPECT_LT(gap, 0.6 * last) << "SIG " << sig;
    last = gap;
  }
  EXPECT_LT(last, 0.015);
}

// A horizontal half-wave dipole over an average ground: high above it the
// Sommerfeld solution and the reflection-coefficient approximation agree
// closely (the approximation's far-field premise holds), and they part as
// the dipole is lowered towards the ground.
TEST(SommerfeldDeck, HighDipoleAgreesWithReflectionCoefficients) {
  std::vector<double> gaps;
  for (const char* h : {"0.05", "0.1", "0.2", "1.0", "1.5"}) {
    const std::string geo = std::string("GW 1 21 -0.25 0 ") + h + " 0.25 0 " + h + " 0.0001\nGE 0\n";
    const auto run = [&](const char* gn) {
      const DeckRun r = run_deck(deck(geo, std::string(gn) + "EX 0 1 11 0 1.0\nXQ\n"));
      EXPECT_EQ(r.status, 0) << r.report;
      const auto z = input_impedances(r);
      return z.empty() ? cplx(NAN, NAN) : z[0];
    };
    gaps.push_back(rel(run("GN 2 0 0 0 13 0.005\n"), run("GN 0 0 0 0 13 0.005\n")));
  }
  EXPECT_GT(gaps[0], 0.15);
  EXPECT_GT(gaps[1], 0.08);
  for (std::size_t i = 1; i < gaps.size(); ++i) EXPECT_LT(gaps[i], gaps[i - 1]) << i;
  EXPECT_LT(gaps[3], 0.005);
  EXPECT_LT(gaps[4], 0.003);
}

// A negative SIG gives the imaginary part of the permittivity at the first
// frequency; the conductivity it stands for carries on to the next
// frequencies, each of which gets tables for its own permittivity.
TEST(SommerfeldDeck, NegativeSigOverSeveralFrequencies) {
  const DeckRun run = run_deck(
      "CM negative SIG\nCE\nGW 1 11 -0.25 0 0.2 0.25 0 0.2 0.001\nGE 0\n"
      "FR 0 2 0 0 299.8 29.98\nGN 2 0 0 0 10 -5\nEX 0 1 6 0 1.0\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.report.find("ERROR IN GROUND PARAMETERS"), std::string::npos);
  const auto l = run.lines();
  const auto eps = find_lines(l, "COMPLEX DIELECTRIC CONSTANT=");
  ASSERT_EQ(eps.size(), 2u);
  EXPECT_NE(l[eps[0]].find("1.00000E+01-5.00000E+00"), std::string::npos) << l[eps[0]];
  // 10 % higher frequency, 10 % shorter wavelength: 5 / 1.1.
  EXPECT_NE(l[eps[1]].find("1.00000E+01-4.54545E+00"), std::string::npos) << l[eps[1]];
  EXPECT_EQ(input_impedances(run).size(), 2u);
}

// A ground of permittivity -1 (EPR -1, SIG 0) has no image factor: the run
// stops with a message and status 1.
TEST(SommerfeldDeck, PermittivityMinusOneStops) {
  const DeckRun run = run_deck(deck("GW 1 11 -0.25 0 0.2 0.25 0 0.2 0.001\nGE 0\n",
                                    "GN 2 0 0 0 -1 0\nEX 0 1 6 0 1.0\nXQ\n"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.report.find("SOMMERFELD GROUND MUST NOT BE -1"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("MATRIX TIMING"), std::string::npos);
}

// A load card after a solution sends the next execution card back through
// the loading and environment steps, which keep the tables of the same
// ground: a series load on the fed segment adds to the input impedance
// (the moment equations with a load Z on the source segment give
// V / I = 1 / I0 + Z).
TEST(SommerfeldDeck, LoadOnTheFedSegmentAddsToTheImpedance) {
  const DeckRun run = run_deck(deck("GW 1 11 -0.25 0 0.12 0.25 0 0.12 0.001\nGE 0\n",
                                    "GN 2 0 0 0 13 0.005\nEX 0 1 6 0 1.0\nXQ\n"
                                    "LD 4 1 6 6 50 25\nXQ\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto z = input_impedances(run);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_LT(std::abs(z[1] - (z[0] + cplx(50, 25))), 1e-4 * std::abs(z[1]))
      << z[0] << " " << z[1];
  EXPECT_EQ(find_lines(run.lines(), "FINITE GROUND.  SOMMERFELD SOLUTION").size(), 2u);
}

// Coupling between two dipoles over the lossy Sommerfeld ground: a passive
// pair over a lossy medium delivers less than it takes in (below 0 dB).
TEST(SommerfeldDeck, CouplingOfAPassivePairIsBelowZeroDecibels) {
  const DeckRun run = run_deck(deck(
      "GW 1 11 -0.25 0 0.2 0.25 0 0.2 0.001\nGW 2 11 -0.25 0.4 0.2 0.25 0.4 0.2 0.001\nGE 0\n",
      "GN 2 0 0 0 13 0.005\nCP 1 6 2 6\nEX 0 1 6 0 1.0\nXQ\nEX 0 2 6 0 1.0\nXQ\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto l = run.lines();
  const int h = find_from(l, "ISOLATION DATA");
  ASSERT_GE(h, 0) << run.report;
  const int row = find_from(l, "(DB)", h) + 1;
  ASSERT_GT(row, 0);
  const double db = num(l[row], 34, 11);
  EXPECT_LT(db, 0.0) << l[row];
  EXPECT_GT(db, -40.0) << l[row];  // 0.4 wavelength apart they do couple
}

// A wire left below a finite ground with GE 0 (no check that the structure
// stays above it) is no passive port: driven alone it delivers power, an
// input resistance below zero.  The pair's coupling factor |y12^2| /
// (2 g11 g22 - Re y12^2) then has a negative denominator, and the isolation
// table's row for the pair says so instead of a coupling, while the run
// goes on to its end with status 0.
TEST(SommerfeldDeck, CouplingOfAWireBelowTheGroundIsNotBetweenZeroAndOne) {
  const DeckRun run = run_deck(deck(
      "GW 1 11 0 0 0.02 0 0 0.5 0.001\nGW 2 11 0.1 0 -0.5 0.1 0 -0.02 0.001\nGE 0\n",
      "GN 2 0 0 0 4 0.001\nCP 1 6 2 6\nEX 0 1 6 0 1.0\nXQ\nEX 0 2 6 0 1.0\nXQ\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.err, "");
  const auto z = input_impedances(run);
  ASSERT_EQ(z.size(), 2u) << run.report;
  EXPECT_GT(z[0].real(), 0.0);
  EXPECT_LT(z[1].real(), 0.0);  // the buried wire, driven alone
  const auto l = run.lines();
  const int h = find_from(l, "ISOLATION DATA");
  ASSERT_GE(h, 0) << run.report;
  const int row = find_from(l, "(DB)", h) + 1;
  ASSERT_GT(row, 0);
  const std::string head = "    1    6     6      2    6    17  ";
  const std::string msg = "**ERROR** COUPLING IS NOT BETWEEN 0 AND 1. (=";
  ASSERT_EQ(l[row].substr(0, head.size() + msg.size()), head + msg) << l[row];
  ASSERT_EQ(l[row].size(), head.size() + msg.size() + 13) << l[row];
  EXPECT_EQ(l[row].back(), ')');
  EXPECT_LT(num(l[row], head.size() + msg.size(), 12), 0.0) << l[row];
  EXPECT_NE(l.back().find("RUN TIME"), std::string::npos);
}
