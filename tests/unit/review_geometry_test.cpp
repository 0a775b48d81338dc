// Second reading of the geometry cards, the generators, the reflections and
// moves and the connection: cases that the first tests did not reach.
#include <gtest/gtest.h>

#include <string>

#include "model/reflections.hpp"
#include "tests/unit/geometry_test_util.hpp"

using namespace geomtest;

namespace {
std::string repeat(const std::string& card, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += card;
  return s;
}
}  // namespace

// Every in-place tilt of a symmetric structure triples its symmetry flag;
// after twenty tilts 3^20 no longer fits a 32-bit integer.  The structure,
// reflected in x = 0 and y = 0 and then tilted rigidly in free space, still
// has its two planes of symmetry: the flag must stay positive (plane
// symmetry) and the report must say so.
TEST(ReviewGeometry, ManyTiltsKeepPlaneSymmetry) {
  const std::string report = run_geomin("GW 1 1 0.1 0.1 0 0.1 0.1 1 0.001\nGX 1 110\n" +
                                        repeat("GM 0 0 5 0 0 0 0 0 0\n", 20) + "GE\n");
  EXPECT_GT(STRCNT.ISYMF, 2);
  EXPECT_EQ(STRCNT.NSEGC, 1);
  const auto lines = split_lines(report);
  EXPECT_NE(line_with(lines, " STRUCTURE HAS 2 PLANES OF SYMMETRY"), -1) << report;
  EXPECT_EQ(line_with(lines, "FOLD ROTATIONAL SYMMETRY"), -1) << report;
}

// A copy's tag is its source's tag plus the increment (doubled after each
// reflection plane).  A sum beyond the 32-bit range cannot be a tag: the run
// stops with a message instead of storing a wrapped, meaningless tag.
// Untagged wires stay untagged however large the increment grows.
TEST(ReviewGeometryDeathTest, CopiedTagBeyondTheIntegerRangeStops) {
  const std::vector<std::string> decks = {
      "GW 2147483647 1 1 1 0 1 1 1 0.001\nGR 1 2\nGE\n",
      "GW 1 1 1 1 1 1 1 2 0.001\nGX 1000000000 111\nGE\n",
      "GW 5 1 1 1 1 1 1 2 0.001\nGM 2147483645 1 0 0 0 0 0 3 0\nGE\n",
  };
  for (const std::string& deck : decks)
    EXPECT_EXIT(run_geomin(deck), testing::ExitedWithCode(1), "") << deck;
  run_geomin("GW 0 1 1 1 1 1 1 2 0.001\nGX 1000000000 111\nGE\n");
  EXPECT_EQ(STRCNT.NSEG, 8);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(SEGGEO.ITAG(i), 0);
  run_geomin("GW 1 1 1 1 1 1 1 2 0.001\nGX 100000000 111\nGE\n");
  EXPECT_EQ(SEGGEO.ITAG(8), 1 + 7 * 100000000);
}
