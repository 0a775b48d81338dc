// Far field of prescribed currents against closed forms: the standing-wave
// dipole in free space, its image over a perfect ground, Fresnel
// reflection over a finite ground, the cliff and screen options, patches.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "results/far_field.hpp"
#include "shared/kernel_records.hpp"
#include "tests/unit/field_fixture.hpp"

using namespace fieldfix;
using C = std::complex<double>;

namespace {

struct Dir {
  double th, ph;  // radians
  V3 r, t, p;
};
Dir dir(double thdeg, double phdeg) {
  const double th = thdeg * M_PI / 180, ph = phdeg * M_PI / 180;
  return {th,
          ph,
          {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)},
          {std::cos(th) * std::cos(ph), std::cos(th) * std::sin(ph), -std::sin(th)},
          {-std::sin(ph), std::cos(ph), 0}};
}

struct CV {
  C x, y, z;
};
CV operator+(CV a, CV b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CV operator*(C s, CV a) { return {s * a.x, s * a.y, s * a.z}; }
C dotc(CV a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Far field (E r exp(jkr), wavelength units) of a centre-fed dipole of
// length len along d centred at c with the standing wave I0 sin(k(h-|u|)):
//   E = -j eta I0/(2 pi) [cos(kh cos psi) - cos(kh)]/sin^2 psi  (d - (d.r) r)  exp(jk r.c).
CV dipole(V3 c, V3 d, double len, C I0, V3 r) {
  const double k = 2 * M_PI, h = 0.5 * len;
  const double cp = dot(d, r);
  const double s2 = 1 - cp * cp;
  C f;
  if (s2 < 1e-14)
    f = 0;
  else
    f = C(0, -ETA / (2 * M_PI)) * I0 * (std::cos(k * h * cp) - std::cos(k * h)) / s2;
  f *= std::exp(C(0, k * dot(r, c)));
  return {f * (d.x - cp * r.x), f * (d.y - cp * r.y), f * (d.z - cp * r.z)};
}

void expect_field(const Dir& D, CV e, double tol) {
  C eth, eph;
  FARFLD(D.th, D.ph, eth, eph);
  const C wt = dotc(e, D.t), wp = dotc(e, D.p);
  EXPECT_NEAR(std::abs(eth - wt), 0.0, tol) << "theta " << D.th << " phi " << D.ph;
  EXPECT_NEAR(std::abs(eph - wp), 0.0, tol) << "theta " << D.th << " phi " << D.ph;
}

const double DIRS[][2] = {{0, 0},   {10, 0},  {30, 45},   {45, 90},  {60, 200},
                          {90, 0},  {90, 33}, {120, 300}, {150, 10}, {180, 0}};

}  // namespace

TEST(FarField, DipolesInFreeSpaceMatchTheClosedForm) {
  struct Case {
    V3 c, d;
    double len;
    int nseg;
  };
  const double s = 1 / std::sqrt(3.0);
  const Case cases[] = {{{0, 0, 0}, {0, 0, 1}, 0.5, 11},      // half-wave, vertical
                        {{0, 0, 0}, {1, 0, 0}, 0.5, 7},       // rotated to x
                        {{0.3, -0.2, 0.7}, {s, s, s}, 1.25, 24},  // tilted, off the origin (even counts:
                        {{0, 0, 0}, {0, 1, 0}, 0.1, 4}};      // the kink of the feed at a segment end)
  for (const Case& k : cases) {
    empty_structure();
    const C I0(0.7, -0.2);
    add_dipole(k.c, k.d, k.len, k.nseg, 1e-3, I0);
    for (auto& a : DIRS) {
      const Dir D = dir(a[0], a[1]);
      expect_field(D, dipole(k.c, k.d, k.len, I0, D.r), 1e-6);
    }
  }
}

TEST(FarField, HalfWaveDipoleBroadsideValueAndAxialNull) {
  empty_structure();
  add_dipole({0, 0, 0}, {0, 0, 1}, 0.5, 21, 1e-3, 1.0);
  C eth, eph;
  FARFLD(M_PI / 2, 0.3, eth, eph);
  // E_theta r = j eta I0 / (2 pi) at broadside: j 59.96 V per ampere.
  EXPECT_NEAR(eth.real(), 0.0, 1e-6);
  EXPECT_NEAR(eth.imag(), ETA / (2 * M_PI), 1e-5);
  EXPECT_NEAR(std::abs(eph), 0.0, 1e-12);
  FARFLD(0.0, 0.0, eth, eph);
  EXPECT_LT(std::abs(eth), 1e-9);
  EXPECT_LT(std::abs(eph), 1e-9);
}

// Over a perfect ground the field is the dipole's plus that of its image:
// mirrored in z = 0, the current reversed (horizontal parts reverse,
// vertical parts stay).
TEST(FarField, PerfectGroundAddsTheMirrorImage) {
  const double s = 1 / std::sqrt(2.0);
  const V3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {0, s, s}};
  for (int mode : {0, 1}) {
    for (V3 d : dirs) {
      empty_structure();
      GNDPAR.IGND = 2;
      GNDPAR.IGTYP = 1;
      GNDPAR.RPMODE = mode;
      const V3 c{0.1, 0.05, 0.6};
      const C I0(1.0, 0.5);
      add_dipole(c, d, 0.5, 9, 1e-3, I0);
      for (auto& a : DIRS) {
        if (a[0] > 90) continue;
        const Dir D = dir(a[0], a[1]);
        const CV e = dipole(c, d, 0.5, I0, D.r) +
                     dipole({c.x, c.y, -c.z}, {d.x, d.y, -d.z}, 0.5, -I0, D.r);
        expect_field(D, e, 1e-6);
      }
    }
  }
}

