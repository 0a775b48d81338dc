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
    {"plane-wave scatterer",
     "CM Wire lit by a plane wave from three directions\nCE\n"
     "GW 1 15 0 0 -0.24 0.05 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 1 3 1 0 30 0 0 30 0 0\nRP 0 2 2 1000 90 0 90 90\nEN\n",
     "THETA=  90.00 DEG"},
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
