// Second reading of the geometry section through the real executable.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

// A PL card asking for currents (kind 1) in one structure is still in force
// while the next structure's geometry is read after NX: that structure's GE
// card, although it asks for nothing, writes its geometry records, one per
// segment, after nothing of the first structure (whose GE came before the
// PL card).  Segment centres of a 1 m wire in three segments: z = 1/6, 1/2,
// 5/6; each record is centre, length, ALPHA, BETA, radius, I-, I, I+.
TEST(ReviewGeometryDeck, PlotRequestOfThePreviousStructureWritesGeometry) {
  const DeckRun r = run_deck(
      "CM one\nCE\nGW 1 2 0 0 0 0 0 1 0.01\nGE\nPL 1 0 0 0\nNX\n"
      "CM two\nCE\nGW 1 3 0 0 0 0 0 1 0.01\nGE 0 0\nEN\n");
  ASSERT_EQ(r.status, 0) << r.report;
  std::istringstream in(read_file(r.dir + "/PLTDAT.KAV"));
  std::vector<std::vector<double>> recs;
  std::string rec;
  while (std::getline(in, rec)) {
    std::istringstream f(rec);
    std::vector<double> v;
    double x;
    while (f >> x) v.push_back(x);
    recs.push_back(v);
  }
  ASSERT_EQ(recs.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(recs[k].size(), 10u);
    EXPECT_NEAR(recs[k][2], (2 * k + 1) / 6.0, 1e-8);
    EXPECT_NEAR(recs[k][3], 1 / 3.0, 1e-8);
    EXPECT_EQ(recs[k][4], 90.0);
    EXPECT_EQ(recs[k][7], k);                   // I-
    EXPECT_EQ(recs[k][8], k + 1);               // I
    EXPECT_EQ(recs[k][9], k == 2 ? 0 : k + 2);  // I+
  }
}

// A plot file that cannot be created stops the run with a message, whether
// the PL card or the geometry records of a GE card asked for it first.
TEST(ReviewGeometryDeck, PlotFileThatCannotBeOpenedStops) {
  const std::string wire = "CM plot\nCE\nGW 1 5 0 0 0 0 0 1 0.001\n";
  const std::vector<std::pair<std::string, std::string>> blocked = {{"PLTDAT.KAV/", ""}};
  struct Case {
    const char* name;
    std::string deck;
  };
  for (const Case& c : {Case{"PL card", wire + "GE\nPL 1\nEN\n"},
                        Case{"GE records", wire + "GE 0 1\nEN\n"}}) {
    const DeckRun r = run_deck(c.deck, 500, blocked);
    EXPECT_EQ(r.status, 1) << c.name;
    ASSERT_FALSE(r.lines().empty()) << c.name;
    EXPECT_EQ(r.lines().back(), " ERROR OPENING THE PLOT FILE PLTDAT.KAV") << c.name;
  }
}
