// One physics, two routes (tests/two_routes.hpp) for splits that cover the
// kinds of added parts and joins, the loads, the symmetry and the grounds;
// the storage cases are in tests/slow/.
#include <gtest/gtest.h>

#include <string>

#include "tests/two_routes.hpp"

namespace {

using namespace two_routes;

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
    {"stored wires and patches in four rotated sections, new wires near and joined",
     "GW 1 4 0.3 0 0 0.3 0 0.2 0.001\nSM 2 2 0.05 0.05 0 0.25 0.05 0\nSC 0 0 0.25 0.25 0\n"
     "GR 0 4\n",
     "GW 5 5 0 0 0.05 0 0 0.3 0.001\nGW 6 2 0.3 0 0.2 0.3 0 0.3 0.001\n", "GE 0\n", "", "",
     "EX 0 5 3 0 1.0\nEX 0 1 2 0 0.5\n" + PATTERN},
    {"monopoles over a perfect ground", "GW 1 8 0 0 0 0 0 0.25 0.001\n",
     "GW 2 8 0.1 0 0 0.1 0 0.24 0.001\nGW 3 4 0 0 0.25 0.1 0 0.3 0.001\n", "GE 1\n",
     "GN 1\n", "", "EX 0 1 1 0 1.0\n" + GROUND_PATTERN},
    {"horizontal wires over a reflection-coefficient ground",
     "GW 1 9 -0.25 0 0.2 0.25 0 0.2 0.001\n", "GW 2 9 -0.24 0.1 0.2 0.24 0.1 0.2 0.001\n",
     "GE 0\n", "GN 0 0 0 0 10 0.01\n", "", "EX 0 1 5 0 1.0\n" + GROUND_PATTERN},
    {"nothing added (NEQ2 = 0): the stored factors solve as stored",
     "GW 1 8 0 0 0 0 0 0.25 0.001\nGW 2 8 0.1 0 0 0.1 0 0.24 0.001\n", "", "GE 1\n",
     "GN 1\n", "LD 4 2 1 1 30 10\n", "EX 0 1 1 0 1.0\nEX 0 2 4 0 0.5\n" + GROUND_PATTERN},
    {"new part reflected and scaled after GF, the stored part left alone",
     "GW 1 11 0 0 -0.25 0 0 0.25 0.001\n",
     "GW 2 9 0.4 0 -0.4 0.4 0 0.4 0.002\nGS 0 0 0.5\nGX 3 100\n", "GE 0\n", "", "",
     "EX 0 1 6 0 1.0\n" + PATTERN, 500,
     "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGW 2 9 0.2 0 -0.2 0.2 0 0.2 0.001\n"
     "GW 5 9 -0.2 0 -0.2 -0.2 0 0.2 0.001\n"},
    {"transmission line and network between stored and new segments",
     "GW 1 11 0 0 -0.25 0 0 0.25 0.001\n",
     "GW 2 11 0.3 0 -0.25 0.3 0 0.25 0.001\nGW 3 3 0 0 0.25 0 0 0.35 0.001\n", "GE 0\n", "",
     "", "TL 1 6 2 6 75 0.2 0 0 0 0\nNT 1 3 2 3 0 -0.01 0 0 0 0.01\nEX 0 1 6 0 1.0\n" + PATTERN},
    {"horizontal wires over a Sommerfeld ground, new wire joined",
     "GW 1 9 -0.25 0 0.1 0.25 0 0.1 0.001\n",
     "GW 2 9 -0.24 0.1 0.1 0.24 0.1 0.1 0.001\nGW 3 3 0.25 0 0.1 0.25 0 0.25 0.001\n",
     "GE 0\n", "GN 2 0 0 0 10 0.01\n", "", "EX 0 1 5 0 1.0\n" + GROUND_PATTERN},
};

}  // namespace

TEST(StoredStructure, SplitIntoStoredAndAddedPartsGivesTheWholeStructuresResults) {
  for (const Split& s : kSplits) check_split(s, "NUMERICAL GREEN'S FUNCTION");
}

