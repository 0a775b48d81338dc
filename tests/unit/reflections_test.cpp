#include "model/reflections.hpp"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "model/patches.hpp"
#include "model/wire_generators.hpp"
#include "tests/unit/geometry_test_util.hpp"

using namespace geomtest;

// GX 111 with increment 10 on one wire tagged 1: eight wires tagged 1, 11,
// .., 71, one in each octant, each the mirror image of its source, ISYMF 2.
TEST(GSYMM, ReflectionsInThreePlanesGiveEightTaggedSections) {
  reset_geometry();
  WIRGEN(0.1, 0.2, 0.3, 0.4, 0.6, 0.9, 0.001, 1.0, 1.0, 1, 1);
  GSYMM(1, 1, 1, 10, 111);
  ASSERT_EQ(STRCNT.NSEG, 8);
  EXPECT_EQ(STRCNT.ISYMF, 2);
  EXPECT_EQ(STRCNT.NSEGC, 1);
  std::set<int> octants;
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(SEGGEO.ITAG(i), 1 + 10 * (i - 1));
    const Vec3 a = seg_end1(i), b = seg_end2(i);
    // Every copy is the source with some coordinates negated.
    EXPECT_EQ(std::fabs(a.x), 0.1);
    EXPECT_EQ(std::fabs(b.z), 0.9);
    EXPECT_EQ(std::signbit(a.x), std::signbit(b.x));
    octants.insert((a.x < 0) * 4 + (a.y < 0) * 2 + (a.z < 0));
    EXPECT_EQ(SEGGEO.SEGRAD(i), 0.001);
  }
  EXPECT_EQ(octants.size(), 8u);
  // The z copy comes first, then the y copies, then the x copies.
  EXPECT_LT(seg_end1(2).z, 0);
  EXPECT_LT(seg_end1(3).y, 0);
  EXPECT_LT(seg_end1(5).x, 0);
}

TEST(GSYMM, SymmetryFlagOfEachPlaneAndUntaggedWires) {
  struct Case { int px, py, pz, flag, nseg; };
  for (Case c : {Case{1, 0, 0, 1, 2}, Case{0, 0, 1, 2, 2}, Case{0, 1, 1, 2, 4}, Case{0, 0, 0, 1, 1}}) {
    reset_geometry();
    WIRGEN(0.1, 0.2, 0.3, 0.4, 0.6, 0.9, 0.001, 1.0, 1.0, 1, 0);
    GSYMM(c.px, c.py, c.pz, 5, 1);
    EXPECT_EQ(STRCNT.ISYMF, c.flag);
    EXPECT_EQ(STRCNT.NSEG, c.nseg);
    for (int i = 1; i <= STRCNT.NSEG; ++i) EXPECT_EQ(SEGGEO.ITAG(i), 0);
  }
  // Plane code 0: no copies, no symmetry.
  reset_geometry();
  WIRGEN(0.1, 0.2, 0.3, 0.4, 0.6, 0.9, 0.001, 1.0, 1.0, 1, 1);
  GSYMM(0, 0, 0, 5, 0);
  EXPECT_EQ(STRCNT.NSEG, 1);
  EXPECT_EQ(STRCNT.ISYMF, 0);
}

// An end on the plane may be reflected; a wire crossing it may not.
TEST(GSYMMDeathTest, SegmentCrossingThePlaneStops) {
  reset_geometry();
  WIRGEN(0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.001, 1.0, 1.0, 1, 1);
  GSYMM(0, 0, 1, 1, 1);
  EXPECT_EQ(STRCNT.NSEG, 2);
  expect_stop(
      [] {
        WIRGEN(0.0, 0.0, -0.1, 0.0, 0.0, 0.1, 0.001, 1.0, 1.0, 1, 1);
        GSYMM(0, 0, 1, 1, 1);
      },
      "GEOMETRY DATA ERROR--SEGMENT    1 LIES IN PLANE OF SYMMETRY");
}

// GR 4: each copy is the previous one turned a further quarter turn
// counter-clockwise seen from +z, (x, y) -> (-y, x), tags 1, 2, 3, 4.
TEST(GSYMM, FourRotatedSectionsAreQuarterTurns) {
  reset_geometry();
  WIRGEN(1.0, 0.2, 0.0, 1.5, 0.3, 0.4, 0.001, 1.0, 1.0, 2, 1);
  GSYMM(-1, 0, 0, 1, 4);
  ASSERT_EQ(STRCNT.NSEG, 8);
  EXPECT_EQ(STRCNT.ISYMF, -1);
  EXPECT_EQ(STRCNT.NSEGC, 2);
  for (int k = 3; k <= 8; ++k) {
    const Vec3 src = seg_end2(k - 2), dst = seg_end2(k);
    EXPECT_NEAR(dst.x, -src.y, 1e-9);
    EXPECT_NEAR(dst.y, src.x, 1e-9);
    EXPECT_EQ(dst.z, src.z);
    EXPECT_EQ(SEGGEO.ITAG(k), (k + 1) / 2);
  }
  // One section: no copy, still rotational.
  reset_geometry();
  WIRGEN(1.0, 0.2, 0.0, 1.5, 0.3, 0.4, 0.001, 1.0, 1.0, 2, 1);
  GSYMM(-1, 0, 0, 1, 1);
  EXPECT_EQ(STRCNT.NSEG, 2);
  EXPECT_EQ(STRCNT.ISYMF, -1);
}

