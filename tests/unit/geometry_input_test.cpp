#include "model/geometry_input.hpp"

#include <cmath>
#include <cstdio>

#include "tests/unit/geometry_test_util.hpp"

using namespace geomtest;

namespace {
std::string sp(int n) { return std::string(n, ' '); }

void expect_record(const std::vector<std::string>& lines, const std::string& rec) {
  EXPECT_NE(line_with(lines, rec), -1) << "missing record:\n" << rec;
  if (line_with(lines, rec) != -1) {
    EXPECT_EQ(lines[line_with(lines, rec)], rec);
  }
}
}  // namespace

// The records of the GH, GA, GM, GX and GS cards, laid out by hand from
// their FORMATs; a GX card of plane code 0 prints three blanks.
TEST(GEOMIN, CardRecordsOfGeneratorsAndMoves) {
  const std::string report = run_geomin(
      "GH 3 20 0.3 1.2 0.1 0 0.1 0 0.001\n"
      "GA 2 4 0.5 0 90 0.002\n"
      "GM 1 0 0 0 90 0 0 5 0\n"
      "GX 0 0\n"
      "GS 0 0 2\n"
      "GE\n");
  const auto lines = split_lines(report);
  expect_record(lines, sp(5) + "HELIX STRUCTURE-   AXIAL SPACING BETWEEN TURNS =" + "   0.300" +
                           " TOTAL AXIAL LENGTH =" + "   1.200");
  expect_record(lines, " " + sp(4) + "1" + sp(2) + "RADIUS OF HELIX =" + "     0.100" + "     0.000" +
                           "     0.100" + "     0.000" + sp(7) + "    0.00100" + "      20" + sp(4) +
                           "    1" + " " + "   20" + sp(3) + "    3");
  const double pi = 3.1415926, d = 0.2;
  const double pitch = std::atan(0.3 / (pi * d));
  char buf[2][64];
  std::snprintf(buf[0], 64, "     THE PITCH ANGLE IS%10.4f", pitch * 180 / pi);
  std::snprintf(buf[1], 64, "     THE LENGTH OF WIRE/TURN IS%10.4f", pi * d / std::cos(pitch));
  expect_record(lines, buf[0]);
  expect_record(lines, buf[1]);
  expect_record(lines, " " + sp(4) + "2" + sp(2) + "ARC RADIUS =" + "  0.50000" + sp(2) + "FROM" +
                           "   0.000" + " TO" + "  90.000" + " DEGREES" + sp(11) + "    0.00200" +
                           sp(2) + "    4" + sp(4) + "   21" + " " + "   24" + sp(3) + "    2");
  expect_record(lines, sp(6) + "THE STRUCTURE HAS BEEN MOVED, MOVE DATA CARD IS -");
  expect_record(lines, sp(6) + "  1" + "    0" + "   0.00000" + "   0.00000" + "  90.00000" +
                           "   0.00000" + "   0.00000" + "   5.00000" + "   0.00000");
  expect_record(lines, sp(6) + "STRUCTURE REFLECTED ALONG THE AXES" + sp(6) +
                           ".  TAGS INCREMENTED BY" + "    0");
  expect_record(lines, sp(6) + "STRUCTURE SCALED BY FACTOR" + "   2.00000");
  // The move turned the arc a quarter turn about z into the plane x = 0,
  // raised it by 5 and increased its tag; the scale doubled everything.
  EXPECT_EQ(STRCNT.NSEG, 24);
  EXPECT_EQ(SEGGEO.ITAG(24), 3);
  const double a = 3.1415926 / 8;  // centre of the last arc segment, 78.75 degrees
  EXPECT_NEAR(SEGGEO.SEGX(24), 0.0, 1e-9);
  EXPECT_NEAR(SEGGEO.SEGY(24), 2 * 0.5 * std::cos(3.5 * a) * std::cos(a / 2), 1e-6);
  EXPECT_NEAR(SEGGEO.SEGZ(24), 2 * (5 + 0.5 * std::sin(3.5 * a) * std::cos(a / 2)), 1e-6);
  EXPECT_NEAR(SEGGEO.SEGRAD(24), 0.004, 1e-15);
}

// GS scales segments (ends and radius) and patches (centre and area).
TEST(GEOMIN, ScalingOfSegmentsAndPatches) {
  run_geomin("GW 1 1 0 0 0 1 0 0 0.01\nSP 0 0 0 0 1 90 0 0.5\nGS 0 0 3\nGE\n");
  EXPECT_DOUBLE_EQ(SEGGEO.SEGX(1), 1.5);
  EXPECT_DOUBLE_EQ(SEGGEO.SEGLEN(1), 3.0);
  EXPECT_DOUBLE_EQ(SEGGEO.SEGRAD(1), 0.03);
  const PatchRec p = get_patch(1);
  EXPECT_DOUBLE_EQ(p.c.z, 3.0);
  EXPECT_DOUBLE_EQ(p.area, 4.5);
}

