// Current basis functions: the conditions they are built to satisfy at
// junctions, free ends and the ground, checked on the pieces they return.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/fields/basis_functions.hpp"
#include "shared/basis_records.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"

namespace {

const double K = 2.0 * 3.14159265358979323846;
const double PI = 3.14159265358979323846;

struct Geo {
  double len, rad;
};

// Segments 1..n with the given lengths and radii (wavelengths), all ends
// free.
void segments(const std::vector<Geo>& g) {
  reset_records(500);
  STRCNT.NSEG = static_cast<int>(g.size());
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    SEGGEO.SEGLEN(i) = g[i - 1].len;
    SEGGEO.SEGRAD(i) = g[i - 1].rad;
    SEGGEO.JCON1(i) = SEGGEO.JCON2(i) = 0;
  }
}

// Join the listed (segment, end) pairs into one junction ring: each end's
// code names the next segment, negative when the next segment meets with
// the same-numbered end.
using End = std::pair<int, int>;
void junction(const std::vector<End>& ends) {
  const int n = static_cast<int>(ends.size());
  for (int k = 0; k < n; ++k) {
    const auto [a, ea] = ends[k];
    const auto [b, eb] = ends[(k + 1) % n];
    const int code = ea == eb ? -b : b;
    (ea == 1 ? SEGGEO.JCON1(a) : SEGGEO.JCON2(a)) = code;
  }
}

// Current of one basis function on a segment: A + B sin(ks) + C cos(ks).
struct Piece {
  double a = 0, b = 0, c = 0;
  double at(double s) const { return a + b * std::sin(K * s) + c * std::cos(K * s); }
  double slope(double s) const { return K * (b * std::cos(K * s) - c * std::sin(K * s)); }
  double size() const { return std::fabs(a) + std::fabs(b) + std::fabs(c); }
};

// The pieces of the basis function in SEGBAS (after TBF), summed per
// segment (a ground image adds to the segment's own piece).
std::map<int, Piece> pieces() {
  std::map<int, Piece> m;
  for (int n = 1; n <= SEGBAS.NBAS; ++n) {
    Piece& p = m[SEGBAS.BASJ(n)];
    p.a += SEGBAS.BASA(n);
    p.b += SEGBAS.BASB(n);
    p.c += SEGBAS.BASC(n);
  }
  return m;
}

double end_s(int seg, int end) { return (end == 1 ? -0.5 : 0.5) * SEGGEO.SEGLEN(seg); }

// Radius factor of the junction charge condition: the charge density of
// each wire at a junction is proportional to 1/(ln(2/(ka)) - gamma).
double radius_factor(int seg) {
  return 1.0 / (std::log(2.0 / (K * SEGGEO.SEGRAD(seg))) - 0.5772156649);
}

// Kirchhoff's current law and the charge condition at one junction for
// the basis function in SEGBAS.
void expect_junction_conditions(const std::vector<End>& ends) {
  const auto m = pieces();
  double sum = 0, scale = 0;
  std::vector<double> q;
  for (auto [seg, end] : ends) {
    ASSERT_TRUE(m.count(seg)) << "segment " << seg << " missing";
    const Piece& p = m.at(seg);
    const double s = end_s(seg, end);
    // Current flowing into the junction.
    const double in = end == 2 ? p.at(s) : -p.at(s);
    sum += in;
    scale += std::fabs(in);
    q.push_back(p.slope(s) / radius_factor(seg));
  }
  EXPECT_LT(std::fabs(sum), 1e-7 * scale) << "current continuity";
  for (double v : q) EXPECT_NEAR(v, q[0], 1e-6 * std::fabs(q[0])) << "charge condition";
}

// Free end of segment seg: the current vanishes, or with the end cap it
// matches the charge on the cap: I = +-(X/k) dI/ds (outward).
void expect_free_end(int seg, int end, bool cap) {
  const Piece p = pieces().at(seg);
  const double s = end_s(seg, end);
  double x = 0;
  if (cap) {
    const double xa = PI * SEGGEO.SEGRAD(seg);
    x = xa * (1.0 - 0.5 * xa * xa) / (1.0 - xa * xa);
  }
  const double outward = end == 2 ? 1.0 : -1.0;
  EXPECT_NEAR(p.at(s) + outward * (x / K) * p.slope(s), 0.0, 1e-8 * std::fabs(p.slope(s)))
      << "free end " << end << " of segment " << seg;
}

