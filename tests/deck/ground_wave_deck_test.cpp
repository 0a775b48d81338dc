// Fields near the ground (RP mode 1) through the real executable: the
// records and their columns, the ground wave far above the ground against
// the radiation pattern of the same currents, Norton's attenuation and the
// wave tilt along the surface of sea water, the space wave beyond 1e5
// wavelengths, and the stop at a point with no direction.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/surface_wave_reference.hpp"
#include "tests/test_support.hpp"

using patrep::num;
using C = std::complex<double>;

namespace {

// One near-ground line, laid out as
// (3X,F9.2,2X,F7.2,2X,F9.2,1X,3(3X,1P,E11.4,2X,0P,F7.2)).
struct NearLine {
  double rho, ph, z;
  double mag[3], phase[3];  // E(theta), E(phi), E(radial)
};

bool parse_near_line(const std::string& l, NearLine& n) {
  // A distance too long for its field prints as asterisks.
  if (l.size() != 102 || l[43] != 'E' || l[66] != 'E' || l[89] != 'E') return false;
  n.rho = num(l, 4, 9), n.ph = num(l, 15, 7), n.z = num(l, 24, 9);
  for (int k = 0; k < 3; ++k) {
    n.mag[k] = num(l, 37 + 23 * k, 11);
    n.phase[k] = num(l, 50 + 23 * k, 7);
  }
  return true;
}

// The near-ground lines of the k-th near-ground table (0-based).
std::vector<NearLine> near_table(const DeckRun& run, int k) {
  const auto l = run.lines();
  int h = -1;
  for (int i = 0; i <= k; ++i) h = find_from(l, "RADIATED FIELDS NEAR GROUND", h + 1);
  std::vector<NearLine> out;
  if (h < 0) return out;
  int i = find_from(l, "VOLTS/M", h) + 2;
  for (; i < static_cast<int>(l.size()); ++i) {
    NearLine n;
    if (!parse_near_line(l[i], n)) break;
    out.push_back(n);
  }
  return out;
}

double phase_diff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// A vertical half-wave dipole 0.25 wavelength above ground at 299.8 MHz.
const std::string DIPOLE =
    "CM near-ground fields\nCE\nGW 1 11 0 0 0.25 0 0 0.75 0.001\nGE\nFR 0 1 0 0 299.8\n";

TEST(GroundWaveDeck, RecordsAndColumns) {
  const DeckRun run =
      run_deck(DIPOLE + "GN 0 0 0 0 15 0.01\nEX 0 1 6 0 1\nRP 1 2 3 0 0 0 1.5 45 100\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  const auto l = run.lines();
  const int h = find_from(l, "RADIATED FIELDS NEAR GROUND");
  ASSERT_GE(h, 0);
  EXPECT_EQ(l[h], "                             - - - RADIATED FIELDS NEAR GROUND - - -");
  EXPECT_EQ(l[h + 2],
            "        - - - LOCATION - - -          - - E(THETA) - -        - - E(PHI) - -        - - E(RADIAL) - -");
  EXPECT_EQ(l[h + 3],
            "       RHO      PHI         Z            MAG      PHASE         MAG      PHASE         MAG      PHASE");
  EXPECT_EQ(l[h + 4],
            "     METERS   DEGREES    METERS        VOLTS/M   DEGREES      VOLTS/M   DEGREES      VOLTS/M   DEGREES");
  const auto t = near_table(run, 0);
  ASSERT_EQ(t.size(), 6u);
  // Heights fastest within each azimuth; the distance of the card.
  const double ph[] = {0, 0, 45, 45, 90, 90}, z[] = {0, 1.5, 0, 1.5, 0, 1.5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].rho, 100.0);
    EXPECT_EQ(t[i].ph, ph[i]);
    EXPECT_EQ(t[i].z, z[i]);
    EXPECT_GT(t[i].mag[0], 0.0);
    EXPECT_GT(t[i].mag[2], 0.0);  // the ground wave's radial field
  }
  // A vertical dipole on the z axis: the same field at every azimuth, no
  // azimuthal field.
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(t[i].mag[0], t[i % 2].mag[0]);
    EXPECT_EQ(t[i].mag[2], t[i % 2].mag[2]);
    EXPECT_LT(t[i].mag[1], 1e-12 * t[i].mag[0]);
  }
  // No pattern, gain or average is printed for near-ground points.
  EXPECT_EQ(run.report.find("RADIATION PATTERNS"), std::string::npos);
  EXPECT_EQ(run.report.find("AVERAGE POWER GAIN"), std::string::npos);
}

