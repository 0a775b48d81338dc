#include "model/connect.hpp"

#include <cmath>

#include "model/patches.hpp"
#include "model/reflections.hpp"
#include "model/wire_generators.hpp"
#include "tests/unit/geometry_test_util.hpp"

using namespace geomtest;

namespace {

void wire(Vec3 a, Vec3 b, int nseg = 1, int tag = 1) {
  WIRGEN(a.x, a.y, a.z, b.x, b.y, b.z, 0.001, 1.0, 1.0, nseg, tag);
}

// CONNECT with the report caught; returns its records.
std::vector<std::string> connect_report(int ignd) {
  const std::string rpath = scratch_path("connect.txt");
  EXPECT_TRUE(REPORT.open_write(rpath));
  CONNECT(ignd);
  REPORT.close();
  return split_lines(take_file(rpath));
}

Vec3 end_point(int member) { return member < 0 ? seg_end1(-member) : seg_end2(member); }
int member_code(int member) { return member < 0 ? SEGGEO.JCON1(-member) : SEGGEO.JCON2(member); }

// Following the codes from each member end visits the next member in the
// given ring order and comes back.
void expect_ring(const std::vector<int>& ring) {
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const int here = ring[k], next = ring[(k + 1) % ring.size()];
    const int code = member_code(here);
    // +j names the end of j of the other kind, -j the end of the same kind.
    const bool same_kind = (here < 0) == (next < 0);
    EXPECT_EQ(std::abs(code), std::abs(next)) << "member " << here;
    EXPECT_EQ(code < 0, same_kind) << "member " << here;
  }
}

}  // namespace

// Two collinear wires sharing an end (off by less than the tolerance): the
// end of each names the other with +, and both move to their average.
TEST(CONNECT, TwoWiresInLine) {
  reset_geometry();
  wire({0, 0, 0}, {0, 0, 1.0});
  wire({0.0002, 0, 1.0004}, {0, 0, 2.0});
  const auto lines = connect_report(0);
  EXPECT_EQ(SEGGEO.JCON1(1), 0);
  EXPECT_EQ(SEGGEO.JCON2(1), 2);
  EXPECT_EQ(SEGGEO.JCON1(2), 1);
  EXPECT_EQ(SEGGEO.JCON2(2), 0);
  const Vec3 avg{0.0001, 0, 1.0002};
  EXPECT_LT(dist(seg_end2(1), avg), 1e-15);
  EXPECT_LT(dist(seg_end1(2), avg), 1e-15);
  EXPECT_NE(line_with(lines, "  NONE"), -1);  // no junction of three or more
}

TEST(CONNECT, EndOneToEndOneIsNegative) {
  reset_geometry();
  wire({0, 0, 0}, {1, 0, 0});
  wire({0, 0, 0}, {0, 1, 0});
  CONNECT(0);
  EXPECT_EQ(SEGGEO.JCON1(1), -2);
  EXPECT_EQ(SEGGEO.JCON1(2), -1);
}

// Three and four ends at one point: a ring in increasing segment order, one
// junction line with the signed members, every end at the average point.
TEST(CONNECT, JunctionRingsOfThreeAndFour) {
  reset_geometry();
  wire({0.0003, 0, 0}, {1, 0, 0});
  wire({0, 0.0003, 0}, {0, 1, 0});
  wire({0, 0, 0.0003}, {0, 0, 1});
  // Four ends at (5, 5, 5): end 2 of wire 4, end 1 of 5, 6 and 7.
  wire({4, 5, 5}, {5, 5, 5.0002});
  wire({5.0002, 5, 5}, {6, 5, 5});
  wire({5, 5.0002, 5}, {5, 6, 5});
  wire({5, 5, 5.0004}, {5, 5, 6});
  const auto lines = connect_report(0);
  expect_ring({-1, -2, -3});
  expect_ring({4, -5, -6, -7});
  const Vec3 avg3{0.0001, 0.0001, 0.0001};
  for (int m : {-1, -2, -3}) EXPECT_LT(dist(end_point(m), avg3), 1e-15);
  const Vec3 avg4{5.00005, 5.00005, 5.00015};
  for (int m : {4, -5, -6, -7}) EXPECT_LT(dist(end_point(m), avg4), 1e-14);
  const int h = line_with(lines, "- MULTIPLE WIRE JUNCTIONS -");
  ASSERT_NE(h, -1);
  EXPECT_EQ(lines[h], "         - MULTIPLE WIRE JUNCTIONS -");
  EXPECT_EQ(lines[h + 1], " JUNCTION    SEGMENTS  (- FOR END 1, + FOR END 2)");
  EXPECT_EQ(lines[h + 2], "     1        -1   -2   -3");
  EXPECT_EQ(lines[h + 3], "     2         4   -5   -6   -7");
  EXPECT_EQ(h + 4, static_cast<int>(lines.size()));
}

