#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/current_coefficients.hpp"
#include "engine/excitation.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"

namespace {

constexpr double PI = 3.14159265358979;
constexpr double DEG = PI / 180;

// Segments of 0.05 wavelength with the given centres and directions.
struct Seg {
  double x, y, z, cx, cy, cz;
};
void segments(const std::vector<Seg>& s) {
  reset_records(500);
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = STRCNT.NSEGC = static_cast<int>(s.size());
  SEGGEO.WAVLEN = 1;
  GNDPAR.IGND = 1;
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    const Seg& g = s[i - 1];
    SEGGEO.SEGX(i) = g.x;
    SEGGEO.SEGY(i) = g.y;
    SEGGEO.SEGZ(i) = g.z;
    SEGGEO.SEGCX(i) = g.cx;
    SEGGEO.SEGCY(i) = g.cy;
    SEGSZ.SEGCZ(i) = g.cz;
    SEGGEO.SEGLEN(i) = 0.05;
    SEGGEO.SEGRAD(i) = 0.001;
  }
}
std::vector<cplx> excite(double a1, double a2, double a3, double a4, double a5, double a6,
                         int type) {
  EXCVEC(a1, a2, a3, a4, a5, a6, type, CURVEC.data());
  const int n = STRCNT.NSEG + 2 * STRCNT.NPAT;
  return std::vector<cplx>(CURVEC.data(), CURVEC.data() + n);
}

}  // namespace

// The tangential electric field of any plane wave vanishes on a perfectly
// conducting ground and the normal field doubles (image theory).
TEST(PlaneWave, PerfectGroundCancelsTangentialAndDoublesNormalField) {
  segments({{0.1, 0.2, 0, 1, 0, 0}, {-0.3, 0.1, 0, 0, 1, 0},
            {0.2, 0.4, 0, std::sqrt(0.5), std::sqrt(0.5), 0}, {0.3, -0.2, 0, 0, 0, 1}});
  for (double th : {0.0, 30.0, 75.0})
    for (double ph : {0.0, 40.0})
      for (double et : {0.0, 90.0, 33.0}) {
        GNDPAR.IGND = 1;
        auto free = excite(th * DEG, ph * DEG, et * DEG, 0, 0, 0, 1);
        GNDPAR.IGND = 2;
        GNDPAR.IGTYP = 1;
        auto gnd = excite(th * DEG, ph * DEG, et * DEG, 0, 0, 0, 1);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::abs(gnd[i]), 0, 1e-12);
        EXPECT_NEAR(std::abs(gnd[3] - 2.0 * free[3]), 0, 1e-12);
      }
}

// Normal incidence from above on a horizontal wire at height z over a
// perfect ground: the standing wave -2j sin(2 pi z) (unit field).
TEST(PlaneWave, StandingWaveAboveGround) {
  segments({{0, 0, 0.25, 1, 0, 0}, {0, 0, 0.125, 1, 0, 0}});
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = 1;
  auto v = excite(0, 0, 0, 0, 0, 0, 1);
  for (int i = 0; i < 2; ++i) {
    const double z = SEGGEO.SEGZ(i + 1);
    // E = x (exp(j k z) - exp(-j k z)); the entry is -E.s.
    EXPECT_NEAR(std::abs(v[i] - cplx(0, -2 * std::sin(2 * PI * z))), 0, 1e-9);
  }
}

// Fresnel limits: a ground of relative impedance 1 reflects nothing; one of
// vanishing impedance reflects like a perfect conductor.
TEST(PlaneWave, FiniteGroundLimits) {
  segments({{0.1, 0.2, 0.3, 1, 0, 0}, {0.3, -0.2, 0.1, 0, 0.6, 0.8}});
  for (double th : {10.0, 60.0}) {
    GNDPAR.IGND = 1;
    auto free = excite(th * DEG, 0.3, 0.4, 0, 0, 0, 1);
    GNDPAR.IGND = 2;
    GNDPAR.IGTYP = 1;
    auto perfect = excite(th * DEG, 0.3, 0.4, 0, 0, 0, 1);
    GNDPAR.IGTYP = 0;
    GNDPAR.GNDZR = cplx(1, 0);
    auto none = excite(th * DEG, 0.3, 0.4, 0, 0, 0, 1);
    GNDPAR.GNDZR = cplx(1e-9, -1e-9);
    auto metal = excite(th * DEG, 0.3, 0.4, 0, 0, 0, 1);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(std::abs(none[i] - free[i]), 0, 1e-12);
      EXPECT_NEAR(std::abs(metal[i] - perfect[i]), 0, 1e-7);
    }
  }
}

