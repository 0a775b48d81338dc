#include "model/wire_generators.hpp"

#include <cmath>

#include "tests/unit/geometry_test_util.hpp"

using namespace geomtest;

// A tapered wire: successive lengths in the given ratio, summing to the wire
// length, along the wire's line, with the last end exactly on end 2 and the
// radii from the first to the last radius.
TEST(WIRGEN, TaperedSegmentsFormTheGeometricSeries) {
  reset_geometry();
  const Vec3 a{1, 2, 3}, b{4, -2, 7.5};
  const double L = dist(a, b);
  const double ratio = 1.3, r1 = 0.01, r5 = 0.04;
  const double rr = std::pow(r5 / r1, 1.0 / 4.0);
  WIRGEN(a.x, a.y, a.z, b.x, b.y, b.z, r1, ratio, rr, 5, 7);
  ASSERT_EQ(STRCNT.NSEG, 5);
  double sum = 0;
  for (int i = 1; i <= 5; ++i) {
    const double li = dist(seg_end1(i), seg_end2(i));
    sum += li;
    if (i > 1) { EXPECT_NEAR(li / dist(seg_end1(i - 1), seg_end2(i - 1)), ratio, 1e-12); }
    // On the line from a to b, in order.
    EXPECT_NEAR(dist(a, seg_end1(i)) + dist(seg_end1(i), b), L, 1e-12);
    if (i > 1) { EXPECT_EQ(seg_end1(i).x, seg_end2(i - 1).x); }
    EXPECT_EQ(SEGGEO.ITAG(i), 7);
  }
  EXPECT_NEAR(sum, L, 1e-12);
  EXPECT_EQ(seg_end2(5).x, b.x);
  EXPECT_EQ(seg_end2(5).y, b.y);
  EXPECT_EQ(seg_end2(5).z, b.z);
  EXPECT_EQ(seg_end1(1).x, a.x);
  EXPECT_DOUBLE_EQ(SEGGEO.SEGRAD(1), r1);
  EXPECT_NEAR(SEGGEO.SEGRAD(5), r5, 1e-15);
}

// A ratio within 1e-6 of 1 gives equal segments; just outside it, the
// tapered formula still sums to the wire length.
TEST(WIRGEN, RatioNearOne) {
  for (double ratio : {1.0000005, 1.00001}) {
    reset_geometry();
    WIRGEN(0, 0, 0, 0, 0, 2, 0.001, ratio, 1.0, 4, 1);
    double sum = 0;
    for (int i = 1; i <= 4; ++i) sum += dist(seg_end1(i), seg_end2(i));
    EXPECT_NEAR(sum, 2.0, 1e-12);
    const double l1 = dist(seg_end1(1), seg_end2(1)), l4 = dist(seg_end1(4), seg_end2(4));
    if (ratio < 1.000001)
      EXPECT_NEAR(l4, l1, 1e-14);
    else
      EXPECT_NEAR(l4 / l1, std::pow(ratio, 3), 1e-10);
    EXPECT_EQ(seg_end2(4).z, 2.0);
  }
}

TEST(WIRGEN, OneSegmentKeepsBothEndsAndNoneAddsNothing) {
  reset_geometry();
  WIRGEN(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.01, 1.0, 1.0, 1, 3);
  EXPECT_EQ(STRCNT.NSEG, 1);
  EXPECT_EQ(seg_end1(1).y, 0.2);
  EXPECT_EQ(seg_end2(1).z, 0.6);
  STRCNT.ISYMF = 2;
  STRCNT.NSEGC = 0;
  WIRGEN(0, 0, 0, 1, 0, 0, 0.01, 1.0, 1.0, 0, 3);
  EXPECT_EQ(STRCNT.NSEG, 1);
  EXPECT_EQ(STRCNT.ISYMF, 0);  // symmetry ends even without new segments
  EXPECT_EQ(STRCNT.NSEGC, 1);
}

// GA 0..360 closes its ring; every end lies on the circle in y = 0 and every
// chord is 2 R sin(pi / N).
TEST(ARCGEN, FullCircleClosesTheRing) {
  reset_geometry();
  const double R = 0.75;
  const int N = 12;
  ARCGEN(2, N, R, 0.0, 360.0, 0.001);
  ASSERT_EQ(STRCNT.NSEG, N);
  EXPECT_LT(dist(seg_end2(N), seg_end1(1)), 1e-9);
  for (int i = 1; i <= N; ++i) {
    const Vec3 p = seg_end1(i);
    EXPECT_NEAR(std::hypot(p.x, p.z), R, 1e-12);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_NEAR(dist(seg_end1(i), seg_end2(i)), 2 * R * std::sin(M_PI / N), 1e-9);
    EXPECT_EQ(SEGGEO.ITAG(i), 2);
  }
}

TEST(ARCGEN, HalfCircleFromTopToBottom) {
  reset_geometry();
  ARCGEN(1, 2, 1.0, 90.0, -90.0, 0.001);
  EXPECT_NEAR(dist(seg_end1(1), {0, 0, 1}), 0, 1e-9);
  EXPECT_NEAR(dist(seg_end2(1), {1, 0, 0}), 0, 1e-9);
  EXPECT_NEAR(dist(seg_end2(2), {0, 0, -1}), 0, 1e-9);
}