// Over a ground plane with contacts: an end within 0.001 L of z = 0 is put
// on the ground and joined to its own image; two wires meeting on the
// ground are each joined to their image, not to each other.
TEST(CONNECT, EndsOnTheGround) {
  reset_geometry();
  wire({0, 0, 0.0005}, {0, 0, 1});
  wire({0, 0, 0}, {1, 0, 1});
  const auto lines = connect_report(1);
  EXPECT_EQ(SEGGEO.JCON1(1), 1);
  EXPECT_EQ(seg_end1(1).z, 0.0);
  EXPECT_EQ(SEGGEO.JCON1(2), 2);
  EXPECT_EQ(SEGGEO.JCON2(1), 0);
  EXPECT_EQ(lines[1], "   GROUND PLANE SPECIFIED.");
  EXPECT_EQ(lines[3], "   WHERE WIRE ENDS TOUCH GROUND, CURRENT WILL BE INTERPOLATED TO IMAGE IN GROUND PLANE.");
  // Without contacts the same wires are joined to each other.
  reset_geometry();
  wire({0, 0, 0.0005}, {0, 0, 1});
  wire({0, 0, 0}, {1, 0, 1});
  CONNECT(-1);
  EXPECT_EQ(SEGGEO.JCON1(1), -2);
  EXPECT_EQ(SEGGEO.JCON1(2), -1);
}

TEST(CONNECTDeathTest, GroundChecks) {
  expect_stop(
      [] {
        wire({0, 0, -0.002}, {0, 0, 1});
        CONNECT(1);
      },
      "GEOMETRY DATA ERROR-- SEGMENT    1 EXTENDS BELOW GROUND");
  expect_stop(
      [] {
        wire({0, 0, 1}, {0, 0, 2});
        wire({0, 0, 0}, {1, 0, 0});
        CONNECT(1);
      },
      "GEOMETRY DATA ERROR--SEGMENT    2 LIES IN GROUND PLANE.");
}

// A long segment finds the end of a short one that does not find it back
// within its own smaller tolerance: the walk from the long one meets 0.
TEST(CONNECTDeathTest, OneSidedJoinIsAConnectionError) {
  expect_stop(
      [] {
        wire({0, 0, 0}, {0, 0, 10});
        wire({0, 0, 10.005}, {0, 0, 10.1});
        CONNECT(0);
      },
      "CONNECT - SEGMENT CONNECTION ERROR FOR SEGMENT    0");
  // With the short segment first the walk is dropped: no error, no move.
  reset_geometry();
  wire({0, 0, 10.005}, {0, 0, 10.1});
  wire({0, 0, 0}, {0, 0, 10});
  CONNECT(0);
  EXPECT_EQ(SEGGEO.JCON1(1), 0);
  EXPECT_EQ(SEGGEO.JCON2(2), 1);
  EXPECT_EQ(seg_end2(2).z, 10.0);
}

// A wire ending on the centre of a patch quarters it; a second wire ending
// there is not joined.
TEST(CONNECT, WireEndingOnAPatchSplitsIt) {
  reset_geometry();
  PATADD(0, 2, 5, 5, 0, 6, 5, 0, 6, 6, 0, 0, 0, 0);
  PATADD(0, 2, -0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, 0, 0, 0);
  PATADD(0, 2, 9, 9, 0, 10, 9, 0, 10, 10, 0, 0, 0, 0);
  wire({0, 0, 0}, {0, 0, 1});
  wire({0, 0, 1}, {0, 0, 0});
  const auto lines = connect_report(0);
  EXPECT_EQ(STRCNT.NPAT, 6);
  EXPECT_EQ(SEGGEO.JCON1(1), 10002);
  EXPECT_EQ(SEGGEO.JCON2(2), 1);  // names the other wire's end, not the patch
  EXPECT_EQ(get_patch(2).area, 0.25);
  EXPECT_LT(dist(get_patch(2).c, {0.25, 0.25, 0}), 1e-15);
  EXPECT_LT(dist(get_patch(6).c, {9.5, 9.5, 0}), 1e-15);
  EXPECT_NE(line_with(lines, "   TOTAL PATCHES USED=    6      NO. PATCHES IN A SYMMETRIC CELL=    6"), -1);
}

