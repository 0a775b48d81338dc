// Second reading of the far-field image rules and the near-field point
// routines: which ground each segment's image sees under the cliff and
// screen options, checked by superposition of single-element fields, and
// the boundaries of the inside-wire test of a near-field point.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "results/far_field.hpp"
#include "results/near_field.hpp"
#include "shared/kernel_records.hpp"
#include "tests/unit/field_fixture.hpp"

using namespace fieldfix;
using C = std::complex<double>;

namespace {

// Three short elements; for the direction theta 40, phi 30 degrees the
// reflected ray of each meets z = 0 at (x + z tan40 cos30, y + z tan40 sin30):
//   A (0.1, 0.6, 0.2): x 0.245, radial 0.727 (inside a screen of 0.9)
//   B (0.9, 0.0, 0.3): x 1.118, radial 1.125
//   C (0.2, 1.2, 0.3): x 0.418, radial 1.390
// With the cliff edge at 0.5: A lies before it along x but beyond it
// radially, B beyond it both ways, C before it along x, beyond radially.
struct Element {
  V3 c, d;
  C I;
};
const double S2 = 1 / std::sqrt(2.0);
const Element ELEMENTS[3] = {{{0.1, 0.6, 0.2}, {S2, 0, S2}, C(1.0, 0.3)},
                             {{0.9, 0.0, 0.3}, {0, S2, S2}, C(-0.4, 0.8)},
                             {{0.2, 1.2, 0.3}, {S2, S2, 0}, C(0.6, -0.5)}};
const double TH = 40 * M_PI / 180, PH = 30 * M_PI / 180;
const C Z1 = 1.0 / std::sqrt(C(15.0, -30.0));
const C Z2 = 1.0 / std::sqrt(C(80.0, -300.0));
const double EDGE = 0.5, HEIGHT = 0.37, SCREEN = 0.9, SCNRN = 0.02;
const C SCNFAC(0, 2367.067 / 40);

// Ground of one element's image: the bare first medium, the second medium
// beyond the cliff, or the radial screen.
enum Ground { FIRST, SECOND, SCREENED };

void ground_set_up(int igtyp) {
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = igtyp;
  GNDPAR.GNDZR = Z1;
  GNDPAR.GNDZR2 = Z2;
  GNDPAR.CLFHW = HEIGHT;
  GNDPAR.SCNFAC = SCNFAC;
  GNDPAR.SCNRN = SCNRN;
}

// Far field of element n alone with its image on the given ground.
void single(int n, Ground g, int igtyp, C& eth, C& eph) {
  empty_structure();
  ground_set_up(igtyp);
  const Element& e = ELEMENTS[n];
  add_element(e.c, e.d, 0.05, e.I);
  switch (g) {
    case FIRST:
      GNDPAR.RPMODE = 0;
      break;
    case SECOND:  // every reflection point beyond the edge
      GNDPAR.RPMODE = 2;
      GNDPAR.CLFDW = -1e6;
      break;
    case SCREENED:  // every reflection point on the screen
      GNDPAR.RPMODE = 4;
      GNDPAR.SCNLEN = 1e6;
      break;
  }
  FARFLD(TH, PH, eth, eph);
}

}  // namespace

// Each option decides per element where its image is reflected: the
// straight cliff by the x of the reflection point, the circular cliff by
// its distance from the z axis, the screen (up to its wire length) before
// either; beyond the screen option 4 takes the bare ground, 5 the
// straight cliff, 6 the circular one.  Over a perfect first medium the
// second medium still applies beyond the edge.
TEST(ReviewFarField, EachImageSeesTheGroundAtItsOwnReflectionPoint) {
  struct Case {
    int mode;
    Ground g[3];
  };
  const Case cases[] = {{2, {FIRST, SECOND, FIRST}},    {3, {SECOND, SECOND, SECOND}},
                        {4, {SCREENED, FIRST, FIRST}},  {5, {SCREENED, SECOND, FIRST}},
                        {6, {SCREENED, SECOND, SECOND}}};
  for (int igtyp : {0, 1}) {
    for (const Case& k : cases) {
      C wt = 0, wp = 0;
      for (int n = 0; n < 3; ++n) {
        C et, ep;
        single(n, k.g[n], igtyp, et, ep);
        wt += et;
        wp += ep;
      }
      empty_structure();
      ground_set_up(igtyp);
      for (const Element& e : ELEMENTS) add_element(e.c, e.d, 0.05, e.I);
      GNDPAR.RPMODE = k.mode;
      GNDPAR.CLFDW = EDGE;
      GNDPAR.SCNLEN = SCREEN;
      C eth, eph;
      FARFLD(TH, PH, eth, eph);
      EXPECT_NEAR(std::abs(eth - wt), 0.0, 1e-12 * std::abs(wt)) << "mode " << k.mode << " igtyp " << igtyp;
      EXPECT_NEAR(std::abs(eph - wp), 0.0, 1e-12 * std::abs(wp)) << "mode " << k.mode << " igtyp " << igtyp;
    }
  }
}

namespace {

// One z-directed segment of length L and radius a centred at the origin,
// constant current, thin-wire kernel.
void one_wire(double L, double a) {
  empty_structure();
  add_element({0, 0, 0}, {0, 0, 1}, L, 1.0);
  SEGGEO.SEGRAD(1) = a;
  SRCELM.ELEK = 0;
  SRCELM.ELAPX = 1000.0;
}

}  // namespace

// A point inside the wire sees the field at the wire surface: on the axis
// the axial field is that of the point one radius off the axis.  The test
// is |a| <= 0.5001 L along the axis and |P - c|^2 - a^2 <= 0.9 radius^2
// across it, both limits included.
TEST(ReviewNearField, InsideWireLimitsAreIncluded) {
  const double L = 0.1, a = 0.001;
  one_wire(L, a);
  C ex, ey, ez, sx, sy, sz;

  // Along the axis: exactly at 0.5001 L the point is inside and takes the
  // surface field; just beyond it is an axial point outside the wire.
  const double zin = double(0.5001f) * L;
  PTEFLD(0, 0, zin, ex, ey, ez);
  PTEFLD(a, 0, zin, sx, sy, sz);
  EXPECT_NEAR(std::abs(ez - sz), 0.0, 1e-9 * std::abs(sz));
  const double zout = std::nextafter(zin, 1.0);
  PTEFLD(0, 0, zout, ex, ey, ez);
  PTEFLD(a, 0, zout, sx, sy, sz);
  EXPECT_GT(std::abs(ez - sz), 1e-3 * std::abs(sz));

  // Across the axis, in the plane of the segment centre: radius and offset
  // chosen so that the squared offset equals 0.9 (single precision) times
  // the squared radius exactly, while 0.9 times the radius, times the
  // radius again, rounds below it.  The point inside sees the radius added
  // in quadrature: its axial field is that of the point sqrt(x^2 + r^2)
  // off the axis.
  const double r = 0.006550770429955354, x = 0.0062146064139464025;
  ASSERT_EQ(x * x, double(0.9f) * (r * r));
  one_wire(L, r);
  PTEFLD(x, 0, 0, ex, ey, ez);
  PTEFLD(std::sqrt(x * x + r * r), 0, 0, sx, sy, sz);
  EXPECT_NEAR(std::abs(ez - sz), 0.0, 1e-9 * std::abs(sz));
}
