// One deck through every build.  The four builds differ only in their
// array dimensions, so the reports must be identical record for record:
// the same arithmetic in the same order gives the same bits, and only the
// run-time and matrix-timing values (masked) may differ.  The consoles
// differ only in the MAXMAT value of the banner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

namespace {

const int kBuilds[] = {5000, 3000, 1500, 500};

struct NamedDeck {
  const char* name;
  std::string text;
  const char* must_show;  // a section the report must hold, so that a
                          // deck that stops early cannot pass unseen
};

const NamedDeck kDecks[] = {
    {"dipole with pattern",
     "CM Half-wave dipole with its radiation pattern\nCE\n"
     "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 6 0 1.0\n"
     "RP 0 7 3 1000 0 0 15 45\nEN\n",
     "RADIATION PATTERNS"},
    {"loaded monopole over perfect ground",
     "CM Loaded monopole and a parasite on a perfect ground\nCE\n"
     "GW 1 10 0 0 0 0 0 0.24 0.001\nGW 2 10 0.2 0 0 0.2 0 0.26 0.001\nGE 1\n"
     "GN 1\nFR 0 2 0 0 280 20\nLD 0 1 4 4 25 2.0E-8 1.0E-12\nLD 1 2 5 5 50 0 0\n"
     "LD 5 0 0 0 5.8E7\nEX 0 1 1 0 1.0\nRP 0 4 4 1001 0 0 30 90\nEN\n",
     "STRUCTURE LOSS"},
    {"monopole on a plate of patches",
     "CM Monopole on a plate of surface patches\nCE\n"
     "SM 3 3 -0.3 -0.3 0 0.3 -0.3 0\nSC 0 0 0.3 0.3 0\nGW 1 6 0 0 0 0 0 0.24 0.001\n"
     "GE 0\nFR 0 1 0 0 299.8\nEX 0 1 1 0 1.0\nRP 0 3 2 1000 0 0 60 90\nEN\n",
     "SURFACE PATCH CURRENTS"},
    {"dipole over a Sommerfeld ground",
     "CM Dipole over a Sommerfeld ground: currents, near fields and pattern\nCE\n"
     "GW 1 11 -0.25 0 0.15 0.25 0 0.15 0.001\nGW 2 5 0.6 0.5 0.05 0.6 0.5 0.3 0.001\nGE 0\n"
     "FR 0 1 0 0 299.8\nGN 2 0 0 0 13 0.005\nEX 0 1 6 0 1.0\nXQ\n"
     "NE 0 2 1 2 0.1 0.2 0.05 0.3 0 0.2\nNH 0 2 1 2 0.1 0.2 0.05 0.3 0 0.2\n"
     "RP 0 4 2 1000 0 0 30 90\nEN\n",
     "NEAR MAGNETIC FIELDS"},
    {"plane-wave scatterer",
     "CM Wire lit by a plane wave from three directions\nCE\n"
     "GW 1 15 0 0 -0.24 0.05 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 1 3 1 0 30 0 0 30 0 0\nRP 0 2 2 1000 90 0 90 90\nEN\n",
     "THETA=  90.00 DEG"},
    {"fields near a finite ground",
     "CM Tilted dipole: ground wave near a lossy ground\nCE\n"
     "GW 1 11 0 0 0.25 0.2 0.1 0.7 0.001\nGE\nFR 0 1 0 0 299.8\nGN 0 0 0 0 15 0.01\n"
     "EX 0 1 6 0 1\nRP 1 3 3 0 0 0 2 60 30\nEN\n",
     "RADIATED FIELDS NEAR GROUND"},
};

// Run the deck in every build and compare each report and console with
// the first build's.
void expect_same_in_every_build(const std::string& deck, const std::string& must_show) {
  ReportTolerance across = ReportTolerance::exact();
  across.different_builds = true;
  DeckRun first;
  for (int build : kBuilds) {
    SCOPED_TRACE("kav2d-" + std::to_string(build));
    DeckRun run = run_deck(deck, build);
    ASSERT_EQ(run.status, 0) << run.report;
    ASSERT_NE(run.report.find("RUN TIME ="), std::string::npos) << run.report;
    ASSERT_NE(run.report.find(must_show), std::string::npos) << run.report;
    if (build == kBuilds[0]) {
      first = run;
      continue;
    }
    const auto d = compare_reports(first.report, run.report, ReportTolerance::exact());
    EXPECT_TRUE(d.same) << d.message();
    const auto c = compare_reports(first.console, run.console, across);
    EXPECT_TRUE(c.same) << c.message();
  }
}

}  // namespace