// A finite ground reflects the image ray with the Fresnel coefficients:
// for a vertical dipole E_theta = E0 [exp(jkh cos) + G_TM exp(-jkh cos)],
// for a horizontal y dipole in the xz plane E_phi = E0 [exp(jkh cos) + G_TE exp(-jkh cos)],
//   G_TM = (e cos - sqrt(e - sin^2))/(e cos + sqrt(e - sin^2)),
//   G_TE = (cos - sqrt(e - sin^2))/(cos + sqrt(e - sin^2)).
TEST(FarField, FiniteGroundUsesFresnelCoefficients) {
  const C eps(12.0, -7.5);
  const double h = 0.4;
  for (double th : {0.0, 20.0, 45.0, 70.0, 85.0, 90.0}) {
    const Dir D = dir(th, 0);
    const double c = std::cos(D.th), s = std::sin(D.th);
    const C root = std::sqrt(eps - s * s);
    const C gtm = (eps * c - root) / (eps * c + root);
    const C gte = (c - root) / (c + root);
    const double k = 2 * M_PI;
    for (int vertical : {1, 0}) {
      empty_structure();
      GNDPAR.IGND = 2;
      GNDPAR.IGTYP = 0;
      GNDPAR.GNDZR = 1.0 / std::sqrt(eps);
      const V3 d = vertical ? V3{0, 0, 1} : V3{0, 1, 0};
      add_dipole({0, 0, h}, d, 0.5, 11, 1e-3, 1.0);
      const CV e0 = dipole({0, 0, 0}, d, 0.5, 1.0, D.r);
      const C g = vertical ? gtm : gte;
      const C af = std::exp(C(0, k * h * c)) + g * std::exp(C(0, -k * h * c));
      expect_field(D, af * e0, 1e-6);
    }
  }
}

