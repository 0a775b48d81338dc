// Reciprocity on the real executable: the solution of the moment equations
// over free space, perfect and imperfect ground and in symmetric builds,
// transmit/receive reciprocity between a plane wave and the radiated far
// field, and between a current element and the near field.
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

namespace {

// Two unequal, non-parallel wires of unequal segments, the second loaded
// off its centre: no symmetry relates segment (1, 9) to
// segment (2, 15).
const std::string kTwoWires =
    "GW 1 27 0 0 0.3 0.36 0.12 0.5 0.0008\n"    // length 0.4 (27 x 0.0148)
    "GW 2 21 0.5 0.4 0.25 0.45 0.7 0.55 0.0008\n";  // length 0.427 (21 x 0.0203)

}  // namespace

// Reciprocity of the solved structure: the current at B driven by 1 V at A
// equals the current at A driven by 1 V at B (the moment matrix of a
// reciprocal medium is symmetric up to the point-matching of unequal
// segments, a few tenths of a percent at these lengths, shrinking about
// as the square of the segment length; 0.5 % here).  It holds over a perfect ground (images) and over a
// lossy ground in the reflection-coefficient approximation (the image
// weights depend only on the source/observer geometry, which swaps
// symmetrically) and over the same ground treated by Sommerfeld
// integrals, with a load in the structure, and in a structure built
// by reflection, whose factorisation goes section by section.
TEST(Reciprocity, SolutionIsReciprocal) {
  struct Case {
    std::string name, geometry, ground;
    int tag_a, seg_a, tag_b, seg_b;
    int a, b;  // the two segments' numbers in the current table
  };
  // Wire 1 is segments 1-27, wire 2 28-48; copies follow in the same order.
  const Case cases[] = {
      {"free space", kTwoWires + "GE 0\n", "", 1, 9, 2, 15, 9, 42},
      {"perfect ground", kTwoWires + "GE 1\n", "GN 1\n", 1, 9, 2, 15, 9, 42},
      {"lossy ground", kTwoWires + "GE 0\n", "GN 0 0 0 0 12 0.005\n", 1, 9, 2, 15, 9, 42},
      // Sommerfeld ground: pairs from the interpolated tables and pairs from
      // the ground-wave formulas.
      {"Sommerfeld ground", kTwoWires + "GE 0\n", "GN 2 0 0 0 12 0.005\n", 1, 9, 2, 15, 9, 42},
      // The pair reflected in y = 0: drive the original, read the copy.
      {"reflected build", kTwoWires + "GX 10 010\nGE 0\n", "", 1, 9, 12, 15, 9, 90},
      // Three copies turned about z: drive the first, read the third.
      {"rotated build", kTwoWires + "GR 100 3\nGE 0\n", "", 1, 9, 202, 15, 9, 138},
  };
  for (const Case& c : cases) {
    char exa[64], exb[64];
    std::snprintf(exa, sizeof exa, "EX 0 %d %d 0 1 0\nXQ\n", c.tag_a, c.seg_a);
    std::snprintf(exb, sizeof exb, "EX 0 %d %d 0 1 0\nXQ\n", c.tag_b, c.seg_b);
    const DeckRun run =
        run_deck(deck(c.geometry, c.ground + "LD 0 2 5 5 30 1e-8 0\n" + exa + exb));
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.report;
    const auto t = current_tables(run);
    ASSERT_EQ(t.size(), 2u) << c.name;
    const int a = c.a, b = c.b;
    const cplx iba = t[0].at(b), iab = t[1].at(a);
    EXPECT_GT(std::abs(iba), 1e-5) << c.name;  // the wires do couple
    EXPECT_LT(rel(iba, iab), 0.005) << c.name << ": " << iba << " vs " << iab;
  }
}