TEST(GroundWaveDeck, NormalisedTableHasNoRows) {
  // Near-ground points store no gains: a normalised table prints its
  // header and no rows, normalised to the card's value or, without one, to
  // the starting maximum -1.0E10, which overflows its field.
  const DeckRun run = run_deck(DIPOLE +
                               "GN 0 0 0 0 15 0.01\nEX 0 1 6 0 1\nRP 1 2 1 0100 0 0 1.5 0 100\n"
                               "RP 1 2 1 0100 0 0 1.5 0 100 3.5\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  const auto l = run.lines();
  const auto f = find_lines(l, "NORMALIZATION FACTOR =");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(l[f[0]], "                                      NORMALIZATION FACTOR =********* DB");
  EXPECT_EQ(l[f[1]], "                                      NORMALIZATION FACTOR =     3.50 DB");
  for (int i : f) {
    EXPECT_NE(l[i + 4].find("DEGREES  DEGREES"), std::string::npos);
    EXPECT_TRUE(blank(l[i + 5]));
  }
  EXPECT_EQ(near_table(run, 0).size(), 2u);
  EXPECT_EQ(near_table(run, 1).size(), 2u);
}

TEST(GroundWaveDeck, FarAboveTheGroundMatchesThePatternOfTheSameCurrents) {
  // 45000 wavelengths out at theta = 60 degrees the surface wave has
  // decayed: the ground-wave sum is the space wave of the pattern, over a
  // reflection-coefficient ground, over the Sommerfeld ground (the ground
  // wave is chosen by the ground's impedance, not by the method) and in
  // free space.
  const std::string rp = "RP 1 1 1 0 22500 30 0 0 38971.143170559\nRP 0 1 1 0 60 30 0 0 45000\n"
                         "RP 1 1 1 0 0 30 0 0 100\nEN\n";
  for (const std::string ground : {"GN 0 0 0 0 15 0.01\n", "GN 2 0 0 0 15 0.01\n", ""}) {
    SCOPED_TRACE(ground.empty() ? "free space" : ground);
    const std::string tilted =
        "CM near-ground fields\nCE\nGW 1 11 0 0 0.25 0.2 0.1 0.7 0.001\nGE\nFR 0 1 0 0 299.8\n";
    const DeckRun run = run_deck(tilted + ground + "EX 0 1 6 0 1\n" + rp);
    ASSERT_EQ(run.status, 0) << run.report;
    const auto t = near_table(run, 0);
    const auto p = patrep::pattern_lines(run.lines());
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(t[0].mag[0] / p[0].em, 1.0, 1e-3);
    EXPECT_NEAR(t[0].mag[1] / p[0].fm, 1.0, 1e-3);
    EXPECT_NEAR(phase_diff(t[0].phase[0], p[0].ep), 0.0, 0.05);
    EXPECT_NEAR(phase_diff(t[0].phase[1], p[0].fp), 0.0, 0.05);
    EXPECT_LT(t[0].mag[2], 1e-4 * t[0].mag[0]);
    if (ground.empty()) {
      EXPECT_EQ(t[0].mag[2], 0.0);
    }
    // On the surface 100 wavelengths out: a radial field only over a ground.
    const auto s = near_table(run, 1);
    ASSERT_EQ(s.size(), 1u);
    if (ground.empty()) {
      EXPECT_EQ(s[0].mag[2], 0.0);
    } else {
      EXPECT_GT(s[0].mag[2], 0.05 * s[0].mag[0]);
    }
  }
}

TEST(GroundWaveDeck, NortonAttenuationAlongSeaWater) {
  // A short vertical dipole just above sea water at 30 MHz, points on the
  // surface.  The field times the distance follows |F(w)| of Norton's
  // numerical distance w = -j pi R (eps - 1)/eps^2 (|w| = 1 near 950
  // wavelengths), the radial over the vertical field the wave tilt; beyond
  // 1e5 wavelengths only the space wave is given, with no radial field.
  const double lambda = 299.8 / 30.0;
  const std::vector<double> ranges = {300.0, 3e3, 3e4, 9e4};
  std::string rp;
  for (double R : ranges) rp += "RP 1 1 1 0 0 0 0 0 " + std::to_string(R * lambda) + "\n";
  rp += "RP 1 1 1 0 0 0 0 0 " + std::to_string(1.2e5 * lambda) + "\n";
  const DeckRun run = run_deck(
      "CM short vertical dipole over sea water\nCE\nGW 1 5 0 0 0.01 0 0 0.11 0.0002\nGE\n"
      "FR 0 1 0 0 30\nGN 0 0 0 0 80 5\nEX 0 1 3 0 1\n" + rp + "EN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  const C eps = surfref::ground_permittivity(80.0, 5.0, lambda);
  const C tilt = surfref::wave_tilt(eps);
  std::vector<double> eR;
  for (size_t k = 0; k < ranges.size(); ++k) {
    const auto t = near_table(run, static_cast<int>(k));
    ASSERT_EQ(t.size(), 1u);
    eR.push_back(t[0].mag[0] * ranges[k]);
    EXPECT_NEAR(t[0].mag[2] / t[0].mag[0], std::abs(tilt), 5e-3 * std::abs(tilt)) << ranges[k];
    // E(radial) = -W E(theta) on the surface (E(theta) = -E_z there).
    EXPECT_NEAR(phase_diff(t[0].phase[2] - t[0].phase[0], 180.0 + std::arg(tilt) * 180 / M_PI), 0.0,
                0.5)
        << ranges[k];
  }
  const double F0 = std::abs(surfref::norton_F(surfref::numerical_distance(eps, ranges[0])));
  for (size_t k = 1; k < ranges.size(); ++k) {
    const double Fk = std::abs(surfref::norton_F(surfref::numerical_distance(eps, ranges[k])));
    EXPECT_NEAR((eR[k] / eR[0]) / (Fk / F0), 1.0, 0.01) << ranges[k];
  }
  const auto far = near_table(run, static_cast<int>(ranges.size()));
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].mag[2], 0.0);
  EXPECT_GT(far[0].mag[0], 0.0);
}