// The end of the deck ends the geometry like a GE card; segments are then
// centre, length and cosines; a downward segment lists ALPHA -90, BETA 0.
TEST(GEOMIN, EndOfDeckActsAsGe) {
  const auto lines = split_lines(run_geomin("GW 1 2 0 0 1 0 0 0 0.01\n"));
  EXPECT_EQ(STRCNT.NSEG, 2);
  EXPECT_DOUBLE_EQ(SEGGEO.SEGZ(1), 0.75);
  EXPECT_DOUBLE_EQ(SEGGEO.SEGLEN(1), 0.5);
  EXPECT_EQ(SEGSZ.SEGCZ(1), -1.0);
  EXPECT_EQ(SEGGEO.SEGCX(1), 0.0);
  expect_record(lines, "     1   0.00000   0.00000   0.75000   0.50000  -90.00000   0.00000   0.01000"
                       "     0    1    2      1");
}

// A tapered wire of one segment takes the first radius; the radius ratio
// of a longer one brings the last segment to the last radius.
TEST(GEOMIN, TaperedWireRadii) {
  run_geomin("GW 1 1 0 0 0 0 0 1 0\nGC 0 0 1.5 0.01 0.02\nGE\n");
  EXPECT_DOUBLE_EQ(SEGGEO.SEGRAD(1), 0.01);
  const auto lines = split_lines(run_geomin("GW 1 3 0 0 0 0 0 1 0\nGC 0 0 2 0.01 0.04\nGE\n"));
  EXPECT_NEAR(SEGGEO.SEGRAD(3), 0.04, 1e-15);
  EXPECT_NEAR(SEGGEO.SEGLEN(1) + SEGGEO.SEGLEN(2) + SEGGEO.SEGLEN(3), 1.0, 1e-12);
  EXPECT_NEAR(SEGGEO.SEGLEN(3) / SEGGEO.SEGLEN(1), 4.0, 1e-12);
  expect_record(lines, sp(9) + "ABOVE WIRE IS TAPERED.  SEG. LENGTH RATIO =" + "  2.00000");
  expect_record(lines, sp(33) + "RADIUS FROM" + "  0.01000" + " TO" + "  0.04000");
}

// A reflected patch is listed with the mirror image of its source's
// normal (the orientation sign changes).  Normal elevation 45 and azimuth
// 30 degrees: n = (cos45 cos30, cos45 sin30, sin45), t1 = (-sin30, cos30, 0),
// t2 = n x t1 = (-cos45 cos30, -cos45 sin30, sin45); the copy in x = 0
// negates the x components and the sign.
TEST(GEOMIN, ReflectedPatchListing) {
  const auto lines = split_lines(run_geomin("SP 0 0 1 0 1 45 30 0.5\nGX 0 100\nGE\n"));
  ASSERT_EQ(STRCNT.NPAT, 2);
  expect_record(lines, "    1   1.00000   0.00000   1.00000   0.6124  0.3536  0.7071   0.50000"
                       "  -0.5000  0.8660  0.0000  -0.6124 -0.3536  0.7071");
  expect_record(lines, "    2  -1.00000   0.00000   1.00000  -0.6124  0.3536  0.7071   0.50000"
                       "   0.5000  0.8660  0.0000   0.6124 -0.3536  0.7071");
}

// A vertical segment whose rounded z cosine comes out just above 1 (here
// dz / L = 1 + 2^-52) is listed with the cosine 1 and ALPHA 90, not NaN.
TEST(GEOMIN, VerticalCosineIsClamped) {
  const double z1 = 0.7030407620656315, z2 = 6.744858305023272;
  const double s = (z2 - z1) * (z2 - z1);
  ASSERT_GT((z2 - z1) / ((std::sqrt(s) + s / std::sqrt(s)) / 2), 1.0);
  const auto lines = split_lines(run_geomin("GW 1 1 0 0 0.7030407620656315 0 0 6.744858305023272 0.001\nGE\n"));
  EXPECT_EQ(SEGSZ.SEGCZ(1), 1.0);
  const int k = line_with(lines, "     1   0.00000   0.00000");
  ASSERT_NE(k, -1);
  EXPECT_EQ(lines[k].substr(47, 10), "  90.00000");  // 1X,I5,4F10.5,1X: ALPHA in 48-57
}
