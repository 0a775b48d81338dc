// Near fields of prescribed currents: far from the structure they become
// the radiated wave (E = far field exp(-jkR)/R, H = r x E / eta), and the
// grid walk prints Cartesian points in its columns.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

#include "results/far_field.hpp"
#include "results/near_field.hpp"
#include "shared/kernel_records.hpp"
#include "tests/unit/field_fixture.hpp"
#include "tests/pattern_report.hpp"
#include "tests/unit/report_capture.hpp"

using namespace fieldfix;
using C = std::complex<double>;

namespace {

struct Fields {
  C ex, ey, ez, hx, hy, hz;
};

// Near E and H at distance R (wavelengths) in the direction (th, ph).
Fields near_at(double R, double th, double ph) {
  const double x = R * std::sin(th) * std::cos(ph), y = R * std::sin(th) * std::sin(ph),
               z = R * std::cos(th);
  Fields f;
  PTEFLD(x, y, z, f.ex, f.ey, f.ez);
  PTHFLD(x, y, z, f.hx, f.hy, f.hz);
  return f;
}

void structure_with_wires_and_patch() {
  empty_structure();
  const double s = 1 / std::sqrt(2.0);
  add_dipole({0, 0, 0}, {0, 0, 1}, 0.5, 11, 1e-3, 1.0);
  add_dipole({0.3, 0.1, 0.1}, {s, s, 0}, 0.5, 11, 1e-3, C(0.2, 0.5), 2);
  STRCNT.NPAT = 1;
  const int q = STRCNT.NDIM;
  SEGGEO.SEGX(q) = -0.2, SEGGEO.SEGY(q) = 0.0, SEGGEO.SEGZ(q) = 0.2;
  SEGGEO.SEGRAD(q) = 0.01;
  SEGGEO.SEGLEN(q) = 1, SEGGEO.SEGCX(q) = 0, SEGGEO.SEGCY(q) = 0;  // t1 = x
  SEGGEO.PT2X(q) = 0, SEGGEO.PT2Y(q) = 1, SEGGEO.PT2Z(q) = 0;      // t2 = y
  SEGSZ.SEGCZ(q) = 1;
  const int e = STRCNT.NSEG;
  CURVEC(e + 1) = C(3.0, 1.0), CURVEC(e + 2) = C(-2.0, 0.5), CURVEC(e + 3) = 0.0;
  SRCELM.ELEK = 0;
}

}  // namespace

// At 100 wavelengths the near field of two dipoles and a patch agrees with
// the far field of FARFLD within 1 %, both through the lumped segment form
// (approximation range 1) and through the thin-wire kernel (range 1000);
// |E|/|H| is the free-space impedance and H = r x E / eta.
TEST(NearField, FarAwayTheNearFieldIsTheRadiatedWave) {
  const double R = 100.0;
  for (double apx : {1.0, 1e3}) {
    structure_with_wires_and_patch();
    SRCELM.ELAPX = apx;
    for (auto [thd, phd] : {std::pair{90.0, 0.0}, {60.0, 30.0}, {45.0, 200.0}, {120.0, 300.0}}) {
      const double th = thd * M_PI / 180, ph = phd * M_PI / 180;
      C eth, eph;
      FARFLD(th, ph, eth, eph);
      const C w = std::exp(C(0, -2 * M_PI * R)) / R;
      const V3 r{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      const V3 t{std::cos(th) * std::cos(ph), std::cos(th) * std::sin(ph), -std::sin(th)};
      const V3 p{-std::sin(ph), std::cos(ph), 0};
      const C fx = w * (eth * t.x + eph * p.x), fy = w * (eth * t.y + eph * p.y),
              fz = w * (eth * t.z + eph * p.z);
      const Fields n = near_at(R, th, ph);
      const double emag = std::sqrt(std::norm(fx) + std::norm(fy) + std::norm(fz));
      const double err = std::sqrt(std::norm(n.ex - fx) + std::norm(n.ey - fy) + std::norm(n.ez - fz));
      EXPECT_LT(err, 0.01 * emag) << apx << " " << thd << " " << phd;
      const double en = std::sqrt(std::norm(n.ex) + std::norm(n.ey) + std::norm(n.ez));
      const double hn = std::sqrt(std::norm(n.hx) + std::norm(n.hy) + std::norm(n.hz));
      EXPECT_NEAR(en / hn, 376.7, 0.01 * 376.7);
      // r x E / eta
      const C gx = (r.y * n.ez - r.z * n.ey) / ETA, gy = (r.z * n.ex - r.x * n.ez) / ETA,
              gz = (r.x * n.ey - r.y * n.ex) / ETA;
      const double herr = std::sqrt(std::norm(n.hx - gx) + std::norm(n.hy - gy) + std::norm(n.hz - gz));
      EXPECT_LT(herr, 0.01 * hn);
    }
  }
}

// A spherical request prints the Cartesian point in metres; a count of 0
// prints only the header.
TEST(NearField, GridPrintsCartesianPointsInItsColumns) {
  REQUIRE_FORMAT_WRITER();
  structure_with_wires_and_patch();
  SRCELM.ELAPX = 1.0;
  SEGGEO.WAVLEN = 2.0;  // metres in the report, wavelengths in the kernels
  FLDPAR_t& F = FLDPAR;
  F.NFKIND = 0;
  F.NFCRD = 1;
  F.NFX0 = 10, F.NFDX = 0, F.NFNX = 1;   // r
  F.NFY0 = 0, F.NFDY = 90, F.NFNY = 2;   // phi
  F.NFZ0 = 90, F.NFDZ = 0, F.NFNZ = 1;   // theta
  PLTFLG.PLKIND = 0;
  std::vector<std::string> ls;
  {
    ReportCapture cap("near_grid");
    NFGRID();
    ls = cap.lines();
  }
  ASSERT_EQ(ls.size(), 8u + 2u);
  EXPECT_EQ(ls[3], std::string(35, ' ') + "- - - NEAR ELECTRIC FIELDS - - -");
  const double pts[2][3] = {{10, 0, 0}, {0, 10, 0}};
  for (int k = 0; k < 2; ++k) {
    patrep::NearLine n;
    ASSERT_TRUE(patrep::parse_near_line(ls[8 + k], n)) << ls[8 + k];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(n.x[c], pts[k][c], 1e-4);
    C ex, ey, ez;
    PTEFLD(pts[k][0] / 2, pts[k][1] / 2, pts[k][2] / 2, ex, ey, ez);
    const C comp[3] = {ex, ey, ez};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(n.mag[c], std::abs(comp[c]), 1e-4 * std::abs(comp[c]) + 1e-30);
      if (std::abs(comp[c]) > 0) { EXPECT_NEAR(n.ph[c], std::arg(comp[c]) * 180 / M_PI, 0.006); }
    }
  }
  F.NFNY = 0;
  {
    ReportCapture cap("near_grid_empty");
    NFGRID();
    EXPECT_EQ(cap.lines().size(), 8u);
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
TEST(NearField, InsideWireLimitsAreIncluded) {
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