// The totals and the symmetry line: 8 sections by reflection give 3 planes;
// over a ground plane (without contact checks, the z copies lie below it)
// the z image joins the cell (2 planes); 6 rotated
// sections give 6-fold symmetry.
TEST(CONNECT, SymmetryReport) {
  struct Case { int kind, ignd; const char* totals; const char* sym; };
  for (Case c : {Case{0, 0, "   TOTAL SEGMENTS USED=    8     NO. SEG. IN A SYMMETRIC CELL=    1     SYMMETRY FLAG=  2",
                      " STRUCTURE HAS 3 PLANES OF SYMMETRY"},
                 Case{0, -1, "   TOTAL SEGMENTS USED=    8     NO. SEG. IN A SYMMETRIC CELL=    2     SYMMETRY FLAG=  2",
                      " STRUCTURE HAS 2 PLANES OF SYMMETRY"},
                 Case{1, 0, "   TOTAL SEGMENTS USED=    6     NO. SEG. IN A SYMMETRIC CELL=    1     SYMMETRY FLAG= -1",
                      " STRUCTURE HAS   6 FOLD ROTATIONAL SYMMETRY"}}) {
    reset_geometry();
    wire({0.1, 0.2, 0.3}, {0.4, 0.6, 0.9});
    if (c.kind == 0)
      GSYMM(1, 1, 1, 1, 111);
    else
      GSYMM(-1, 0, 0, 1, 6);
    const auto lines = connect_report(c.ignd);
    const int t = line_with(lines, "TOTAL SEGMENTS USED=");
    ASSERT_NE(t, -1);
    EXPECT_EQ(lines[t], c.totals);
    EXPECT_EQ(lines[t + 1], c.sym);
  }
  // Nothing at all: zero totals, no symmetry line, no junction table.
  reset_geometry();
  const auto lines = connect_report(0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "   TOTAL SEGMENTS USED=    0     NO. SEG. IN A SYMMETRIC CELL=    0     SYMMETRY FLAG=  0");
}

// Wires radiating from one point: 25 ends make one junction listed 20
// members to a line, the rest on a line indented by 11 columns; a 31st
// member is a connection error naming it.
TEST(CONNECT, LargeJunctionListing) {
  auto star = [](int n) {
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      wire({0, 0, 0}, {std::cos(a), std::sin(a), 0.3}, 1, k + 1);
    }
  };
  reset_geometry();
  star(25);
  const auto lines = connect_report(0);
  const int h = line_with(lines, " JUNCTION    SEGMENTS");
  ASSERT_NE(h, -1);
  std::string first = "     1     ", second(11, ' ');
  char buf[8];
  for (int m = 1; m <= 25; ++m) {
    std::snprintf(buf, sizeof buf, "%5d", -m);
    (m <= 20 ? first : second) += buf;
  }
  EXPECT_EQ(lines[h + 1], first);
  EXPECT_EQ(lines[h + 2], second);
  std::vector<int> ring;
  for (int m = 1; m <= 25; ++m) ring.push_back(-m);
  expect_ring(ring);
  expect_stop([&] { star(31); CONNECT(0); },
              "CONNECT - SEGMENT CONNECTION ERROR FOR SEGMENT   31");
}

namespace {
// A stored structure of one segment and `npat` unit patches at x = 5, 10,
// .., with counts as the Green's-function read leaves them.
void stored_structure(int npat) {
  wire({0, 0, 0}, {0, 0, 1});
  for (int k = 1; k <= npat; ++k) {
    const double x = 5.0 * k;
    PATADD(0, 2, x - 0.5, -0.5, 0, x + 0.5, -0.5, 0, x + 0.5, 0.5, 0, 0, 0, 0);
  }
  STRCNT.NSEGF = 1;
  STRCNT.NSEGB = 2;
  STRCNT.NPATF = npat;
  STRCNT.NPATB = npat + 1;
}
}  // namespace

// New parts joined to a stored structure: the stored segment sharing a
// junction with a new one is listed once; a new wire ending on a stored
// patch gets four new quarter patches and the stored patch moves away.
TEST(CONNECT, JoinListsOfAStoredStructure) {
  reset_geometry();
  stored_structure(1);
  wire({0, 0, 1}, {0, 0, 2});
  wire({5, 0, 1}, {5, 0, 0});
  CONNECT(0);
  EXPECT_EQ(SEGBAS.NNGFJS, 1);
  EXPECT_EQ(SEGBAS.NGFJSG(1), 1);
  EXPECT_EQ(SEGGEO.JNCIDX(1), 1);
  EXPECT_EQ(SEGBAS.NNGFJP, 1);
  EXPECT_EQ(SEGBAS.NGFJPA(1), 1);
  EXPECT_EQ(SEGGEO.JCON2(3), 10002);
  EXPECT_EQ(STRCNT.NPAT, 5);
  EXPECT_EQ(get_patch(1).c.z, 10000.0);
  EXPECT_LT(dist(get_patch(2).c, {5.25, 0.25, 0}), 1e-15);
}

TEST(CONNECT, JoinsToStoredPatchesAreLimited) {
  expect_stop(
      [] {
        stored_structure(11);
        for (int k = 1; k <= 11; ++k) wire({5.0 * k, 0, 1}, {5.0 * k, 0, 0}, 1, 2);
        CONNECT(0);
      },
      "ERROR - NO. NEW SEGMENTS CONNECTED TO N.G.F. SEGMENTS OR PATCHES EXCEEDS LIMIT OF   10");
}