TEST(GroundWaveDeck, GroundOfHighImpedanceGivesTheSpaceWave) {
  // EPR 3, SIG 0: |Zr| = 1/sqrt(3) > 0.5, no ground wave: the space wave of
  // the pattern with the Fresnel image, and no radial field.
  const DeckRun run = run_deck(DIPOLE +
                               "GN 0 0 0 0 3 0\nEX 0 1 6 0 1\nRP 1 1 1 0 50 0 0 0 100\n"
                               "RP 0 1 1 0 63.434948822922 0 0 0 111.80339887499\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  const auto t = near_table(run, 0);
  const auto p = patrep::pattern_lines(run.lines());
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(t[0].mag[2], 0.0);
  EXPECT_NEAR(t[0].mag[0] / p[0].em, 1.0, 1e-4);
  EXPECT_NEAR(phase_diff(t[0].phase[0], p[0].ep), 0.0, 0.02);
}

TEST(GroundWaveDeck, PointWithNoDirectionStopsTheRun) {
  // Horizontal distance 0 and height 0: the field's direction and the
  // space wave's 1/R are undefined; the run stops after the header.
  for (const std::string ground : {"GN 0 0 0 0 15 0.01\n", ""}) {
    const DeckRun run = run_deck(DIPOLE + ground + "EX 0 1 6 0 1\nRP 1 1 1 0 0 0 0 0 0\nEN\n");
    EXPECT_EQ(run.status, 1);
    const std::string msg =
        "RP MODE 1: NO FIELD AT HORIZONTAL DISTANCE 0 AND HEIGHT 0, THE POINT HAS NO DIRECTION";
    EXPECT_NE(run.report.find(msg), std::string::npos);
    EXPECT_NE(run.report.find("RADIATED FIELDS NEAR GROUND"), std::string::npos);
    EXPECT_EQ(run.err, failure_line(msg));
  }
}

}  // namespace
