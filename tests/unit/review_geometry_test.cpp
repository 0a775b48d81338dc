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