// A neighbour's piece vanishes at the neighbour's far end.
void expect_far_end_zero(int seg, int far_end) {
  const Piece p = pieces().at(seg);
  EXPECT_NEAR(p.at(end_s(seg, far_end)), 0.0, 1e-12 * p.size()) << "far end of " << seg;
}

}  // namespace

// Two-, three- and four-wire junctions of wires of unequal radii and
// lengths, met with either end; every basis function keeps the current
// continuous and the charge condition at the junction, vanishes at the far
// ends of its neighbours and meets the free-end condition at its own other
// end, with and without the end cap.  One short wire takes the series form
// of 1 - cos 2x.
TEST(BasisFunctions, JunctionsOfTwoThreeAndFourWires) {
  const std::vector<Geo> g{{0.05, 0.001}, {0.08, 0.003}, {0.11, 0.0005}, {0.004, 0.002}};
  const std::vector<End> ends{{1, 2}, {2, 1}, {3, 2}, {4, 1}};
  for (int n = 2; n <= 4; ++n) {
    const std::vector<End> j(ends.begin(), ends.begin() + n);
    segments(std::vector<Geo>(g.begin(), g.begin() + n));
    junction(j);
    for (int capsw : {0, 1}) {
      for (auto [seg, end] : j) {
        SCOPED_TRACE(testing::Message() << n << " wires, basis " << seg << ", cap " << capsw);
        TBF(seg, capsw);
        EXPECT_EQ(SEGBAS.NBAS, n);
        EXPECT_EQ(SEGBAS.BASJ(SEGBAS.NBAS), seg);
        EXPECT_EQ(SEGBAS.BASA(SEGBAS.NBAS), -1.0);
        expect_junction_conditions(j);
        expect_free_end(seg, 3 - end, capsw != 0);
        for (auto [o, oe] : j)
          if (o != seg) expect_far_end_zero(o, 3 - oe);
      }
    }
  }
}

// A segment with junctions at both ends (a wire continuing at end 1 and a
// three-wire junction at end 2): the conditions hold at both junctions.
TEST(BasisFunctions, JunctionsAtBothEnds) {
  segments({{0.06, 0.001}, {0.09, 0.002}, {0.07, 0.0007}, {0.05, 0.004}});
  const std::vector<End> j1{{1, 2}, {2, 1}};
  const std::vector<End> j2{{2, 2}, {3, 1}, {4, 2}};
  junction(j1);
  junction(j2);
  TBF(2, 1);
  EXPECT_EQ(SEGBAS.NBAS, 4);
  EXPECT_EQ(SEGBAS.BASJ(1), 1);  // end 1 first, then end 2 in ring order
  EXPECT_EQ(SEGBAS.BASJ(2), 3);
  EXPECT_EQ(SEGBAS.BASJ(3), 4);
  expect_junction_conditions(j1);
  expect_junction_conditions(j2);
  expect_far_end_zero(1, 1);
  expect_far_end_zero(3, 2);
  expect_far_end_zero(4, 1);
}

// An end on the ground plane joins the segment to its own image: the
// current there does not vanish and its slope (the charge) does, while the
// other end keeps its own condition.  An end joined to a patch is treated
// alike.
TEST(BasisFunctions, EndOnTheGroundJoinsItsImage) {
  segments({{0.1, 0.001}, {0.07, 0.002}});
  SEGGEO.JCON1(1) = 1;
  for (int capsw : {0, 1}) {
    TBF(1, capsw);
    EXPECT_EQ(SEGBAS.NBAS, 2);
    EXPECT_EQ(SEGBAS.BASJ(1), 1);
    const Piece p = pieces().at(1);
    const double s = end_s(1, 1);
    EXPECT_GT(std::fabs(p.at(s)), 0.1 * std::fabs(p.at(0.0)));
    EXPECT_NEAR(p.slope(s), 0.0, 1e-8 * std::fabs(p.slope(end_s(1, 2))));
    expect_free_end(1, 2, capsw != 0);
  }
  // With a wire joined at end 2.
  junction({{1, 2}, {2, 1}});
  TBF(1, 1);
  const Piece p = pieces().at(1);
  EXPECT_NEAR(p.slope(end_s(1, 1)), 0.0, 1e-8 * std::fabs(p.slope(end_s(1, 2))));
  expect_junction_conditions({{1, 2}, {2, 1}});
  // A patch join at end 1 gives the same pieces.
  const auto ground = pieces();
  SEGGEO.JCON1(1) = 10003;
  TBF(1, 1);
  const auto patch = pieces();
  EXPECT_EQ(ground.at(1).b, patch.at(1).b);
  EXPECT_EQ(ground.at(2).c, patch.at(2).c);
  // TRIO adds no entry for the ground or patch end.
  TRIO(1);
  EXPECT_EQ(SEGBAS.NBAS, 2);
}

