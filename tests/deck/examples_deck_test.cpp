// Every bundled example deck runs to its end, and the numbers its comment
// cards promise are there, each checked against the physics the comment
// names rather than against a copy of the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

using namespace rtab;

namespace {

DeckRun run_example(const std::string& name) {
  const std::string text = read_file(std::string(KAV2D_SOURCE_DIR) + "/examples/" + name + ".deck");
  EXPECT_FALSE(text.empty()) << name;
  return run_deck(text);
}

// The record after the column header of the first table titled `title`,
// offset `k` rows down.
std::string table_row(const std::vector<std::string>& l, const std::string& title, int k) {
  int i = find_from(l, title);
  if (i < 0) return "";
  i = find_from(l, "NO.", i);
  return i < 0 || i + 1 + k >= static_cast<int>(l.size()) ? "" : l[i + 1 + k];
}

}  // namespace

// Every example runs to its run time, prints the sections it is about, and
// no pattern or near-field value overflows its field.
TEST(ExamplesDeck, EveryExampleRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {"dipole", {"CURRENTS AND LOCATION", "POWER BUDGET"}},
      {"monopole", {"CURRENTS AND LOCATION"}},
      {"loaded", {"LOADING", "POWER BUDGET"}},
      {"transmission_line", {"NETWORK DATA"}},
      {"patch", {"SURFACE PATCH CURRENTS", "AVERAGE POWER GAIN"}},
      {"scatterer", {"RADIATION PATTERNS"}},
      {"coupling_three_dipoles", {"ISOLATION DATA"}},
      {"near_field_dipole", {"NEAR ELECTRIC FIELDS", "NEAR MAGNETIC FIELDS"}},
      {"pattern_crossed_dipoles", {"RANGE=", "LEFT  "}},
      {"pattern_dipole_sphere", {"RADIATION PATTERNS", "AVERAGE POWER GAIN", "NORMALIZED GAIN"}},
      {"pattern_ground_options", {"FAR FIELD GROUND PARAMETERS", "RADIAL WIRE GROUND SCREEN",
                                  "LINEAR CLIFF", "CIRCLE CLIFF"}},
      {"stored_structure", {"NUMERICAL GREEN'S FUNCTION FILE ON TAPE 20",
                            "** NUMERICAL GREEN'S FUNCTION", "N.G.F. - NUMBER OF NEW UNKNOWNS IS  14",
                            "RADIATION PATTERNS"}},
      {"sommerfeld_monopole", {"FINITE GROUND.  SOMMERFELD SOLUTION", "RADIATION PATTERNS"}},
  };
  for (const Case& c : cases) {
    const DeckRun run = run_example(c.name);
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.report;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_NE(run.report.find("RUN TIME ="), std::string::npos) << c.name;
    for (const auto& s : c.sections)
      EXPECT_NE(run.report.find(s), std::string::npos) << c.name << ": " << s;
    for (const auto& l : run.lines()) {
      patrep::PatLine p;
      patrep::NearLine n;
      if (patrep::parse_pattern_line(l, p) || patrep::parse_near_line(l, n)) {
        EXPECT_EQ(l.find('*'), std::string::npos) << c.name << ": " << l;
      }
    }
  }
}

// The dipole is near resonance with a radiation resistance near 73 ohm and
// radiates all it takes in; the monopole on its ground is half of it.
TEST(ExamplesDeck, DipoleAndMonopoleByImageTheory) {
  const DeckRun d = run_example("dipole");
  const DeckRun m = run_example("monopole");
  const auto zd = input_impedances(d), zm = input_impedances(m);
  ASSERT_EQ(zd.size(), 1u);
  ASSERT_EQ(zm.size(), 1u);
  EXPECT_GT(zd[0].real(), 65);
  EXPECT_LT(zd[0].real(), 80);
  EXPECT_LT(std::abs(zd[0].imag()), 25);
  EXPECT_EQ(budget(d, "RADIATED POWER"), budget(d, "INPUT POWER"));
  EXPECT_NE(d.report.find("EFFICIENCY    = 100.00 PERCENT"), std::string::npos);
  EXPECT_LT(rel(zm[0], zd[0] / 2.0), 0.03) << zm[0] << " " << zd[0];
}

// The loss of the loaded dipole is that of its loads and of the copper's
// skin resistance, segment by segment.
TEST(ExamplesDeck, LoadedDipoleLossIsItsResistances) {
  const DeckRun run = run_example("loaded");
  ASSERT_EQ(run.status, 0);
  const auto tables = current_tables(run);
  ASSERT_EQ(tables.size(), 1u);
  const double f = 150e6, mu0 = 4e-7 * kPi, sigma = 5.8e7, a = 0.001;
  const double per_metre = std::sqrt(kPi * f * mu0 / sigma) / (2 * kPi * a);
  EXPECT_NEAR(per_metre, 0.51, 0.005);
  const double dl = 1.0 / 21;
  double loss = 0;
  for (const auto& [seg, i] : tables[0])
    loss += 0.5 * std::norm(i) * (per_metre * dl + (seg == 6 || seg == 16 ? 10.0 : 0.0));
  EXPECT_NEAR(budget(run, "STRUCTURE LOSS"), loss, 0.01 * loss);
  const double eff = budget(run, "EFFICIENCY");
  EXPECT_NEAR(eff, 100 * (1 - loss / budget(run, "INPUT POWER")), 0.1);
  EXPECT_NEAR(eff, 85, 1);
}