TEST(CrossBuild, EveryBuildWritesTheSameReport) {
  for (const NamedDeck& d : kDecks) {
    SCOPED_TRACE(d.name);
    expect_same_in_every_build(d.text, d.must_show);
  }
}

// 496 unknowns fill the smallest build almost to its MAXMAT of 500; the
// largest build holds them with room to spare.  Both solve in core and
// must agree.
TEST(CrossBuild, StructureNearTheSmallestBuildsLimit) {
  std::string deck = "CM Four parallel wires of 124 segments\nCE\n";
  const char* wires[] = {"GW 1 124 0 0 -1.2 0 0 1.2 0.002", "GW 2 124 0.3 0 -1.2 0.3 0 1.2 0.002",
                         "GW 3 124 0 0.3 -1.2 0 0.3 1.2 0.002",
                         "GW 4 124 0.3 0.3 -1.2 0.3 0.3 1.2 0.002"};
  for (const char* w : wires) deck += std::string(w) + "\n";
  deck += "GE 0\nFR 0 1 0 0 299.8\nEX 0 1 62 0 1.0\nEX 0 4 30 0 0.5 0.5\nXQ\nEN\n";
  const DeckRun small = run_deck(deck, 500), large = run_deck(deck, 5000);
  ASSERT_EQ(small.status, 0) << small.report;
  ASSERT_EQ(large.status, 0) << large.report;
  ASSERT_NE(small.report.find("TOTAL SEGMENTS USED=  496"), std::string::npos);
  ASSERT_NE(small.report.find("CURRENTS AND LOCATION"), std::string::npos);
  const auto d = compare_reports(large.report, small.report, ReportTolerance::exact());
  EXPECT_TRUE(d.same) << d.message();
}