// An axial ratio of 0 is linear polarisation; right and left senses are
// complex conjugate combinations of the two linear waves.
TEST(PlaneWave, EllipticPolarisation) {
  segments({{0.1, 0.2, 0.3, 1, 0, 0}, {0.3, -0.2, 0.1, 0, 0.6, 0.8}});
  auto lin = excite(0.4, 0.5, 0.6, 0, 0, 0, 1);
  auto r0 = excite(0.4, 0.5, 0.6, 0, 0, 0, 2);
  auto l0 = excite(0.4, 0.5, 0.6, 0, 0, 0, 3);
  auto lin90 = excite(0.4, 0.5, 0.6 + PI / 2, 0, 0, 0, 1);
  auto r = excite(0.4, 0.5, 0.6, 0, 0, 0.5, 2);
  auto l = excite(0.4, 0.5, 0.6, 0, 0, 0.5, 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(std::abs(r0[i] - lin[i]), 0, 1e-14);
    EXPECT_NEAR(std::abs(l0[i] - lin[i]), 0, 1e-14);
    // The magnetic vector is minus the electric vector of polarisation
    // angle eta + 90 degrees.
    EXPECT_NEAR(std::abs(r[i] - (lin[i] + cplx(0, 0.5) * lin90[i])), 0, 1e-12);
    EXPECT_NEAR(std::abs(l[i] - (lin[i] - cplx(0, 0.5) * lin90[i])), 0, 1e-12);
  }
}

// Patch entries: the tangential magnetic field over 376.73, times the
// patch's orientation sign.
TEST(PlaneWave, PatchEntriesFollowTheOrientationSign) {
  segments({});
  STRCNT.NPAT = STRCNT.NPATC = 2;
  for (int k = 1; k <= 2; ++k) {
    const int m = MAXMAT + 1 - k;
    SEGGEO.SEGX(m) = 0.1;
    SEGGEO.SEGZ(m) = 0.2;
    SEGGEO.SEGLEN(m) = 1;  // t1 = x
    SEGGEO.PT2Y(m) = 1;    // t2 = y
    SEGSZ.SEGCZ(m) = k == 1 ? 1 : -1;
  }
  // Wave from +z, E along x: H along -y with magnitude 1/376.73.
  auto v = excite(0, 0, 0, 0, 0, 0, 1);
  const cplx ph = std::exp(cplx(0, 2 * PI * 0.2));
  EXPECT_NEAR(std::abs(v[0] - (-0.002654420938) * ph), 0, 1e-12);  // along t2
  EXPECT_NEAR(std::abs(v[1]), 0, 1e-14);                            // along t1
  EXPECT_NEAR(std::abs(v[2] + v[0]), 0, 1e-14);
  EXPECT_NEAR(std::abs(v[3] + v[1]), 0, 1e-14);
}

// Short current element: no field on its own centre, a purely axial field
// on its axis, and far away broadside the radiation field
// eta k M / (4 pi r) of a Hertzian dipole.
TEST(CurrentElement, HertzianDipoleField) {
  const double r = 50.0;
  segments({{0, 0, 0, 0, 0, 1}, {0, 0, 2, 1, 0, 0}, {0, 0, 2, 0, 0, 1}, {r, 0, 0, 0, 0, 1}});
  auto v = excite(0, 0, 0, PI / 2, 0, 1.0, 4);
  EXPECT_EQ(v[0], cplx(0, 0));
  EXPECT_NEAR(std::abs(v[1]), 0, 1e-12);
  EXPECT_GT(std::abs(v[2]), 0.1);
  EXPECT_NEAR(std::abs(v[3]) / (376.73 * 2 * PI / (4 * PI * r)), 1.0, 2e-3);
}

// The patch expansion of the current coefficients: unit amplitude along t1
// gives t1, along t2 gives t2.
TEST(CurrentCoefficients, PatchUnknownsBecomeCartesianComponents) {
  segments({});
  STRCNT.NPAT = 2;
  const double t1[2][3] = {{1, 0, 0}, {0, 0.6, 0.8}}, t2[2][3] = {{0, 1, 0}, {1, 0, 0}};
  for (int k = 1; k <= 2; ++k) {
    const int m = MAXMAT + 1 - k;
    SEGGEO.SEGLEN(m) = t1[k - 1][0];
    SEGGEO.SEGCX(m) = t1[k - 1][1];
    SEGGEO.SEGCY(m) = t1[k - 1][2];
    SEGGEO.PT2X(m) = t2[k - 1][0];
    SEGGEO.PT2Y(m) = t2[k - 1][1];
    SEGGEO.PT2Z(m) = t2[k - 1][2];
  }
  const cplx c[4] = {1, 0, cplx(0, 2), 3};
  for (int i = 0; i < 4; ++i) CURVEC(i + 1) = c[i];
  CURCOEF(CURVEC.data());
  for (int k = 0; k < 2; ++k)
    for (int d = 0; d < 3; ++d)
      EXPECT_EQ(CURVEC(3 * k + d + 1), c[2 * k] * t1[k][d] + c[2 * k + 1] * t2[k][d]);
}