// A lossless quarter-wave line: the current it drives is V / Z0, 90 degrees
// behind, and the input power is shared by the two connection points.
TEST(ExamplesDeck, QuarterWaveLineDrivesVOverZ0) {
  const DeckRun run = run_example("transmission_line");
  ASSERT_EQ(run.status, 0);
  const auto l = run.lines();
  const std::string title = "STRUCTURE EXCITATION DATA AT NETWORK CONNECTION POINTS";
  const std::string far = table_row(l, title, 0), near = table_row(l, title, 1);
  ASSERT_GE(far.size(), 120u) << run.report;
  ASSERT_GE(near.size(), 120u) << run.report;
  EXPECT_EQ(far.substr(0, 12), "     2    17");
  EXPECT_EQ(near.substr(0, 12), "     1     6");
  auto col = [](const std::string& s, int k) { return patrep::num(s, 13 + 12 * k, 12); };
  const cplx i2(col(far, 2), col(far, 3));
  EXPECT_LT(std::abs(i2 - cplx(0, -1.0 / 50)), 1e-6) << i2;
  EXPECT_LT(std::abs(budget(run, "NETWORK LOSS")), 1e-12);
  const double pin = budget(run, "INPUT POWER");
  EXPECT_NEAR(col(far, 8) + col(near, 8), pin, 1e-4 * pin);
}

// All the input power of the monopole on the box leaves as radiation; the
// wire's current falls towards its open end.
TEST(ExamplesDeck, PatchBoxRadiatesItsInputPower) {
  const DeckRun run = run_example("patch");
  ASSERT_EQ(run.status, 0);
  const auto avg = patrep::average_gains(run.lines());
  ASSERT_EQ(avg.size(), 1u);
  EXPECT_NEAR(avg[0], 1.0, 0.02);
  EXPECT_TRUE(patrep::pattern_lines(run.lines()).empty());  // average only
  const auto c = current_tables(run);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].size(), 6u);
  for (int s = 2; s <= 6; ++s) EXPECT_LT(std::abs(c[0].at(s)), std::abs(c[0].at(s - 1)));
}

// The broadside cross section of a resonant thin wire, the same all round
// it, mirrored about its middle plane and nothing along its axis.
TEST(ExamplesDeck, ScattererBistaticPattern) {
  const DeckRun run = run_example("scatterer");
  ASSERT_EQ(run.status, 0);
  const auto p = patrep::pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 19u + 13u);
  const double broadside = p[9].gt;
  EXPECT_EQ(p[9].th, 90);
  EXPECT_NEAR(broadside, 10 * std::log10(0.86), 0.6);
  for (int k = 0; k < 19; ++k) {
    EXPECT_EQ(p[k].gt, p[18 - k].gt) << p[k].th;
    EXPECT_LE(p[k].gt, broadside);
  }
  EXPECT_EQ(p[0].gt, -999.99);
  EXPECT_EQ(p[18].gt, -999.99);
  for (int k = 19; k < 32; ++k) EXPECT_EQ(p[k].gt, broadside) << p[k].ph;
}

// Couplings of a passive pair stay below 0 dB and weaken with spacing.
TEST(ExamplesDeck, CouplingWeakensWithSpacing) {
  const DeckRun run = run_example("coupling_three_dipoles");
  ASSERT_EQ(run.status, 0);
  const auto l = run.lines();
  std::vector<double> db;
  for (int k = 0; k < 3; ++k) {
    const auto v = numbers(table_row(l, "ISOLATION DATA", k));
    ASSERT_GE(v.size(), 7u) << table_row(l, "ISOLATION DATA", k);
    db.push_back(v[6]);
  }
  EXPECT_LT(db[0], 0);
  EXPECT_GT(db[0], db[1]);  // 0.3 m against 0.5 m
  EXPECT_GT(db[1], db[2]);  // 0.5 m against 0.58 m
}