// TRIO lists, for one segment, the pieces of every basis function that
// reaches it: each equals that basis function's piece from TBF.
TEST(BasisFunctions, TrioCollectsThePiecesOfTheNeighbours) {
  segments({{0.06, 0.001}, {0.09, 0.002}, {0.07, 0.0007}, {0.05, 0.004}});
  junction({{1, 2}, {2, 1}});
  junction({{2, 2}, {3, 1}, {4, 2}});
  SEGGEO.JCON1(1) = 1;  // on the ground
  for (int j = 1; j <= 4; ++j) {
    TRIO(j);
    std::vector<std::pair<int, Piece>> trio;
    for (int n = 1; n <= SEGBAS.NBAS; ++n)
      trio.push_back({SEGBAS.BASJ(n), {SEGBAS.BASA(n), SEGBAS.BASB(n), SEGBAS.BASC(n)}});
    EXPECT_EQ(trio.back().first, j);
    for (auto [i, pt] : trio) {
      TBF(i, 1);
      const Piece pb = pieces().at(j);
      EXPECT_NEAR(pt.a, pb.a, 1e-14) << "basis " << i << " on " << j;
      EXPECT_NEAR(pt.b, pb.b, 1e-14);
      EXPECT_NEAR(pt.c, pb.c, 1e-14);
      double a, b, c;
      SBF(i, j, a, b, c);
      EXPECT_EQ(a, pt.a);
    }
  }
}

// 30 wires at one junction (29 neighbours) fit; a 31st stops the run with
// the connection error of the routine that meets it.
TEST(BasisFunctionsDeathTest, JunctionLimitAndBrokenRings) {
  auto star = [](int n) {
    segments(std::vector<Geo>(n, Geo{0.05, 0.001}));
    std::vector<End> e;
    for (int i = 1; i <= n; ++i) e.push_back({i, 1});
    junction(e);
  };
  star(30);
  TBF(7, 1);
  EXPECT_EQ(SEGBAS.NBAS, 30);
  TRIO(7);
  EXPECT_EQ(SEGBAS.NBAS, 30);
  star(31);
  EXPECT_EXIT({ REPORT.attach(stderr); TBF(7, 1); }, testing::ExitedWithCode(1),
              " TBF - SEGMENT CONNECTION ERROR FOR SEGMENT    7\n");
  // TRIO meets the limit first in the SBF call of its first neighbour.
  EXPECT_EXIT({ REPORT.attach(stderr); TRIO(7); }, testing::ExitedWithCode(1),
              " SBF - SEGMENT CONNECTION ERROR FOR SEGMENT    8\n");
  double a, b, c;
  EXPECT_EXIT({ REPORT.attach(stderr); SBF(7, 7, a, b, c); }, testing::ExitedWithCode(1),
              " SBF - SEGMENT CONNECTION ERROR FOR SEGMENT    7\n");
  // A ring that runs into a free end.
  segments({{0.05, 0.001}, {0.05, 0.001}, {0.05, 0.001}});
  SEGGEO.JCON2(1) = 2;  // end 2 of 1 meets end 1 of 2, whose code is 0
  EXPECT_EXIT({ REPORT.attach(stderr); TBF(1, 1); }, testing::ExitedWithCode(1),
              " TBF - SEGMENT CONNECTION ERROR FOR SEGMENT    1\n");
  EXPECT_EXIT({ REPORT.attach(stderr); SBF(1, 2, a, b, c); }, testing::ExitedWithCode(1),
              " SBF - SEGMENT CONNECTION ERROR FOR SEGMENT    1\n");
  SEGGEO.JCON2(1) = 0;
  SEGGEO.JCON1(2) = -3;  // end 1 of 2 meets end 1 of 3, whose code is 0
  EXPECT_EXIT({ REPORT.attach(stderr); TRIO(2); }, testing::ExitedWithCode(1),
              " TRIO - SEGMENT CONNENTION ERROR FOR SEGMENT    2\n");
  // A code beyond the segments is a connection error, not a stray read.
  SEGGEO.JCON1(2) = 0;
  SEGGEO.JCON2(3) = 250;
  EXPECT_EXIT({ REPORT.attach(stderr); TBF(3, 1); }, testing::ExitedWithCode(1),
              " TBF - SEGMENT CONNECTION ERROR FOR SEGMENT    3\n");
}
