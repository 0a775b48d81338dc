// A stored matrix of three factor blocks (a plate of 754 patches, 1508
// unknowns, in the 1500 build with the WG reserve): the file holds its three
// forward and then its three reversed blocks, the reader puts the six on
// unit 13 in that order, and the solve through them gives the writing run's
// results digit for digit.  Files of about 100 MB each.
#include <gtest/gtest.h>

#include <string>

#include "tests/record_frames.hpp"
#include "tests/two_routes.hpp"

TEST(StoredBlocks, ThreeBlocksAreSixRecordsInTheFileAndOnUnit13) {
  const std::string lit = "EX 1 1 1 0 30 0 0\nRP 0 3 2 1000 0 0 45 90\n";
  const DeckRun w = run_deck(
      "CM plate of 754 patches\nCE\nSM 26 29 -0.65 -0.725 0 0.65 -0.725 0\n"
      "SC 0 0 0.65 0.725 0\nGE 0\n" + rtab::FREQ + "WG\n" + lit + "EN\n",
      1500);
  ASSERT_EQ(w.status, 0) << w.report;
  ASSERT_NE(w.report.find("NO. BLOCKS=    3 COLUMNS PER BLOCK=  746 COLUMNS IN LAST BLOCK=   16"),
            std::string::npos);
  const std::string f = read_file(w.dir + "/NGF2D.KAV");
  const auto r = recfile::frames(f);
  // R1, R8 to R12, R13, R16 and six blocks of 746 columns of 1508 values.
  ASSERT_EQ(r.size(), 14u);
  const std::size_t block = 16ULL * 746 * 1508;
  for (std::size_t k = 8; k < 14; ++k) EXPECT_EQ(r[k].len, block) << "record " << k + 1;
  // The forward blocks are those of unit 13, the reversed ones those of
  // unit 14, of the writing run.
  const std::string u13 = read_file(w.dir + "/fort.13"), u14 = read_file(w.dir + "/fort.14");
  const auto f13 = recfile::frames(u13), f14 = recfile::frames(u14);
  ASSERT_GE(f13.size(), 3u);
  ASSERT_GE(f14.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(f.compare(r[8 + k].at, block, u13, f13[k].at, f13[k].len), 0) << "forward " << k;
    EXPECT_EQ(f.compare(r[11 + k].at, block, u14, f14[k].at, f14[k].len), 0) << "reversed " << k;
  }

  const DeckRun g = run_deck("CM read back\nCE\nGF\nGE 0\n" + lit + "EN\n", 1500,
                             {{"NGF2D.KAV", f}});
  ASSERT_EQ(g.status, 0) << g.report;
  EXPECT_NE(g.report.find("MATRIX SIZE =2274064 COMPLEX NUMBERS"), std::string::npos);
  const std::string g13 = read_file(g.dir + "/fort.13");
  const auto s = recfile::frames(g13);
  ASSERT_EQ(s.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(g13.compare(s[k].at, s[k].len, f, r[8 + k].at, r[8 + k].len), 0) << "record " << k;

  two_routes::expect_same_from(w, g, "- - - SURFACE PATCH CURRENTS");
  two_routes::discard(w);
  two_routes::discard(g);
}