TEST(GSYMMDeathTest, RotationWithoutSectionsStops) {
  expect_stop(
      [] {
        WIRGEN(1.0, 0.2, 0.0, 1.5, 0.3, 0.4, 0.001, 1.0, 1.0, 2, 1);
        GSYMM(-1, 0, 0, 1, 0);
      },
      "NUMBER OF ROTATED SECTIONS MUST BE AT LEAST 1");
}

// The move turns about x, then y, then z: compare with the three rotations
// applied one after the other by hand.
TEST(STRXFRM, RotationOrderAndTranslation) {
  const double ax = 0.3, ay = -0.7, az = 1.1;
  auto rx = [](Vec3 v, double a) {
    return Vec3{v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)};
  };
  auto ry = [](Vec3 v, double a) {
    return Vec3{v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)};
  };
  auto rz = [](Vec3 v, double a) {
    return Vec3{v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z};
  };
  reset_geometry();
  const Vec3 a{0.3, -0.2, 0.5}, b{1.0, 0.4, -0.6};
  WIRGEN(a.x, a.y, a.z, b.x, b.y, b.z, 0.001, 1.0, 1.0, 1, 4);
  STRXFRM(ax, ay, az, 1.0, 2.0, 3.0, 0, 0, 10);
  EXPECT_EQ(STRCNT.NSEG, 1);
  const Vec3 ea = rz(ry(rx(a, ax), ay), az) + Vec3{1, 2, 3};
  const Vec3 eb = rz(ry(rx(b, ax), ay), az) + Vec3{1, 2, 3};
  EXPECT_LT(dist(seg_end1(1), ea), 1e-12);
  EXPECT_LT(dist(seg_end2(1), eb), 1e-12);
  EXPECT_EQ(SEGGEO.ITAG(1), 14);  // tags still increase in place
}

// Copies: each pass copies the previous copy; TAGSTA starts the copied part
// at the first segment of that tag, and the symmetry is cleared.
TEST(STRXFRM, CopiesFromATagOn) {
  reset_geometry();
  WIRGEN(0, 0, 0, 0, 0, 1, 0.001, 1.0, 1.0, 4, 1);
  WIRGEN(1, 0, 0, 1, 0, 1, 0.001, 1.0, 1.0, 2, 2);
  STRCNT.ISYMF = 1;
  STRXFRM(0, 0, 0, 0.5, 0, 0, 2, 2, 1);
  ASSERT_EQ(STRCNT.NSEG, 10);
  EXPECT_EQ(STRCNT.ISYMF, 0);
  EXPECT_EQ(STRCNT.NSEGC, 10);
  EXPECT_EQ(SEGGEO.ITAG(7), 3);
  EXPECT_EQ(SEGGEO.ITAG(9), 4);
  EXPECT_DOUBLE_EQ(seg_end1(7).x, 1.5);
  EXPECT_DOUBLE_EQ(seg_end1(9).x, 2.0);
  EXPECT_DOUBLE_EQ(seg_end1(1).x, 0.0);  // segments before the tag stay
}

// A move in place of the whole structure keeps its symmetry; a tilt about
// x or y triples the flag.
TEST(STRXFRM, MoveInPlaceKeepsSymmetry) {
  struct Case { double rx, rz; int flag; };
  for (Case c : {Case{0, 0.5, 2}, Case{0.5, 0, 6}}) {
    reset_geometry();
    WIRGEN(0.1, 0.2, 0.3, 0.4, 0.6, 0.9, 0.001, 1.0, 1.0, 1, 1);
    GSYMM(0, 0, 1, 1, 1);
    STRXFRM(c.rx, 0, c.rz, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(STRCNT.ISYMF, c.flag);
    EXPECT_EQ(STRCNT.NSEGC, 1);
  }
}

// A reflected patch: centre and tangents mirrored, the orientation sign
// negated, so that its normal SEGCZ (t1 x t2) is the mirror image.
TEST(GSYMM, ReflectedPatchNormalIsMirrored) {
  reset_geometry();
  PATADD(0, 2, 0.1, 0.2, 0.3, 0.5, 0.1, 0.4, 0.6, 0.5, 0.6, 0, 0, 0);
  GSYMM(1, 0, 0, 0, 100);
  ASSERT_EQ(STRCNT.NPAT, 2);
  const PatchRec p = get_patch(1), q = get_patch(2);
  const Vec3 n1 = p.sign * cross(p.t1, p.t2), n2 = q.sign * cross(q.t1, q.t2);
  EXPECT_EQ(q.sign, -1.0);
  EXPECT_NEAR(n2.x, -n1.x, 1e-15);
  EXPECT_NEAR(n2.y, n1.y, 1e-15);
  EXPECT_NEAR(n2.z, n1.z, 1e-15);
  EXPECT_EQ(q.c.x, -p.c.x);
  EXPECT_EQ(q.area, p.area);
  // Rotated copies keep the sign.
  GSYMM(-1, 0, 0, 0, 3);
  EXPECT_EQ(get_patch(4).sign, -1.0);
  EXPECT_EQ(get_patch(5).sign, 1.0);
}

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
TEST(STRXFRM, ManyTiltsKeepPlaneSymmetry) {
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
TEST(GSYMMDeathTest, CopiedTagBeyondTheIntegerRangeStops) {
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