// Beyond a cliff the image comes from the second medium whose surface lies
// the cliff height lower: the same as the structure raised by that height
// over the second medium, with the direct phase put back.
TEST(FarField, CliffBeyondEveryReflectionIsALowerGround) {
  const C z2 = 1.0 / std::sqrt(C(5.0, -2.0));
  const double H = 0.37;
  const double s = 1 / std::sqrt(2.0);
  const V3 c{0.2, -0.1, 0.3}, d{s, 0, s};
  for (int mode : {2, 3, 5, 6}) {
    for (auto& a : DIRS) {
      if (a[0] > 89) continue;
      const Dir D = dir(a[0], a[1]);
      empty_structure();
      GNDPAR.IGND = 2;
      GNDPAR.RPMODE = 0;
      GNDPAR.GNDZR = z2;
      add_dipole({c.x, c.y, c.z + H}, d, 0.5, 5, 1e-3, 1.0);
      C eth0, eph0;
      FARFLD(D.th, D.ph, eth0, eph0);
      const C back = std::exp(C(0, -2 * M_PI * H * std::cos(D.th)));

      empty_structure();
      GNDPAR.IGND = 2;
      GNDPAR.GNDZR = 1.0 / std::sqrt(C(15.0, -30.0));  // first medium, never reached
      GNDPAR.GNDZR2 = z2;
      GNDPAR.RPMODE = mode;
      GNDPAR.CLFDW = -1e6;  // every reflection point lies beyond the edge
      GNDPAR.CLFHW = H;
      GNDPAR.SCNLEN = -1;   // and beyond the screen
      GNDPAR.SCNRN = 1e-3;
      add_dipole(c, d, 0.5, 5, 1e-3, 1.0);
      C eth, eph;
      FARFLD(D.th, D.ph, eth, eph);
      EXPECT_NEAR(std::abs(eth - back * eth0), 0.0, 1e-6) << mode << " " << a[0];
      EXPECT_NEAR(std::abs(eph - back * eph0), 0.0, 1e-6) << mode << " " << a[0];
    }
  }
}

// With the edge beyond every reflection point, the cliff options give the
// plain ground; so does the screen option when the screen is not reached.
TEST(FarField, GroundOptionsOutOfReachChangeNothing) {
  const double s = 1 / std::sqrt(2.0);
  const V3 c{0.2, 0.1, 0.3}, d{0, s, s};
  const C z1 = 1.0 / std::sqrt(C(15.0, -30.0));
  for (int mode : {2, 3, 4, 5, 6}) {
    for (auto& a : DIRS) {
      if (a[0] > 89) continue;
      const Dir D = dir(a[0], a[1]);
      empty_structure();
      GNDPAR.IGND = 2;
      GNDPAR.GNDZR = z1;
      add_dipole(c, d, 0.5, 5, 1e-3, 1.0);
      C eth0, eph0;
      FARFLD(D.th, D.ph, eth0, eph0);
      GNDPAR.RPMODE = mode;
      GNDPAR.GNDZR2 = 1.0 / std::sqrt(C(3.0, -1.0));
      GNDPAR.CLFDW = 1e6;
      GNDPAR.CLFHW = 0.5;
      GNDPAR.SCNLEN = -1;
      GNDPAR.SCNRN = 1e-3;
      C eth, eph;
      FARFLD(D.th, D.ph, eth, eph);
      EXPECT_NEAR(std::abs(eth - eth0), 0.0, 1e-9) << mode;
      EXPECT_NEAR(std::abs(eph - eph0), 0.0, 1e-9) << mode;
    }
  }
}