// Transmit/receive reciprocity: the short-circuit current that a plane wave
// of unit amplitude, arriving from (theta, phi) polarised along theta,
// induces at a feed segment is I = (p . r E_t) * 2 j lambda / (eta V),
// where r E_t is the far field of the same structure driven with V at that
// segment: a voltage source acts as the impressed field V / length along
// the segment, so reciprocity gives I V = integral of E_inc . J_t, and the
// far field is -j k eta / (4 pi) times the radiation integral of J_t.  The
// ratio must be one constant for every direction, and that constant is
// 2 j lambda / eta, within 0.6 %: the moment matrix of point-matched
// unequal segments is symmetric only to a few tenths of a percent at
// these segment lengths (the deviation falls fourfold when they are
// divided by three), which the printed digits do not approach.  A bent
// wire has no symmetry that would make the ratio constant by accident.
TEST(Reciprocity, ReceivedCurrentIsTheRadiatedFarField) {
  struct Case {
    std::string name, ground;
    double eta;        // polarisation angle: 0 along theta, 90 along phi
    std::string grid;  // I2 I3 (counts) and F1 F2 (first angles), F4 F5 (steps)
  };
  // Over a ground the wave arrives from the upper half-space and the far
  // field includes the image: the reflected incident wave and the image
  // radiation use the same reflection coefficients.
  const Case cases[] = {
      {"free space, theta", "", 0, "5 3 30 0 30 30"},
      {"free space, phi", "", 90, "5 3 30 0 30 30"},
      {"perfect ground", "GN 1\n", 0, "3 3 20 10 25 50"},
      {"lossy ground, theta", "GN 0 0 0 0 12 0.005\n", 0, "3 3 20 10 25 50"},
      {"lossy ground, phi", "GN 0 0 0 0 12 0.005\n", 90, "3 3 20 10 25 50"},
  };
  const std::string geometry =
      "GW 1 18 0 0 0.1 0.2 0 0.2 0.001\nGW 2 24 0.2 0 0.2 0.25 0.2 0.45 0.001\nGE 0\n";
  for (const Case& c : cases) {
    int nth, nph;
    double th0, ph0, dth, dph;
    std::sscanf(c.grid.c_str(), "%d %d %lf %lf %lf %lf", &nth, &nph, &th0, &ph0, &dth, &dph);
    char rp[128], ex[128];
    std::snprintf(rp, sizeof rp, "RP 0 %d %d 0 %g %g %g %g\n", nth, nph, th0, ph0, dth, dph);
    std::snprintf(ex, sizeof ex, "EX 1 %d %d 0 %g %g %g %g %g 0\nXQ\n", nth, nph, th0, ph0,
                  c.eta, dth, dph);
    const DeckRun tx = run_deck(deck(geometry, c.ground + "EX 0 1 11 0 1 0\n" + rp));
    const DeckRun rx = run_deck(deck(geometry, c.ground + ex));
    ASSERT_EQ(tx.status, 0) << tx.report;
    ASSERT_EQ(rx.status, 0) << rx.report;
    const auto far = patrep::pattern_lines(tx.lines());
    const auto got = current_tables(rx);
    ASSERT_EQ(far.size(), std::size_t(nth * nph)) << c.name;
    ASSERT_EQ(got.size(), far.size()) << c.name;  // theta changes fastest in both
    const cplx expected = cplx(0, 2) / kEta;
    for (std::size_t k = 0; k < far.size(); ++k) {
      const cplx e = c.eta == 0 ? polar_deg(far[k].em, far[k].ep) : polar_deg(far[k].fm, far[k].fp);
      const cplx ratio = got[k].at(11) / e;
      EXPECT_LT(rel(ratio, expected), 0.006)
          << c.name << ": theta " << far[k].th << " phi " << far[k].ph << ": " << ratio;
    }
  }
}

// Reciprocity between a current element and a driven antenna: an element
// of moment M (A m) along u at r0 induces at a segment the short-circuit
// current I = M u . E_t(r0) / V, where E_t is the near field at r0 of the
// same structure driven with V at that segment (the voltage source being
// the impressed field V / length along the segment, as above).  The
// element's field is the closed-form dipole field and the near field comes
// from the segment kernels: two independent field computations meet.
// 0.6 % as for the plane wave (the moment matrix's asymmetry).
TEST(Reciprocity, CurrentElementAndNearFieldAreReciprocal) {
  const std::string geometry =
      "GW 1 18 0 0 0.1 0.2 0 0.2 0.001\nGW 2 24 0.2 0 0.2 0.25 0.2 0.45 0.001\nGE 0\n";
  const double r0[3] = {-0.15, 0.3, 0.35};
  char ne[128];
  std::snprintf(ne, sizeof ne, "NE 0 1 1 1 %g %g %g 0 0 0\n", r0[0], r0[1], r0[2]);
  const DeckRun tx = run_deck(deck(geometry, std::string("EX 0 1 11 0 1 0\n") + ne));
  ASSERT_EQ(tx.status, 0) << tx.report;
  const auto nl = patrep::near_lines(tx.lines());
  ASSERT_EQ(nl.size(), 1u);
  cplx e[3];
  for (int c = 0; c < 3; ++c) e[c] = polar_deg(nl[0].mag[c], nl[0].ph[c]);
  // Orientation angles (alpha above the x-y plane, beta from x), degrees.
  const double orient[][2] = {{0, 0}, {90, 0}, {0, 90}, {35, -120}};
  for (const auto& o : orient) {
    const double moment = 0.01;
    char ex[160];
    std::snprintf(ex, sizeof ex, "EX 4 0 0 0 %g %g %g %g %g %g\nXQ\n", r0[0], r0[1], r0[2], o[0],
                  o[1], moment);
    const DeckRun rx = run_deck(deck(geometry, ex));
    ASSERT_EQ(rx.status, 0) << rx.report;
    const auto t = current_tables(rx);
    ASSERT_EQ(t.size(), 1u);
    const double al = o[0] * kPi / 180, be = o[1] * kPi / 180;
    const double u[3] = {std::cos(al) * std::cos(be), std::cos(al) * std::sin(be), std::sin(al)};
    const cplx expected = moment * (u[0] * e[0] + u[1] * e[1] + u[2] * e[2]);
    EXPECT_LT(rel(t[0].at(11), expected), 0.006)
        << "alpha " << o[0] << " beta " << o[1] << ": " << t[0].at(11) << " vs " << expected;
  }
}