// Symmetric and explicit builds of one structure.  The symmetric build
// solves the cell's modes, the explicit one the whole matrix, so the
// arithmetic differs and values agree to rounding: 1e-6 relative, or one
// unit of the last printed digit.  What the wire-only symmetry tests leave
// out is checked here: patches reflected with the wires, a rotated
// structure over a perfect ground, and every table from the frequency
// header on (input parameters, currents, charges, patch currents, power
// budget, pattern).
namespace {

// The report from the frequency header on; the structure listings differ
// by construction (the symmetric deck lists its GX or GR card).
std::string from_frequency(const std::string& report) {
  const std::size_t at = report.find("- - - - - - FREQUENCY - - - - - -");
  if (at == std::string::npos) return {};
  return report.substr(report.rfind('\n', at) + 1);
}

// A reflected patch keeps its reflected tangent vectors, which no SP card
// of the explicit deck reproduces: the components along them may change
// sign (a phase of 180 degrees).  Their magnitudes and the Cartesian
// components are compared; the two tangent phases of each patch row
// "(1X,3F7.3,2(1P,E11.4,0P,F8.2),...)" are masked.
std::string mask_tangent_phases(const std::string& report) {
  std::string out;
  bool in_patches = false;
  for (std::string rec : report_records(report)) {
    if (rec.find("SURFACE PATCH CURRENTS") != std::string::npos) in_patches = true;
    if (rec.find("POWER BUDGET") != std::string::npos) in_patches = false;
    if (in_patches && rec.size() > 60 && rec.compare(0, 1, " ") == 0 && rec[29] == 'E') {
      rec.replace(33, 8, 8, '#');
      rec.replace(52, 8, 8, '#');
    }
    out += rec + "\n";
  }
  return out;
}

void expect_symmetric_matches_explicit(const std::string& sym_deck, const std::string& flat_deck,
                                       const std::string& must_show) {
  const DeckRun sym = run_deck(sym_deck, 500), flat = run_deck(flat_deck, 500);
  ASSERT_EQ(sym.status, 0) << sym.report;
  ASSERT_EQ(flat.status, 0) << flat.report;
  // "STRUCTURE HAS 2 PLANES OF SYMMETRY", "... 4 FOLD ROTATIONAL SYMMETRY"
  ASSERT_NE(sym.report.find(" STRUCTURE HAS"), std::string::npos) << sym.report;
  ASSERT_NE(flat.report.find("SYMMETRY FLAG=  0"), std::string::npos) << flat.report;
  ASSERT_NE(flat.report.find(must_show), std::string::npos) << flat.report;
  ReportTolerance tol;
  tol.rel_tol = 1e-6;
  tol.last_digits = 1;
  const auto d = compare_reports(mask_tangent_phases(from_frequency(flat.report)),
                                 mask_tangent_phases(from_frequency(sym.report)), tol);
  EXPECT_TRUE(d.same) << d.message();
}

// Control cards: one-metre wavelength, a source on the first cell only
// (every symmetric mode is excited), a pattern clear of the horizon where
// the ground cancels the horizontal field down to rounding noise.
const char* kSymTail = "FR 0 1 0 0 299.8\nEX 0 1 3 0 1.0\nRP 0 3 3 1000 20 0 20 45\nEN\n";

}  // namespace

TEST(CrossBuild, ReflectedWiresAndPatchesGiveTheExplicitReport) {
  const std::string cell =
      "GW 1 5 0.3 0.2 -0.2 0.35 0.25 0.2 0.002\nSP 0 0 0.25 0.1 0.3 90 0 0.01\n";
  const std::string sym = "CM cell\nCE\n" + cell + "GX 1 110\nGE 0\n" + kSymTail;
  // copies in the order of the reflections, y plane first, tags counted on
  const std::string flat =
      "CM cell\nCE\n" + cell +
      "GW 2 5 0.3 -0.2 -0.2 0.35 -0.25 0.2 0.002\nSP 0 0 0.25 -0.1 0.3 90 0 0.01\n"
      "GW 3 5 -0.3 0.2 -0.2 -0.35 0.25 0.2 0.002\nSP 0 0 -0.25 0.1 0.3 90 0 0.01\n"
      "GW 4 5 -0.3 -0.2 -0.2 -0.35 -0.25 0.2 0.002\nSP 0 0 -0.25 -0.1 0.3 90 0 0.01\n"
      "GE 0\n" +
      kSymTail;
  expect_symmetric_matches_explicit(sym, flat, "SURFACE PATCH CURRENTS");
}

TEST(CrossBuild, RotatedStructureOverPerfectGroundGivesTheExplicitReport) {
  // a slanted wire rising from 0.05 m above the ground, turned four times
  // about the z axis; the explicit copies are the quarter turns
  const std::string sym = "CM cell\nCE\nGW 1 4 0.3 0 0.05 0.32 0.08 0.3 0.002\nGR 1 4\nGE 1\nGN 1\n";
  const std::string flat =
      "CM cell\nCE\n"
      "GW 1 4 0.3 0 0.05 0.32 0.08 0.3 0.002\n"
      "GW 2 4 0 0.3 0.05 -0.08 0.32 0.3 0.002\n"
      "GW 3 4 -0.3 0 0.05 -0.32 -0.08 0.3 0.002\n"
      "GW 4 4 0 -0.3 0.05 0.08 -0.32 0.3 0.002\n"
      "GE 1\nGN 1\n";
  expect_symmetric_matches_explicit(sym + kSymTail, flat + kSymTail, "PERFECT GROUND");
}