// The magnetic field of a dipole along z circles the axis: no z part, the
// same at every phi, 0 on the axis, and the half-wave pattern factor in
// theta two wavelengths out.  In the plane y = 0 E has no y part.
TEST(ExamplesDeck, NearFieldsOfTheDipoleFollowItsSymmetry) {
  const DeckRun run = run_example("near_field_dipole");
  ASSERT_EQ(run.status, 0);
  const auto n = patrep::near_lines(run.lines());
  ASSERT_EQ(n.size(), 10u + 15u);
  for (int k = 0; k < 10; ++k) EXPECT_LT(n[k].mag[1], 1e-9 * n[k].mag[2]) << k;
  auto mag = [](const patrep::NearLine& p) {
    return std::hypot(p.mag[0], p.mag[1], p.mag[2]);
  };
  for (int k = 10; k < 25; ++k) EXPECT_EQ(n[k].mag[2], 0.0) << k;
  for (int k = 10; k < 15; ++k) EXPECT_EQ(mag(n[k]), 0.0);
  const double h90 = mag(n[20]);
  for (int k = 15; k < 20; ++k) EXPECT_NEAR(mag(n[k]), mag(n[15]), 1e-3 * mag(n[15]));
  for (int k = 20; k < 25; ++k) EXPECT_NEAR(mag(n[k]), h90, 1e-3 * h90);
  const double c = std::cos(kPi / 4);
  EXPECT_NEAR(mag(n[15]) / h90, std::cos(kPi / 2 * c) / std::sin(kPi / 4), 0.02);
}

// Crossed dipoles in quadrature: circular overhead with one dipole's gain;
// the range factor of 1 km.
TEST(ExamplesDeck, CrossedDipolesAreCircularOverhead) {
  const DeckRun run = run_example("pattern_crossed_dipoles");
  ASSERT_EQ(run.status, 0);
  const auto p = patrep::pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 19u);
  EXPECT_EQ(p[0].th, 0);
  EXPECT_EQ(p[0].ar, 1.0);
  EXPECT_NEAR(p[0].gt, 2.15, 0.1);
  EXPECT_NE(run.report.find("EXP(-JKR)/R= 1.00000E-03"), std::string::npos);
}

// A lossless dipole's pattern integrates to an average gain of 1; its
// broadside gain is a half-wave dipole's 2.15 dBi.
TEST(ExamplesDeck, DipoleSphereAveragesToOne) {
  const DeckRun run = run_example("pattern_dipole_sphere");
  ASSERT_EQ(run.status, 0);
  const auto avg = patrep::average_gains(run.lines());
  ASSERT_EQ(avg.size(), 1u);
  EXPECT_NEAR(avg[0], 1.0, 0.005);
  double top = -1000;
  for (const auto& q : patrep::pattern_lines(run.lines())) top = std::max(top, q.gt);
  EXPECT_NEAR(top, 2.15, 0.1);
}

// Over every ground option the horizon is a null; the radial screen raises
// the gain overhead above the bare ground's.
TEST(ExamplesDeck, GroundOptionsNullAtTheHorizon) {
  const DeckRun run = run_example("pattern_ground_options");
  ASSERT_EQ(run.status, 0);
  const auto p = patrep::pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 6u * 38u + 2u * 91u);
  int horizon = 0;
  for (const auto& q : p)
    if (q.th == 90) {
      EXPECT_LT(q.gt, -100) << q.ph;
      ++horizon;
    }
  EXPECT_EQ(horizon, 6 * 2 + 2);
  const double bare = p[0].gt, screened = p[38].gt;
  EXPECT_EQ(p[0].th, 0);
  EXPECT_EQ(p[38].th, 0);
  EXPECT_GT(screened, bare + 1);
}

// The monopole over sea water by Sommerfeld integrals comes within 6 % of
// its perfect-ground impedance; over the average ground the resistance is
// larger (ground loss) and the pattern over the lossy ground is zero at
// the horizon, with its maximum well above it.
TEST(ExamplesDeck, SommerfeldMonopoleOverSeaWaterAndAverageGround) {
  const DeckRun run = run_example("sommerfeld_monopole");
  ASSERT_EQ(run.status, 0) << run.report;
  const auto z = input_impedances(run);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_LT(rel(z[1], z[0]), 0.06) << z[1] << " vs " << z[0];
  EXPECT_GT(z[2].real(), 1.5 * z[1].real());
  const auto p = patrep::pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p.back().th, 90.0);
  EXPECT_LE(p.back().gt, -999.0);
  double best = -1e9, at = 0;
  for (const auto& q : p)
    if (q.gt > best) best = q.gt, at = q.th;
  EXPECT_GE(at, 50.0);
  EXPECT_LE(at, 70.0);
}

// The decks the README's commands name exist, and every example it points
// to runs above.
TEST(ExamplesDeck, ReadmeNamesDecksThatExist) {
  const std::string readme = read_file(std::string(KAV2D_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  int named = 0;
  for (std::size_t at = readme.find("printf '"); at != std::string::npos;
       at = readme.find("printf '", at + 1)) {
    const std::size_t from = at + 8, to = readme.find("\\n", from);
    ASSERT_NE(to, std::string::npos);
    const std::string deck = readme.substr(from, to - from);
    EXPECT_EQ(deck.substr(deck.size() - 5), ".deck") << deck;
    EXPECT_FALSE(read_file(std::string(KAV2D_SOURCE_DIR) + "/examples/" + deck).empty()) << deck;
    ++named;
  }
  EXPECT_GE(named, 2);
}
