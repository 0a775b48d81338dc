#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/excitation/current_coefficients.hpp"
#include "engine/excitation/excitation_vector.hpp"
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

constexpr double Y0 = 0.002654420938;  // 1/376.73 mho

struct Vec {
  cplx x, y, z;
};
Vec cross(const double a[3], const Vec& b) {
  return {a[1] * b.z - a[2] * b.y, a[2] * b.x - a[0] * b.z, a[0] * b.y - a[1] * b.x};
}

// Observation probes at one point: three segments along x, y, z and two
// patches (t1 = x, t2 = y; t1 = z, t2 = x) of orientation sign `sign`, so
// that the excitation entries give every Cartesian component of E (-E.s on
// a segment) and of H (sign H.t on a patch).
void probes(double x, double y, double z, double sign) {
  reset_records(500);
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = STRCNT.NSEGC = 3;
  STRCNT.NPAT = STRCNT.NPATC = 2;
  SEGGEO.WAVLEN = 1;
  const double dir[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 1; i <= 5; ++i) {
    const int m = i <= 3 ? i : MAXMAT - (i - 4);
    SEGGEO.SEGX(m) = x;
    SEGGEO.SEGY(m) = y;
    SEGGEO.SEGZ(m) = z;
    if (i <= 3) {
      SEGGEO.SEGCX(m) = dir[i - 1][0];
      SEGGEO.SEGCY(m) = dir[i - 1][1];
      SEGSZ.SEGCZ(m) = dir[i - 1][2];
      SEGGEO.SEGLEN(m) = 0.05;
      SEGGEO.SEGRAD(m) = 0.001;
    } else {
      SEGSZ.SEGCZ(m) = sign;
      SEGGEO.SEGLEN(m) = i == 4 ? 1 : 0;  // t1 x
      SEGGEO.SEGCY(m) = i == 4 ? 0 : 1;   // t1 z
      SEGGEO.PT2X(m) = i == 4 ? 0 : 1;    // t2 x
      SEGGEO.PT2Y(m) = i == 4 ? 1 : 0;    // t2 y
    }
  }
}

