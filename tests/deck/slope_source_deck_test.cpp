// The two models of a voltage source on half-wave dipoles of several
// radii and segmentations: power conservation of the radiated pattern and
// how the current-slope source compares with the applied-field source.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/test_support.hpp"

namespace {

using cplx = std::complex<double>;

struct Result {
  cplx z;              // input impedance, ohms
  double avg_gain = 0;  // average power gain over the whole sphere
};

double field(const std::string& line, std::size_t pos, std::size_t width) {
  return pos < line.size() ? std::strtod(line.substr(pos, width).c_str(), nullptr) : 0.0;
}

// Half-wave dipole at 299.8 MHz (wavelength 1 m) of n segments and radius
// a metres, fed on its middle segment by an EX card of type `ex`, with a
// pattern over the whole sphere in 5 degree steps that asks for the
// average gain.
Result run_cards(const std::string& cards) {
  DeckRun run = run_deck("CM voltage sources\nCE\n" + cards);
  EXPECT_EQ(run.status, 0) << run.report;
  Result r;
  auto l = run.lines();
  // The line after the header of the antenna input parameters:
  // (2(1X,I5),1P,9E12.5) or (1X,I5,2H *,I4,1P,9E12.5); impedance in
  // columns 61-84.
  for (std::size_t i = 0; i + 4 < l.size(); ++i)
    if (l[i].find("ANTENNA INPUT PARAMETERS") != std::string::npos) {
      r.z = {field(l[i + 4], 60, 12), field(l[i + 4], 72, 12)};
      break;
    }
  for (const auto& s : l)
    if (s.find("AVERAGE POWER GAIN=") != std::string::npos)
      r.avg_gain = field(s, s.find('=') + 1, 12);
  return r;
}

Result dipole(int n, double a, int ex) {
  char body[400];
  std::snprintf(body, sizeof body,
                "GW 1 %d 0 0 -0.25 0 0 0.25 %g\nGE 0\nFR 0 1 0 0 299.8\n"
                "EX %d 1 %d 0 1.0\nXQ\nRP 0 37 73 1001 0 0 5 5\nEN\n",
                n, a, ex, (n + 1) / 2);
  return run_cards(body);
}

// A lossless dipole radiates all the power put in at its feed: the average
// gain of the applied-field source is 1.  The current-slope source drives
// the same current shape away from its gap, so its pattern's power and its
// input current must agree: average gain times |Zslope / Zapplied| is 1.
// Its impedance differs from the applied-field one by a real scale factor
// (the gap model's voltage), which shrinks as ln(segment length / radius)
// grows.
TEST(SlopeSourceDeck, PowerBalanceAndApproachToTheAppliedFieldSource) {
  for (int n : {11, 21, 41}) {
    double last_excess = 1e9;
    for (double a : {1e-3, 1e-4, 1e-5}) {
      const Result e = dipole(n, a, 0), s = dipole(n, a, 5);
      ASSERT_GT(std::abs(e.z), 0.0);
      ASSERT_GT(std::abs(s.z), 0.0);
      EXPECT_NEAR(e.avg_gain, 1.0, 5e-3) << n << " " << a;
      // Half-wave dipole: 73 ohms in the thin limit, a little more when thicker.
      EXPECT_GT(e.z.real(), 72.0) << n << " " << a;
      EXPECT_LT(e.z.real(), 90.0) << n << " " << a;
      const cplx ratio = s.z / e.z;
      EXPECT_NEAR(s.avg_gain * std::abs(ratio), 1.0, 0.035) << n << " " << a;
      EXPECT_LT(std::fabs(std::arg(ratio)), 1.5 * M_PI / 180) << n << " " << a << " " << ratio;
      const double excess = s.z.real() / e.z.real() - 1;
      EXPECT_GT(excess, 0.0) << n << " " << a;
      EXPECT_LT(excess, last_excess) << n << " " << a;
      last_excess = excess;
      if (a == 1e-5) { EXPECT_LT(excess, 0.07) << n; }
    }
  }
}

// Image theory: a monopole of 10 segments on a perfect ground, its
// current-slope gap at the ground end of the base segment, has half the
// input impedance of the free-space dipole of 20 segments whose gap is at
// its centre (first end of segment 11).
TEST(SlopeSourceDeck, MonopoleOverPerfectGroundIsHalfTheDipole) {
  const Result mono = run_cards(
      "GW 1 10 0 0 0 0 0 0.25 0.001\nGE 1\nGN 1\nFR 0 1 0 0 299.8\nEX 5 1 1 0 1.0\nXQ\nEN\n");
  const Result dip = run_cards(
      "GW 1 20 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 5 1 11 0 1.0\nXQ\nEN\n");
  ASSERT_GT(std::abs(dip.z), 0.0);
  EXPECT_LT(std::abs(mono.z / (dip.z / 2.0) - 1.0), 1e-4) << mono.z << " vs " << dip.z;
}

// A two-port whose port 1 is an admittance y across a segment and whose
// port 2 is shorted acts on the structure exactly like a series load 1/y
// on that segment, whichever source drives it and wherever the port sits,
// also on the slope source's own segment and on the segment beyond its
// second end, which carry the current the slope source imposes.
TEST(SlopeSourceDeck, NetworkPortActsLikeTheSeriesLoad) {
  const std::string wire = "GW 1 21 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n";
  struct Case {
    int ex, seg;
  };
  for (const Case& c : {Case{5, 11}, Case{5, 12}, Case{5, 13}, Case{5, 16}, Case{0, 12},
                        Case{0, 16}}) {
    const std::string ex = "EX " + std::to_string(c.ex) + " 1 11 0 1.0\n";
    const std::string seg = std::to_string(c.seg);
    const Result net =
        run_cards(wire + ex + "NT 1 " + seg + " 1 2 0.02 0 0 0 1e8 0\nXQ\nEN\n");
    const Result load = run_cards(wire + ex + "LD 4 1 " + seg + " " + seg + " 50 0\nXQ\nEN\n");
    ASSERT_GT(std::abs(load.z), 0.0);
    EXPECT_LT(std::abs(net.z / load.z - 1.0), 1e-4)
        << "EX " << c.ex << " port " << c.seg << ": " << net.z << " vs " << load.z;
  }
}

// Lengths scale with the wavelength: doubling the wavelength and every
// dimension of a loaded dipole with a slope source and a network leaves the
// impedance unchanged.
TEST(SlopeSourceDeck, ImpedanceIsUnchangedWhenEverythingScalesWithTheWavelength) {
  const std::string tail = "EX 5 1 11 0 1.0\nLD 4 1 12 12 50 0\nNT 1 14 1 2 0.01 0 0 0 1e8 0\nXQ\nEN\n";
  const Result one =
      run_cards("GW 1 21 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n" + tail);
  const Result two = run_cards("GW 1 21 0 0 -0.5 0 0 0.5 0.002\nGE 0\nFR 0 1 0 0 149.9\n" + tail);
  ASSERT_GT(std::abs(one.z), 0.0);
  EXPECT_LT(std::abs(two.z / one.z - 1.0), 1e-5) << two.z << " vs " << one.z;
}

}  // namespace