TEST(ARCGENDeathTest, SpanBeyondAFullTurnStops) {
  expect_stop(
      [] {
        ARCGEN(1, 8, 1.0, 0.0, 360.00001, 0.001);
      },
      "ERROR -- ARC ANGLE EXCEEDS 360. DEGREES");
}

// A circular helix: points at radius R with angle 2 pi z / S; the printed
// pitch is atan(S / (pi D)) and the wire per turn sqrt((pi D)^2 + S^2),
// which the segment chords approach with many segments per turn.
TEST(SPIRGEN, CircularHelixPitchAndLengthPerTurn) {
  reset_geometry();
  const std::string rpath = scratch_path("helix.txt");
  ASSERT_TRUE(REPORT.open_write(rpath));
  const double S = 0.3, R = 0.2, H = 0.6;  // two turns
  const int N = 400;
  SPIRGEN(S, H, R, 0.0, R, 0.0, 0.001, N, 4);
  REPORT.close();
  ASSERT_EQ(STRCNT.NSEG, N);
  double wire = 0;
  for (int i = 1; i <= N; ++i) {
    const Vec3 p = seg_end2(i);
    EXPECT_NEAR(std::hypot(p.x, p.y), R, 1e-12);
    const double th = 2 * M_PI * p.z / S;
    EXPECT_NEAR(p.x, R * std::cos(th), 1e-6);
    wire += dist(seg_end1(i), seg_end2(i));
  }
  EXPECT_NEAR(seg_end2(N).z, H, 1e-12);
  const double perturn = std::sqrt(std::pow(M_PI * 2 * R, 2) + S * S);
  EXPECT_NEAR(wire / 2, perturn, 1e-4);
  const double pitch = std::atan(S / (M_PI * 2 * R)) * 180 / M_PI;
  char expect[160];
  std::snprintf(expect, sizeof expect, "     THE PITCH ANGLE IS%10.4f\n     THE LENGTH OF WIRE/TURN IS%10.4f\n",
                pitch, perturn);
  EXPECT_EQ(take_file(rpath), expect);
}

// A negative total length winds the other way: x and y exchanged over the
// same heights.
TEST(SPIRGEN, NegativeLengthReversesTheWinding) {
  reset_geometry();
  REPORT.close();
  SPIRGEN(1.0, 1.0, 0.5, 0.0, 0.5, 0.0, 0.001, 8, 1);
  std::vector<Vec3> pos;
  for (int i = 1; i <= 8; ++i) pos.push_back(seg_end2(i));
  reset_geometry();
  SPIRGEN(1.0, -1.0, 0.5, 0.0, 0.5, 0.0, 0.001, 8, 1);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(seg_end2(i).x, pos[i - 1].y);
    EXPECT_EQ(seg_end2(i).y, pos[i - 1].x);
    EXPECT_EQ(seg_end2(i).z, pos[i - 1].z);
  }
}

// Spiral: radii linear in height; the y radius grows from 0 to HRX2 when
// both y radii are 0; the cone angle is printed in radians.
TEST(SPIRGEN, SpiralRadiiAndConeAngle) {
  reset_geometry();
  const std::string rpath = scratch_path("spiral.txt");
  ASSERT_TRUE(REPORT.open_write(rpath));
  SPIRGEN(0.4, 1.0, 0.1, 0.0, 0.2, 0.0, 0.001, 10, 1);
  REPORT.close();
  EXPECT_EQ(take_file(rpath), "     THE CONE ANGLE OF THE SPIRAL IS    0.0997\n");
  for (int i = 1; i <= 10; ++i) {
    const Vec3 p = seg_end2(i);
    const double th = 2 * 3.1415926 * p.z / 0.4;
    EXPECT_NEAR(p.x, (0.1 + 0.1 * p.z) * std::cos(th), 1e-12);
    EXPECT_NEAR(p.y, (0.2 * p.z) * std::sin(th), 1e-12);
  }
}

// The perimeter used for an elliptical helix against a brute-force
// quadrature of the ellipse's arc length.
TEST(SPIRGEN, EllipsePerimeterAgainstQuadrature) {
  for (double b : {1.0, 0.8, 0.5, 0.2}) {
    const double a = 1.0;
    const int n = 200000;
    double p = 0;
    for (int k = 0; k < n; ++k) {
      const double t = (k + 0.5) * 2 * M_PI / n;
      p += std::hypot(a * std::sin(t), b * std::cos(t)) * 2 * M_PI / n;
    }
    EXPECT_NEAR(ellipse_perimeter(a, b) / p, 1.0, 2e-5) << b;
    EXPECT_NEAR(ellipse_perimeter(-b, a), ellipse_perimeter(a, b), 1e-15);
  }
  double pitch, len;
  helix_turn(3.0, 4.0, pitch, len);
  EXPECT_NEAR(len, 5.0, 1e-6);
  EXPECT_NEAR(pitch, std::atan(4.0 / 3.0) * 180 / M_PI, 1e-5);
}
