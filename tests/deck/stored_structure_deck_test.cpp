// One physics, two routes: a structure solved whole, and the same structure
// split into a part filled, factored and saved by one run (WG) and new
// parts added to it by a second run (GF), must give the same input
// impedances, currents and radiation patterns.  The second route never
// refills or refactors the stored matrix, so any fault in the saved file,
// in the blocks of the added unknowns or in the join unknowns shows up as
// a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/report_tables.hpp"

namespace {

using rtab::cplx;

struct Split {
  const char* name;
  std::string stored;      // geometry cards of the stored part
  std::string added;       // geometry cards of the parts added after GF
  std::string ge;          // the GE card
  std::string ground;      // ground card of the stored run (and the whole run)
  std::string stored_ctl;  // control cards of the stored run before WG (loads)
  std::string control;     // control cards of the second run
  int build = 500;
};

std::string whole_deck(const Split& s) {
  return "CM whole structure\nCE\n" + s.stored + s.added + s.ge + s.ground + rtab::FREQ +
         s.stored_ctl + s.control + "EN\n";
}

std::string stored_deck(const Split& s) {
  return "CM stored part\nCE\n" + s.stored + s.ge + s.ground + rtab::FREQ + s.stored_ctl +
         "WG\nEN\n";
}

std::string added_deck(const Split& s) {
  return "CM parts added to the stored part\nCE\nGF\n" + s.added + s.ge + s.control + "EN\n";
}

// The two runs of the second route; the file of the first is handed to the
// second in its own scratch directory.
DeckRun second_route(const Split& s, DeckRun* writer = nullptr) {
  DeckRun w = run_deck(stored_deck(s), s.build);
  EXPECT_EQ(w.status, 0) << w.report;
  EXPECT_NE(w.report.find("NUMERICAL GREEN'S FUNCTION FILE ON TAPE 20"), std::string::npos)
      << w.report;
  const std::string file = read_file(w.dir + "/NGF2D.KAV");
  EXPECT_FALSE(file.empty());
  if (writer) *writer = w;
  return run_deck(added_deck(s), s.build, {{"NGF2D.KAV", file}});
}

// Both routes print the same tables to their last printed digit or so.
void expect_same_results(const DeckRun& whole, const DeckRun& split) {
  const auto zw = rtab::input_impedances(whole), zs = rtab::input_impedances(split);
  ASSERT_FALSE(zw.empty()) << whole.report;
  ASSERT_EQ(zw.size(), zs.size()) << split.report;
  for (std::size_t i = 0; i < zw.size(); ++i)
    EXPECT_LT(rtab::rel(zs[i], zw[i]), 2e-5) << "input impedance " << i << ": " << zs[i]
                                             << " against " << zw[i];

  const auto cw = rtab::current_tables(whole), cs = rtab::current_tables(split);
  ASSERT_FALSE(cw.empty());
  ASSERT_EQ(cw.size(), cs.size());
  for (std::size_t t = 0; t < cw.size(); ++t) {
    ASSERT_EQ(cw[t].size(), cs[t].size());
    double peak = 0;
    for (const auto& [seg, c] : cw[t]) peak = std::max(peak, std::abs(c));
    for (const auto& [seg, c] : cw[t]) {
      ASSERT_TRUE(cs[t].count(seg));
      // Printed with five significant digits (E12.4).
      EXPECT_LE(std::abs(cs[t].at(seg) - c), 2e-4 * std::abs(c) + 1e-5 * peak)
          << "current of segment " << seg << ": " << cs[t].at(seg) << " against " << c;
    }
  }

  const auto pw = patrep::pattern_lines(whole.lines()), ps = patrep::pattern_lines(split.lines());
  ASSERT_EQ(pw.size(), ps.size());
  double peak = 0;
  for (const auto& p : pw) peak = std::max({peak, p.em, p.fm});
  for (std::size_t i = 0; i < pw.size(); ++i) {
    EXPECT_EQ(pw[i].th, ps[i].th);
    EXPECT_EQ(pw[i].ph, ps[i].ph);
    if (pw[i].gt > -100) {
      EXPECT_NEAR(ps[i].gt, pw[i].gt, 0.011) << "gain at line " << i;
    }
    EXPECT_NEAR(ps[i].em, pw[i].em, 2e-5 * peak) << "E(theta) at line " << i;
    EXPECT_NEAR(ps[i].fm, pw[i].fm, 2e-5 * peak) << "E(phi) at line " << i;
  }
}

const std::string PATTERN = "RP 0 5 3 1000 0 0 30 45\n";
const std::string GROUND_PATTERN = "RP 0 4 3 1000 0 0 25 45\n";

const Split kSplits[] = {
    {"new wire near the stored part, not touching",
     "GW 1 11 0 0 -0.25 0 0 0.25 0.001\n", "GW 2 9 0.1 0 -0.2 0.1 0 0.2 0.001\n", "GE 0\n", "",
     "", "EX 0 1 6 0 1.0\n" + PATTERN},
    {"new wire joined to a stored wire, feeds on both and on the joined segment",
     "GW 1 6 0 0 -0.25 0 0 0.0 0.001\n",
     "GW 2 5 0 0 0.0 0 0 0.25 0.001\nGW 3 9 0.1 0 -0.2 0.1 0 0.2 0.001\n", "GE 0\n", "", "",
     "EX 0 1 3 0 1.0\nEX 0 2 2 0 1.0\nEX 0 1 6 0 0.5\n" + PATTERN},
    {"new wire at a junction of two stored wires",
     "GW 1 5 -0.2 0 0 0 0 0 0.001\nGW 2 5 0 0 0 0.2 0 0 0.001\n",
     "GW 3 5 0 0 0 0 0 0.2 0.001\n", "GE 0\n", "", "", "EX 0 3 1 0 1.0\n" + PATTERN},
    {"new monopole joined to a stored plate of patches",
     "SM 3 3 -0.3 -0.3 0 0.3 -0.3 0\nSC 0 0 0.3 0.3 0\n", "GW 1 6 0 0 0 0 0 0.24 0.001\n",
     "GE 0\n", "", "", "EX 0 1 1 0 1.0\n" + PATTERN},
    {"new patches near a stored wire",
     "GW 1 11 0 0 0.05 0 0 0.55 0.001\n",
     "SM 2 2 -0.2 -0.2 0 0.2 -0.2 0\nSC 0 0 0.2 0.2 0\n", "GE 0\n", "", "",
     "EX 0 1 6 0 1.0\n" + PATTERN},
    {"loads on the stored part and on the new part",
     "GW 1 6 0 0 -0.25 0 0 0.0 0.001\n",
     "GW 2 5 0 0 0.0 0 0 0.25 0.001\nGW 3 9 0.1 0 -0.2 0.1 0 0.2 0.001\n", "GE 0\n", "",
     "LD 4 1 2 6 50 20\nLD 5 1 0 0 3.5E7\n", "LD 4 2 1 3 30 -10\nEX 0 1 3 0 1.0\n" + PATTERN},
    {"stored part with plane symmetry, new wire joined to it",
     "GW 1 5 0 0 0 0 0 0.25 0.001\nGX 100 001\n", "GW 2 3 0 0 0.25 0 0 0.4 0.001\n",
     "GE 0\n", "", "", "EX 0 1 1 0 1.0\n" + PATTERN},
    {"stored part with rotational symmetry, new wire at its centre",
     "GW 1 4 0.02 0 0 0.25 0 0 0.001\nGR 0 4\n", "GW 5 4 0 0 0.3 0 0 0.02 0.001\n",
     "GE 0\n", "", "", "EX 0 5 4 0 1.0\n" + PATTERN},
    {"monopoles over a perfect ground", "GW 1 8 0 0 0 0 0 0.25 0.001\n",
     "GW 2 8 0.1 0 0 0.1 0 0.24 0.001\nGW 3 4 0 0 0.25 0.1 0 0.3 0.001\n", "GE 1\n",
     "GN 1\n", "", "EX 0 1 1 0 1.0\n" + GROUND_PATTERN},
    {"horizontal wires over a reflection-coefficient ground",
     "GW 1 9 -0.25 0 0.2 0.25 0 0.2 0.001\n", "GW 2 9 -0.24 0.1 0.2 0.24 0.1 0.2 0.001\n",
     "GE 0\n", "GN 0 0 0 0 10 0.01\n", "", "EX 0 1 5 0 1.0\n" + GROUND_PATTERN},
};

// Sizes that force each storage case in the 500 build (250,000 complex
// words, half of them held back by WG in the stored run).
const Split kStorageSplits[] = {
    {"stored matrix on the scratch files (case 3), added blocks in core (ICASX 1)",
     "GW 1 360 0 0 -3.6 0 0 3.6 0.0005\n",
     "GW 2 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGW 3 4 0 0 3.6 0 0 3.7 0.0005\n", "GE 0\n", "", "",
     "EX 0 1 180 0 1.0\nEX 0 2 5 0 1.0\n" + PATTERN},
    {"stored matrix on the scratch files, added blocks in core and on files (ICASX 2)",
     "GW 1 360 0 0 -3.6 0 0 3.6 0.0005\n",
     "GW 2 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGW 3 4 0 0 3.6 0 0 3.7 0.0005\n"
     "SM 10 8 0.3 -0.25 -0.2 0.3 0.25 -0.2\nSC 0 0 0.3 0.25 0.2\n",
     "GE 0\n", "", "", "EX 0 1 180 0 1.0\nEX 0 2 5 0 1.0\n" + PATTERN},
    {"added blocks on files, reduced matrix in core (ICASX 3), two row blocks of B",
     "GW 1 345 0 0 -3.45 0 0 3.45 0.0005\n",
     "GW 2 3 0 0 3.45 0 0 3.6 0.0005\nSM 4 37 0.3 -0.1 -0.925 0.3 0.1 -0.925\n"
     "SC 0 0 0.3 0.1 0.925\n",
     "GE 0\n", "", "", "EX 0 1 173 0 1.0\nEX 0 2 2 0 1.0\n" + PATTERN},
    {"added blocks on files, reduced matrix factored in blocks (ICASX 4)",
     "GW 1 200 0 0 -2 0 0 2 0.0005\n",
     "GW 2 3 0 0 2 0 0 2.15 0.0005\nSM 12 19 0.3 -0.3 -0.475 0.3 0.3 -0.475\n"
     "SC 0 0 0.3 0.3 0.475\n",
     "GE 0\n", "", "", "EX 0 1 100 0 1.0\nEX 0 2 2 0 1.0\n" + PATTERN},
    {"stored fins of patches in four rotated sections (case 4), wire joined to a patch",
     "SM 9 10 0.05 0 0 0.5 0 0\nSC 0 0 0.5 0 0.5\nGR 0 4\n",
     "GW 1 4 0.275 0 0.275 0.275 0.2 0.275 0.001\n", "GE 0\n", "", "",
     "EX 0 1 1 0 1.0\n" + PATTERN},
    {"stored fins of patches in two mirrored sections factored in blocks (case 5)",
     "SM 3 59 0.05 0 0 0.2 0 0\nSC 0 0 0.2 0 2.95\nGX 100 100\n",
     "GW 1 9 0 0.1 1.3 0 0.1 1.7 0.001\n", "GE 0\n", "", "", "EX 0 1 5 0 1.0\n" + PATTERN},
};

// The case each split must show in its second run's report.
const char* const kStorageShows[] = {
    "CORE STORAGE = 124920 COMPLEX NUMBERS,  CASE 3", "ICASX = 2", "ICASX = 3", "ICASX = 4",
    "CASE 4", "CASE 5"};

}  // namespace

namespace {

// Both routes of one split; the second run's report must show `shows`.
void check_split(const Split& s, const char* shows) {
  SCOPED_TRACE(s.name);
  const DeckRun whole = run_deck(whole_deck(s), s.build);
  ASSERT_EQ(whole.status, 0) << whole.report;
  const DeckRun split = second_route(s);
  ASSERT_EQ(split.status, 0) << split.report;
  EXPECT_NE(split.report.find(shows), std::string::npos) << split.report;
  expect_same_results(whole, split);
}

}  // namespace

TEST(StoredStructure, EachStorageCaseGivesTheWholeStructuresResults) {
  for (std::size_t k = 0; k < std::size(kStorageSplits); ++k)
    check_split(kStorageSplits[k], kStorageShows[k]);
}

TEST(StoredStructure, SplitIntoStoredAndAddedPartsGivesTheWholeStructuresResults) {
  for (const Split& s : kSplits) check_split(s, "NUMERICAL GREEN'S FUNCTION");
}
