// Field near the ground surface of prescribed currents: the space wave of a
// dipole in free space, the Norton ground wave and wave tilt of a short
// vertical element on a lossy ground, the ground wave turning into the
// space wave with Fresnel reflection far from the ground, symmetry under
// rotation about the vertical axis, and the stops at undefined points.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "results/far_field.hpp"
#include "results/field_near_ground.hpp"
#include "shared/kernel_records.hpp"
#include "shared/fmt.hpp"
#include "tests/surface_wave_reference.hpp"
#include "tests/unit/field_fixture.hpp"

using namespace fieldfix;
using C = std::complex<double>;

namespace {

struct Near {
  C th, ph, rad;
};
Near radgnd(double rho, double phdeg, double z, C zr, int ignd) {
  Near n;
  RADGND(rho, phdeg * M_PI / 180, z, n.th, n.ph, n.rad, zr, ignd);
  return n;
}

void finite_ground(C eps) {
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = 0;
  GNDPAR.GNDZR = 1.0 / std::sqrt(eps);
}

TEST(GroundField, FreeSpaceGivesTheDipoleSpaceWave) {
  // Half-wave dipole along z: E(theta) = j eta I0/(2 pi R) exp(-jkR)
  // cos(pi/2 cos th)/sin th, no E(phi), no radial field.
  empty_structure();
  const C I0(0.7, -0.2);
  add_dipole({0, 0, 0}, {0, 0, 1}, 0.5, 21, 1e-4, I0);
  for (double R : {50.0, 2e5}) {
    for (double thdeg : {90.0, 60.0, 25.0}) {
      const double th = thdeg * M_PI / 180;
      const double z = thdeg == 90.0 ? 0.0 : R * std::cos(th);
      const double rho = R * std::sin(th);
      const Near n = radgnd(rho, 33.0, z, GNDPAR.GNDZR, 1);
      const double Rr = std::hypot(rho, z);
      const C ref = C(0, ETA / (2 * M_PI)) * I0 * std::exp(C(0, -TWO_PI * Rr)) / Rr *
                    std::cos(M_PI / 2 * std::cos(th)) / std::sin(th);
      EXPECT_LT(std::abs(n.th - ref), 1e-6 * std::abs(ref)) << R << " " << thdeg;
      EXPECT_LT(std::abs(n.ph), 1e-9 * std::abs(ref));
      EXPECT_EQ(n.rad, C(0.0, 0.0));
    }
  }
}

TEST(GroundField, SpaceWaveWhereTheGroundWaveDoesNotApply) {
  // |Zr| > 0.5 and points beyond 1e5 wavelengths take the space wave with
  // a radial field of exactly 0; a ground of |Zr| <= 0.5 has a radial field.
  empty_structure();
  add_element({0, 0, 0.2}, {0, 0, 1}, 0.02, 1.0);
  finite_ground(C(3.0, -0.5));  // |Zr| = 0.57
  EXPECT_EQ(radgnd(100.0, 0.0, 0.0, GNDPAR.GNDZR, 2).rad, C(0.0, 0.0));
  finite_ground(C(15.0, -30.0));
  EXPECT_EQ(radgnd(1.2e5, 0.0, 0.0, GNDPAR.GNDZR, 2).rad, C(0.0, 0.0));
  EXPECT_NE(radgnd(100.0, 0.0, 0.0, GNDPAR.GNDZR, 2).rad, C(0.0, 0.0));
}

TEST(GroundField, ShortVerticalElementFollowsNortonsGroundWave) {
  // A short vertical element just above sea water at 10 MHz, points on the
  // surface: E(theta) = -E_z = -2 x free-space field x F(w), Norton's
  // attenuation of the numerical distance w = -j pi R (eps - 1)/eps^2,
  // the radial field the wave tilt of it, no azimuthal field, whatever the
  // azimuth.
  empty_structure();
  const double L = 0.01;
  add_element({0, 0, 0.006}, {0, 0, 1}, L, 1.0);
  const C eps = surfref::ground_permittivity(80.0, 5.0, 29.9792458);
  finite_ground(eps);
  const C tilt = surfref::wave_tilt(eps);
  for (double R : {300.0, 3e3, 3e4, 9e4}) {
    const C w = surfref::numerical_distance(eps, R);
    const C ez = C(0, -ETA / 2) * L * std::exp(C(0, -TWO_PI * R)) / R * 2.0 * surfref::norton_F(w);
    for (double ph : {0.0, 77.0, 200.0}) {
      const Near n = radgnd(R, ph, 0.0, GNDPAR.GNDZR, 2);
      // Induction terms ~1/(kR), the attenuation function's expansion
      // near |w| = 10, the source height against |U| (6e-4/R vs 0.01).
      EXPECT_LT(std::abs(n.th + ez), 5e-3 * std::abs(ez)) << "R " << R << " phi " << ph;
      EXPECT_LT(std::abs(n.rad / n.th + tilt), 5e-3 * std::abs(tilt)) << "R " << R;
      EXPECT_LT(std::abs(n.ph), 1e-9 * std::abs(n.th));
    }
  }
}

// A structure with vertical, horizontal and tilted currents above the
// ground, rotated about the z axis by rot degrees.
void mixed_structure(double rot) {
  empty_structure();
  const double c = std::cos(rot * M_PI / 180), s = std::sin(rot * M_PI / 180);
  auto R = [&](V3 v) { return V3{c * v.x - s * v.y, s * v.x + c * v.y, v.z}; };
  add_dipole(R({0.2, -0.1, 0.5}), {0, 0, 1}, 0.5, 9, 1e-4, C(1.0, 0.3));
  add_dipole(R({-0.3, 0.4, 0.3}), R({0.6, 0.8, 0}), 0.45, 9, 1e-4, C(-0.4, 0.8));
  add_dipole(R({0.1, 0.2, 0.6}), R({0.48, -0.36, 0.8}), 0.3, 5, 1e-4, C(0.2, -0.5));
}

TEST(GroundField, FarFromTheGroundTheGroundWaveIsTheReflectedSpaceWave) {
  // At elevations well above the ground the surface wave has decayed and
  // the ground-wave sum equals the far field with the Fresnel image, times
  // exp(-jkR)/R; the radial field is of order 1/(kR).
  mixed_structure(0.0);
  finite_ground(C(15.0, -30.0));
  for (double el : {10.0, 35.0, 70.0}) {
    for (double ph : {0.0, 130.0}) {
      const double R = 9e4;
      const double z = R * std::sin(el * M_PI / 180), rho = R * std::cos(el * M_PI / 180);
      const Near n = radgnd(rho, ph, z, GNDPAR.GNDZR, 2);
      C eth, eph;
      FARFLD(std::atan(rho / z), ph * M_PI / 180, eth, eph);
      const C e0 = std::exp(C(0, -TWO_PI * std::hypot(rho, z))) / std::hypot(rho, z);
      const double scale = std::abs(eth * e0) + std::abs(eph * e0);
      EXPECT_LT(std::abs(n.th - eth * e0), 2e-4 * scale) << "el " << el << " phi " << ph;
      EXPECT_LT(std::abs(n.ph - eph * e0), 2e-4 * scale) << "el " << el << " phi " << ph;
      EXPECT_LT(std::abs(n.rad), 1e-4 * scale);
    }
  }
}

TEST(GroundField, ContinuousAcrossTheSpaceWaveDistance) {
  // Just inside and just beyond 1e5 wavelengths at 5 degrees elevation:
  // ground wave and space wave give the same field times distance.
  mixed_structure(0.0);
  finite_ground(C(15.0, -30.0));
  const double el = 5.0 * M_PI / 180;
  auto at = [&](double R) {
    const Near n = radgnd(R * std::cos(el), 40.0, R * std::sin(el), GNDPAR.GNDZR, 2);
    return std::abs(n.th) * R;
  };
  EXPECT_NEAR(at(0.99999e5) / at(1.00001e5), 1.0, 1e-3);
}

TEST(GroundField, RotationAboutTheVerticalAxis) {
  // Rotating structure and point together about z leaves every component
  // unchanged: checks the horizontal decomposition of each segment.
  const C eps(10.0, -40.0);
  struct Pt {
    double rho, ph, z;
  };
  const std::vector<Pt> pts = {{3.0, 20.0, 0.0}, {0.8, 200.0, 0.4}, {40.0, 300.0, 2.0}, {0.0, 0.0, 1.5}};
  for (const Pt& p : pts) {
    mixed_structure(0.0);
    finite_ground(eps);
    const Near a = radgnd(p.rho, p.ph, p.z, GNDPAR.GNDZR, 2);
    for (double rot : {37.0, 180.0, 251.0}) {
      mixed_structure(rot);
      finite_ground(eps);
      const Near b = radgnd(p.rho, p.ph + rot, p.z, GNDPAR.GNDZR, 2);
      const double s = std::abs(a.th) + std::abs(a.ph) + std::abs(a.rad);
      if (p.rho == 0.0) {
        // On the axis the unit vectors turn with the azimuth.
        EXPECT_LT(std::abs(std::abs(b.th) - std::abs(a.th)), 1e-9 * s);
        continue;
      }
      SCOPED_TRACE(testing::Message() << "rho " << p.rho << " z " << p.z << " rot " << rot);
      EXPECT_LT(std::abs(b.th - a.th), 1e-9 * s);
      EXPECT_LT(std::abs(b.ph - a.ph), 1e-9 * s);
      EXPECT_LT(std::abs(b.rad - a.rad), 1e-9 * s);
    }
  }
}

TEST(GroundField, MirrorSymmetryOfAHorizontalDipole) {
  // A dipole along x over the ground is symmetric in the x-z plane:
  // E(theta) and E(radial) even in phi, E(phi) odd.
  empty_structure();
  add_dipole({0, 0, 0.25}, {1, 0, 0}, 0.5, 11, 1e-4, C(1.0, 0.0));
  finite_ground(C(15.0, -30.0));
  for (double ph : {25.0, 80.0, 140.0}) {
    const Near a = radgnd(6.0, ph, 0.3, GNDPAR.GNDZR, 2);
    const Near b = radgnd(6.0, -ph, 0.3, GNDPAR.GNDZR, 2);
    const double s = std::abs(a.th) + std::abs(a.ph) + std::abs(a.rad);
    EXPECT_LT(std::abs(a.th - b.th), 1e-9 * s) << ph;
    EXPECT_LT(std::abs(a.ph + b.ph), 1e-9 * s) << ph;
    EXPECT_LT(std::abs(a.rad - b.rad), 1e-9 * s) << ph;
  }
}

TEST(GroundFieldDeathTest, UndefinedPointsStopTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  empty_structure();
  add_element({0.5, 0, 0.2}, {0, 0, 1}, 0.02, 1.0);
  finite_ground(C(15.0, -30.0));
  for (int ignd : {1, 2}) {
    EXPECT_EXIT(
        {
          REPORT.attach(stderr);
          radgnd(0.0, 10.0, 0.0, GNDPAR.GNDZR, ignd);
        },
        testing::ExitedWithCode(1), "RP MODE 1: NO FIELD AT HORIZONTAL DISTANCE 0 AND HEIGHT 0");
  }
  // On the centre of segment 1, and on its image.
  EXPECT_EXIT(
      {
        REPORT.attach(stderr);
        radgnd(0.5, 0.0, 0.2, GNDPAR.GNDZR, 2);
      },
      testing::ExitedWithCode(1), "RP MODE 1: NO FIELD AT THE CENTRE OF SEGMENT 1");
  EXPECT_EXIT(
      {
        REPORT.attach(stderr);
        radgnd(0.5, 0.0, -0.2, GNDPAR.GNDZR, 2);
      },
      testing::ExitedWithCode(1), "RP MODE 1: NO FIELD AT THE CENTRE OF SEGMENT 1 MIRRORED");
  // A point straight above a segment centre is finite.
  const Near n = radgnd(0.5, 0.0, 1.0, GNDPAR.GNDZR, 2);
  EXPECT_TRUE(std::isfinite(std::abs(n.th) + std::abs(n.ph) + std::abs(n.rad)));
}

}  // namespace