// A dense screen (vanishing screen impedance) over the whole reflection
// area makes the ground perfectly conducting.
TEST(FarField, DenseRadialScreenActsAsPerfectGround) {
  const double s = 1 / std::sqrt(2.0);
  const V3 c{0.0, 0.0, 0.3}, d{s, 0, s};
  for (auto& a : DIRS) {
    if (a[0] > 80) continue;
    const Dir D = dir(a[0], a[1]);
    empty_structure();
    GNDPAR.IGND = 2;
    GNDPAR.IGTYP = 1;
    add_dipole(c, d, 0.5, 5, 1e-3, 1.0);
    C eth0, eph0;
    FARFLD(D.th, D.ph, eth0, eph0);
    GNDPAR.IGTYP = 0;
    GNDPAR.GNDZR = 1.0 / std::sqrt(C(15.0, -30.0));
    GNDPAR.RPMODE = 4;
    GNDPAR.SCNFAC = C(0, 1e-9);
    GNDPAR.SCNLEN = 1e3;
    GNDPAR.SCNRN = 1e-3;
    C eth, eph;
    FARFLD(D.th, D.ph, eth, eph);
    EXPECT_NEAR(std::abs(eth - eth0), 0.0, 1e-5);
    EXPECT_NEAR(std::abs(eph - eph0), 0.0, 1e-5);
  }
}

// A patch is a current element of moment area x J:
//   E = -j eta/2 (M - (M.r) r) exp(jk r.c);  over a perfect ground its image
// is mirrored with the horizontal current reversed.
TEST(FarField, PatchIsACurrentElementWithItsImage) {
  const V3 c{0.1, 0.2, 0.25};
  const C J[3] = {C(0.3, 0.1), C(-0.2, 0.4), C(0.05, 0.0)};
  const double area = 0.01;
  for (int ground : {1, 2}) {
    empty_structure();
    STRCNT.NPAT = 1;
    const int q = STRCNT.NDIM;
    SEGGEO.SEGX(q) = c.x, SEGGEO.SEGY(q) = c.y, SEGGEO.SEGZ(q) = c.z;
    SEGGEO.SEGRAD(q) = area;
    CURVEC(1) = J[0], CURVEC(2) = J[1], CURVEC(3) = J[2];
    GNDPAR.IGND = ground;
    GNDPAR.IGTYP = 1;
    for (auto& a : DIRS) {
      if (ground == 2 && a[0] > 90) continue;
      const Dir D = dir(a[0], a[1]);
      auto element = [&](V3 at, CV m) {
        const C md = dotc(m, D.r);
        const C f = C(0, -ETA / 2) * std::exp(C(0, 2 * M_PI * dot(D.r, at)));
        return CV{f * (m.x - md * D.r.x), f * (m.y - md * D.r.y), f * (m.z - md * D.r.z)};
      };
      const CV m{area * J[0], area * J[1], area * J[2]};
      CV e = element(c, m);
      if (ground == 2) e = e + element({c.x, c.y, -c.z}, CV{-m.x, -m.y, m.z});
      // eta/2 is stored as a single-precision 188.365: allow its rounding.
      expect_field(D, e, 2e-6);
    }
  }
}

// Screen wires of zero radius have an infinite screen impedance: the
// screen option then gives the bare ground.
TEST(FarField, ScreenOfThinWiresIsTheBareGround) {
  const double s = 1 / std::sqrt(2.0);
  for (auto& a : DIRS) {
    if (a[0] > 89) continue;
    const Dir D = dir(a[0], a[1]);
    empty_structure();
    GNDPAR.IGND = 2;
    GNDPAR.GNDZR = 1.0 / std::sqrt(C(15.0, -30.0));
    add_dipole({0, 0, 0.3}, {s, 0, s}, 0.5, 5, 1e-3, 1.0);
    C eth0, eph0;
    FARFLD(D.th, D.ph, eth0, eph0);
    GNDPAR.RPMODE = 4;
    GNDPAR.SCNFAC = C(0, 2367.067 / 30);
    GNDPAR.SCNLEN = 1e3;
    GNDPAR.SCNRN = 0;
    C eth, eph;
    FARFLD(D.th, D.ph, eth, eph);
    EXPECT_TRUE(std::isfinite(std::abs(eth)) && std::isfinite(std::abs(eph)));
    EXPECT_NEAR(std::abs(eth - eth0), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(eph - eph0), 0.0, 1e-12);
  }
}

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
TEST(FarField, EachImageSeesTheGroundAtItsOwnReflectionPoint) {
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