struct Fields {
  Vec e, h;  // h as the patch equations see it: times the orientation sign
};
Fields excite_probes(double a1, double a2, double a3, double a4, double a5, double a6, int type) {
  EXCVEC(a1, a2, a3, a4, a5, a6, type, CURVEC.data());
  const auto v = [](int i) { return CURVEC(i); };
  // Entries: 1..3 segments; patch 1 at 4 (along t2 = y), 5 (t1 = x);
  // patch 2 at 6 (t2 = x), 7 (t1 = z).
  Fields f;
  f.e = {-v(1), -v(2), -v(3)};
  f.h = {v(5), v(4), v(7)};
  EXPECT_EQ(v(6), v(5));  // both patches see the same H along x
  return f;
}
Vec minus(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double norm(const Vec& a) { return std::sqrt(std::norm(a.x) + std::norm(a.y) + std::norm(a.z)); }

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

// Over a finite ground the reflected wave (total field minus the
// free-space field) is a plane wave travelling along w' = (wx, wy, -wz):
// its magnetic field is w' x E / 376.73 and its electric field is
// transverse to w'.  A horizontally polarised wave (eta = 90 degrees)
// reflects its electric field with the TE Fresnel coefficient and a
// vertically polarised one (eta = 0) its magnetic field with the TM
// coefficient, both written for the relative permittivity 1/Z^2.
TEST(PlaneWave, ReflectedWaveObeysFresnelAndThePlaneWaveRelation) {
  const cplx J(0, 1);
  const double deg = PI / 180;
  for (const cplx zr : {cplx(0.3, 0.1), cplx(0.12, -0.05)})
    for (double th : {0.0, 25.0, 70.0})
      for (double ph : {0.0, 130.0})
        for (int type : {1, 2, 3})
          for (double et : {0.0, 90.0, 40.0}) {
            const double axial = type == 1 ? 0 : 0.6;
            const double x = 0.13, y = -0.21, z = 0.37;
            probes(x, y, z, 1.0);
            GNDPAR.IGND = 1;
            const Fields free = excite_probes(th * deg, ph * deg, et * deg, 0, 0, axial, type);
            GNDPAR.IGND = 2;
            GNDPAR.IGTYP = 0;
            GNDPAR.GNDZR = zr;
            const Fields all = excite_probes(th * deg, ph * deg, et * deg, 0, 0, axial, type);
            const Vec er = minus(all.e, free.e), hr = minus(all.h, free.h);
            const double st = std::sin(th * deg), ct = std::cos(th * deg);
            const double sp = std::sin(ph * deg), cp = std::cos(ph * deg);
            const double wr[3] = {-st * cp, -st * sp, ct};
            const Vec wxe = cross(wr, er);
            const double scale = norm(er) + norm(hr) / Y0;
            ASSERT_GT(scale, 0.05);
            EXPECT_LT(norm(minus({hr.x / Y0, hr.y / Y0, hr.z / Y0}, wxe)), 1e-9 * scale)
                << "theta " << th << " phi " << ph << " eta " << et << " type " << type;
            EXPECT_LT(std::abs(er.x * wr[0] + er.y * wr[1] + er.z * wr[2]), 1e-9 * scale);
            // The free-space wave satisfies the same relation along w.
            const double w[3] = {-st * cp, -st * sp, -ct};
            const Vec wxf = cross(w, free.e);
            EXPECT_LT(norm(minus({free.h.x / Y0, free.h.y / Y0, free.h.z / Y0}, wxf)),
                      1e-9 * norm(free.e));
            if (type != 1) continue;
            // Fresnel coefficients of a medium of permittivity eps.
            const cplx eps = 1.0 / (zr * zr);
            const cplx root = std::sqrt(eps - st * st);
            const cplx gte = (ct - root) / (ct + root), gtm = (eps * ct - root) / (eps * ct + root);
            // Mirrored phase at the probe, and the horizontal direction h.
            const cplx mph = std::exp(J * (-2 * PI * (wr[0] * x + wr[1] * y + wr[2] * z)));
            const double hx = -sp, hy = cp;
            const cplx eh = er.x * hx + er.y * hy, hh = (hr.x * hx + hr.y * hy) / Y0;
            if (et == 90.0) {
              // E of the incident wave is h; H has no horizontal part left over.
              EXPECT_LT(std::abs(eh - gte * mph), 1e-9) << th << " " << ph;
            } else if (et == 0.0) {
              // H of the incident wave is (w x p).h = -1 along h.
              EXPECT_LT(std::abs(hh - (-1.0) * gtm * mph), 1e-9) << th << " " << ph;
            }
          }
}

// A short current element of moment M along u (elevation alpha, azimuth
// beta) at r0: the Hertzian-dipole fields
//   E = eta M e / (4 pi) [2 cos (1/r^2 - j/(k r^3)) r^
//                          + sin (j k / r + 1/r^2 - j/(k r^3)) theta^],
//   H = M e / (4 pi) (j k / r + 1/r^2) u x r^,      e = exp(-j k r),
// k = 2 pi per wavelength and eta = 2 pi 59.958 ohms; the field on the
// element's own position is set to 0 and a patch of orientation sign -1
// sees the negated H.
TEST(CurrentElement, NearFieldsOfAHertzianDipole) {
  const cplx J(0, 1);
  const double k = 2 * PI, eta = 2 * PI * double(59.958f);
  const double x0 = 0.1, y0 = -0.2, z0 = 0.05, alpha = 0.7, beta = -1.1;
  const cplx moment(0.8, 0);
  const double u[3] = {std::cos(alpha) * std::cos(beta), std::cos(alpha) * std::sin(beta),
                       std::sin(alpha)};
  struct P {
    double x, y, z;
  };
  std::vector<P> pts = {{0.3, 0.1, 0.2}, {-0.05, 0.02, 0.4}, {1.7, -2.1, 0.9}, {0.12, -0.19, 0.06},
                        {50.0, 3.0, -7.0}};
  // A point on the element's axis.
  pts.push_back({x0 + 0.35 * u[0], y0 + 0.35 * u[1], z0 + 0.35 * u[2]});
  for (const P& p : pts)
    for (double sign : {1.0, -1.0}) {
      probes(p.x, p.y, p.z, sign);
      const Fields f = excite_probes(x0, y0, z0, alpha, beta, moment.real(), 4);
      const double d[3] = {p.x - x0, p.y - y0, p.z - z0};
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double rh[3] = {d[0] / r, d[1] / r, d[2] / r};
      const double c = rh[0] * u[0] + rh[1] * u[1] + rh[2] * u[2];
      const cplx e = std::exp(-J * k * r);
      const cplx fr = eta * moment * e / (4 * PI) * 2.0 * c * (1 / (r * r) - J / (k * r * r * r));
      const cplx ft = eta * moment * e / (4 * PI) * (J * k / r + 1 / (r * r) - J / (k * r * r * r));
      // sin(theta) theta^ = cos(theta) r^ - u.
      Vec ee, hh;
      cplx* ec[3] = {&ee.x, &ee.y, &ee.z};
      for (int a = 0; a < 3; ++a) *ec[a] = fr * rh[a] + ft * (c * rh[a] - u[a]);
      const cplx fh = moment * e / (4 * PI) * (J * k / r + 1 / (r * r)) * sign;
      const double uxr[3] = {u[1] * rh[2] - u[2] * rh[1], u[2] * rh[0] - u[0] * rh[2],
                             u[0] * rh[1] - u[1] * rh[0]};
      hh = {fh * uxr[0], fh * uxr[1], fh * uxr[2]};
      // 2 pi is held to ten digits: a phase error of 1e-9 per wavelength.
      const double tol = 1e-8 + 2e-9 * r;
      EXPECT_LT(norm(minus(f.e, ee)), tol * norm(ee)) << p.x << " " << p.y << " " << p.z;
      EXPECT_LT(norm(minus(f.h, hh)), tol * norm(ee) / eta) << p.x << " " << p.y << " " << p.z;
    }
  // On the element itself every entry is 0.
  probes(x0, y0, z0, 1.0);
  const Fields on = excite_probes(x0, y0, z0, alpha, beta, 1.0, 4);
  EXPECT_EQ(norm(on.e) + norm(on.h), 0.0);
}

// On the element's axis sin(theta) is 0, but 1 - cos^2 of a computed
// cosine can round below zero (to -4.4e-16 at these points), and its square
// root would be NaN: the sine is taken as 0 there.  The field is then the
// axial E of the radial term alone, 2 eta M e/(4 pi) (1/r^2 - j/(k r^3)) u,
// and H is 0.
TEST(CurrentElement, OnItsAxisTheFieldIsFiniteAndAxial) {
  const cplx J(0, 1);
  const double k = 2 * PI, eta = 2 * PI * double(59.958f);
  const double x0 = 0.1, y0 = -0.2, z0 = 0.05, alpha = 0.7, beta = -1.1;
  const double u[3] = {std::cos(alpha) * std::cos(beta), std::cos(alpha) * std::sin(beta),
                       std::sin(alpha)};
  int below_zero = 0;
  for (double t : {0.1, 1.3, 0.05, 0.35}) {
    const double p[3] = {x0 + t * u[0], y0 + t * u[1], z0 + t * u[2]};
    const double d[3] = {p[0] - x0, p[1] - y0, p[2] - z0};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double c = d[0] / r * u[0] + d[1] / r * u[1] + d[2] / r * u[2];
    if (1.0 - c * c < 0) ++below_zero;
    probes(p[0], p[1], p[2], 1.0);
    const Fields f = excite_probes(x0, y0, z0, alpha, beta, 1.0, 4);
    const cplx e = std::exp(-J * k * r);
    const cplx fr = eta * e / (4 * PI) * 2.0 * (1 / (r * r) - J / (k * r * r * r));
    const Vec want = {fr * u[0], fr * u[1], fr * u[2]};
    EXPECT_TRUE(std::isfinite(norm(f.e)) && std::isfinite(norm(f.h))) << t;
    EXPECT_LT(norm(minus(f.e, want)), 1e-8 * norm(want)) << t;
    EXPECT_LT(norm(f.h), 1e-7 * norm(want) / eta) << t;
  }
  EXPECT_GE(below_zero, 1);  // the fixture reaches the rounding it guards
}

// The coefficients that CURCOEF accumulates from any set of amplitudes,
// with the imposed current of a current-slope source (list 3) added, keep
// the current continuous through a two-wire joint and obey Kirchhoff's law
// at a three-wire junction; each entry becomes the current at its
// segment's centre.
TEST(CurrentCoefficients, AccumulatedCurrentsObeyKirchhoff) {
  reset_records(500);
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = STRCNT.NSEGC = 4;
  SEGGEO.WAVLEN = 2.0;
  const double len[4] = {0.06, 0.09, 0.07, 0.05}, rad[4] = {0.001, 0.002, 0.0007, 0.004};
  for (int i = 1; i <= 4; ++i) {
    SEGGEO.SEGLEN(i) = len[i - 1];
    SEGGEO.SEGRAD(i) = rad[i - 1];
  }
  // End 2 of 1 meets end 1 of 2; end 2 of 2, end 1 of 3 and end 2 of 4
  // meet at one junction.
  SEGGEO.JCON2(1) = 2;
  SEGGEO.JCON1(2) = 1;
  SEGGEO.JCON2(2) = 3;
  SEGGEO.JCON1(3) = 4;
  SEGGEO.JCON2(4) = -2;
  EXCIT.NSLPC = 1;
  EXCIT.SLPCSG(1) = 2;
  EXCIT.SLPCUR(1) = cplx(0.7, -0.4);
  const cplx amp[4] = {cplx(0.3, 1.1), cplx(-0.8, 0.2), cplx(0.5, -0.6), cplx(1.4, 0.9)};
  for (int i = 1; i <= 4; ++i) CURVEC(i) = amp[i - 1];
  CURCOEF(CURVEC.data());
  const double k = 2 * PI;
  auto cur = [&](int i, double s) {
    return cplx(CURCOF.CCAR(i), CURCOF.CCAI(i)) +
           cplx(CURCOF.CCBR(i), CURCOF.CCBI(i)) * std::sin(k * s) +
           cplx(CURCOF.CCCR(i), CURCOF.CCCI(i)) * std::cos(k * s);
  };
  auto h = [&](int i) { return 0.5 * len[i - 1]; };
  const double scale = std::abs(cur(2, h(2))) + std::abs(cur(3, -h(3))) + std::abs(cur(4, h(4)));
  ASSERT_GT(scale, 0.1);
  EXPECT_LT(std::abs(cur(1, h(1)) - cur(2, -h(2))), 1e-7 * scale);
  EXPECT_LT(std::abs(cur(2, h(2)) - cur(3, -h(3)) + cur(4, h(4))), 1e-7 * scale);
  for (int i = 1; i <= 4; ++i) EXPECT_LT(std::abs(CURVEC(i) - cur(i, 0)), 1e-14 * scale);
  // The imposed current changes the result: without it the currents
  // differ on the source segment.
  const cplx with = cur(2, 0);
  EXCIT.NSLPC = 0;
  for (int i = 1; i <= 4; ++i) CURVEC(i) = amp[i - 1];
  CURCOEF(CURVEC.data());
  EXPECT_GT(std::abs(with - cur(2, 0)), 1e-3 * scale);
}