// With nothing added the stored factors are used as they were written:
// everything the run prints from the excitation on is the writing run's,
// digit for digit.
TEST(StoredStructure, NothingAddedSolvesExactlyAsTheWritingRun) {
  const std::string control = "EX 0 1 1 0 1.0\nEX 0 2 4 0 0.5\n" + GROUND_PATTERN;
  const std::string stored = "CM stored\nCE\nGW 1 8 0 0 0 0 0 0.25 0.001\n"
                             "GW 2 8 0.1 0 0 0.1 0 0.24 0.001\nGE 1\nGN 1\n" +
                             rtab::FREQ + "LD 4 2 1 1 30 10\nWG\n" + control + "EN\n";
  const DeckRun w = run_deck(stored);
  ASSERT_EQ(w.status, 0) << w.report;
  const DeckRun g = run_deck("CM nothing added\nCE\nGF\nGE 1\n" + control + "EN\n", 500,
                             {{"NGF2D.KAV", read_file(w.dir + "/NGF2D.KAV")}});
  ASSERT_EQ(g.status, 0) << g.report;
  expect_same_from(w, g, "- - - ANTENNA INPUT PARAMETERS");
  discard(w);
  discard(g);
}

// Every report that follows a solution, for a split of wires: the currents
// of each incidence angle of a plane wave, near electric and magnetic
// fields, patterns, and the isolation table of four coupling passes on
// stored, joined and new segments (reciprocity between stored and new parts
// goes through B and C).  Both routes print the same from the first
// solution on, to a unit or two of the last printed digit.  The second run
// has no FR card: a default PT card in its place keeps the card numbers.
TEST(StoredStructure, PlaneWaveNearFieldsPatternsAndCouplingFollowTheWholeStructure) {
  const std::string near = "NE 0 2 2 2 0.3 0.1 -0.2 0.1 0.1 0.2\nNH 0 2 2 2 0.3 0.1 -0.2 0.1 0.1 0.2\n";
  const struct {
    std::string control, first;
  } cases[] = {
      {"EX 1 3 2 0 30 0 20 20 45\n" + near + "RP 0 5 4 1001 10 0 30 45\n", "- - - EXCITATION - - -"},
      {"CP 1 6 2 5\nCP 1 11 3 2\nEX 0 1 6 0 1.0\nXQ\nEX 0 2 5 0 1.0\nXQ\nEX 0 1 11 0 1.0\nXQ\n"
       "EX 0 3 2 0 1.0\n" + near + PATTERN,
       "- - - ANTENNA INPUT PARAMETERS"},
  };
  for (const auto& c : cases) {
    const Split s{"stored wire, a new wire beside it and one joined to its top",
                  "GW 1 11 0 0 -0.25 0 0 0.25 0.001\n",
                  "GW 2 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGW 3 3 0 0 0.25 0 0 0.35 0.001\n", "GE 0\n",
                  "", "", c.control};
    SCOPED_TRACE(c.first);
    const DeckRun whole = run_deck(whole_deck(s));
    ASSERT_EQ(whole.status, 0) << whole.report;
    const DeckRun w = run_deck(stored_deck(s));
    ASSERT_EQ(w.status, 0) << w.report;
    std::string added = added_deck(s);
    added.replace(added.find("GE 0\n"), 5, "GE 0\nPT -2 0 0 0\n");
    const DeckRun g = run_deck(added, 500, {{"NGF2D.KAV", read_file(w.dir + "/NGF2D.KAV")}});
    ASSERT_EQ(g.status, 0) << g.report;
    if (c.control.rfind("CP", 0) == 0) {
      EXPECT_NE(g.report.find("ISOLATION DATA"), std::string::npos) << g.report;
    }
    auto tail = [&](const std::string& r) {
      const auto from = r.find(c.first);
      EXPECT_NE(from, std::string::npos);
      return from == std::string::npos ? std::string() : r.substr(from);
    };
    ReportTolerance tol;
    tol.last_digits = 2;
    const auto d = compare_reports(tail(whole.report), tail(g.report), tol);
    EXPECT_TRUE(d.same) << d.message();
    for (const DeckRun* r : {&whole, &w, &g}) discard(*r);
  }
}
