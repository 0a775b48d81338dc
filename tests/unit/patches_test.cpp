#include "model/patches.hpp"

#include <cmath>

#include "tests/unit/geometry_test_util.hpp"

using namespace geomtest;

namespace {
Vec3 normal_of(const PatchRec& p) { return p.sign * cross(p.t1, p.t2); }

void expect_near(Vec3 a, Vec3 b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Orthonormal tangents, both perpendicular to the normal.
void expect_orthonormal(const PatchRec& p) {
  EXPECT_NEAR(norm(p.t1), 1.0, 1e-12);
  EXPECT_NEAR(norm(p.t2), 1.0, 1e-12);
  EXPECT_NEAR(dot(p.t1, p.t2), 0.0, 1e-12);
}
}  // namespace

// A quadrilateral in a tilted plane: the centre is the area-weighted
// centroid of its triangles C1 C2 C3 and C1 C3 C4, the area their sum,
// the normal that of the corner order, t1 along the first side.
TEST(PATADD, QuadrilateralCentreAndArea) {
  reset_geometry();
  // Corners in the plane z = 0.5 x + 0.25 y, not a parallelogram.
  auto pl = [](double x, double y) { return Vec3{x, y, 0.5 * x + 0.25 * y}; };
  const Vec3 c1 = pl(0, 0), c2 = pl(3, 0.5), c3 = pl(2.5, 2), c4 = pl(-0.5, 1.5);
  PATADD(0, 4, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z, c3.x, c3.y, c3.z, c4.x, c4.y, c4.z);
  ASSERT_EQ(STRCNT.NPAT, 1);
  const PatchRec p = get_patch(1);
  const double a1 = 0.5 * norm(cross(c2 - c1, c3 - c1));
  const double a2 = 0.5 * norm(cross(c3 - c1, c4 - c1));
  const Vec3 g1 = (c1 + c2 + c3) / 3.0, g2 = (c1 + c3 + c4) / 3.0;
  expect_near(p.c, (a1 * g1 + a2 * g2) / (a1 + a2));
  EXPECT_NEAR(p.area, a1 + a2, 1e-12);
  const Vec3 n = Vec3{-0.5, -0.25, 1.0} / norm(Vec3{-0.5, -0.25, 1.0});
  expect_near(normal_of(p), n);
  expect_near(p.t1, (c2 - c1) / norm(c2 - c1));
  expect_orthonormal(p);
  EXPECT_EQ(p.sign, 1.0);
  EXPECT_EQ(patch_index(1), MAXMAT);
}

TEST(PATADDDeathTest, QuadrilateralOutOfPlaneStops) {
  expect_stop(
      [] {
        PATADD(0, 4, 0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0.1);
      },
      "ERROR -- CORNERS OF QUADRILATERAL PATCH DO NOT LIE IN A PLANE");
}

TEST(PATADD, ShapesFromCorners) {
  struct Case { int shape; Vec3 centre; double area; };
  for (Case c : {Case{2, {0.5, 0.5, 0}, 1.0}, Case{3, {2.0 / 3, 1.0 / 3, 0}, 0.5},
                 Case{4, {0.5, 0.5, 0}, 1.0}}) {
    reset_geometry();
    // The quadrilateral's fourth corner closes the unit square.
    PATADD(0, c.shape, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0);
    const PatchRec p = get_patch(1);
    expect_near(p.c, c.centre);
    EXPECT_NEAR(p.area, c.area, 1e-15);
    expect_near(normal_of(p), {0, 0, 1});
    expect_near(p.t1, {1, 0, 0});
    expect_near(p.t2, {0, 1, 0});
  }
  reset_geometry();
  PATADD(0, 4, 0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0);
  expect_near(get_patch(1).c, {1, 0.5, 0});
  EXPECT_NEAR(get_patch(1).area, 2.0, 1e-15);
}

// The arbitrary patch: normal from elevation and azimuth, t1 horizontal
// (or x for a vertical normal), t2 = n x t1.
TEST(PATADD, ArbitraryPatchTangents) {
  const double d = 0.01745329252;
  struct Case { double el, az; Vec3 n, t1, t2; };
  for (Case c : {Case{90 * d, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                 Case{0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                 Case{0, 90 * d, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}) {
    reset_geometry();
    PATADD(0, 1, 1, 2, 3, c.el, c.az, 0.25, 0, 0, 0, 0, 0, 0);
    const PatchRec p = get_patch(1);
    expect_near(p.c, {1, 2, 3});
    EXPECT_EQ(p.area, 0.25);
    expect_near(normal_of(p), c.n, 1e-9);
    expect_near(p.t1, c.t1, 1e-9);
    expect_near(p.t2, c.t2, 1e-9);
  }
}

// SM 2 by 3 over a 2 x 3 rectangle: six unit patches along side 1 first.
TEST(PATADD, SurfaceGridOrder) {
  reset_geometry();
  PATADD(2, 3, 0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0);
  ASSERT_EQ(STRCNT.NPAT, 6);
  EXPECT_EQ(STRCNT.NPATC, 6);
  const double cx[6] = {0.5, 1.5, 0.5, 1.5, 0.5, 1.5}, cy[6] = {0.5, 0.5, 1.5, 1.5, 2.5, 2.5};
  for (int k = 1; k <= 6; ++k) {
    expect_near(get_patch(k).c, {cx[k - 1], cy[k - 1], 0});
    EXPECT_NEAR(get_patch(k).area, 1.0, 1e-15);
  }
}

// Splitting patch 2 of 5 in place: its quarters take 2..5, the later
// patches move to 6..8 unchanged.
TEST(PATSPLIT, QuartersInPlace) {
  reset_geometry();
  for (int k = 1; k <= 5; ++k) {
    const double x = k == 2 ? -0.5 : 10.0 * k;
    PATADD(0, 2, x, -0.5, 0, x + 1, -0.5, 0, x + 1, 0.5, 0, 0, 0, 0);
  }
  expect_near(get_patch(2).c, {0, 0, 0});
  PATSPLIT(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(STRCNT.NPAT, 8);
  EXPECT_EQ(STRCNT.NPATC, 8);
  const Vec3 q[4] = {{0.25, 0.25, 0}, {-0.25, 0.25, 0}, {-0.25, -0.25, 0}, {0.25, -0.25, 0}};
  for (int m = 0; m < 4; ++m) {
    expect_near(get_patch(2 + m).c, q[m]);
    EXPECT_EQ(get_patch(2 + m).area, 0.25);
  }
  for (int k = 3; k <= 5; ++k) EXPECT_EQ(get_patch(k + 3).c.x, 10.0 * k + 0.5);
  EXPECT_EQ(get_patch(1).c.x, 10.5);
}

// Splitting a stored patch appends four quarters and moves the stored one
// away; it keeps its number.
TEST(PATSPLIT, StoredPatchIsCopied) {
  reset_geometry();
  PATADD(0, 2, -0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, 0, 0, 0);
  PATADD(0, 2, 4, 0, 0, 5, 0, 0, 5, 1, 0, 0, 0, 0);
  STRCNT.NPATF = 2;
  STRCNT.NPATB = 3;
  PATSPLIT(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(STRCNT.NPAT, 6);
  EXPECT_EQ(get_patch(1).c.z, 10000.0);
  EXPECT_EQ(get_patch(1).c.x, 0.0);
  EXPECT_EQ(get_patch(2).c.x, 4.5);
  expect_near(get_patch(3).c, {0.25, 0.25, 0});
  expect_near(get_patch(6).c, {0.25, -0.25, 0});
}

TEST(PATADDDeathTest, GridBeyondTheDimensionStops) {
  expect_stop(
      [] {
        PATADD(20, 26, 0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0);
      },
      "NUMBER OF WIRE SEGMENTS AND SURFACE PATCHES EXCEEDS DIMENSION LIMIT.");
}
