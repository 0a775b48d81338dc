// Segment electric and magnetic fields against the fields of elementary
// current elements, brute-force quadratures and image theory.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fields/segment_efield.hpp"
#include "engine/fields/segment_hfield.hpp"
#include "shared/fmt.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/field_reference.hpp"
#include "tests/unit/source_element.hpp"

using namespace fref;

namespace {

struct Seg {
  V3 c, d;
  double len, rad;
};

void load(const Seg& s) { load_segment_source(s.c, s.d, s.len, s.rad); }

void free_space() {
  GNDPAR.IGND = 1;
  GNDPAR.IGTYP = 0;
  GNDPAR.GNDFR = 1.0;
  GNDPAR.NRADW = 0;
}

void ground(int igtyp, cplx zr = 1.0) {
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = igtyp;
  GNDPAR.GNDFR = 1.0;
  GNDPAR.GNDZR = zr;
  GNDPAR.NRADW = 0;
}

// The nine field values as three vectors: constant, sine, cosine current.
struct Field9 {
  CV3 k, s, c;
};
Field9 result() {
  Field9 f;
  for (int i = 0; i < 3; ++i) {
    f.k[i] = SRCELM.ELFLD(1 + i);
    f.s[i] = SRCELM.ELFLD(4 + i);
    f.c[i] = SRCELM.ELFLD(7 + i);
  }
  return f;
}
Field9 efield(const V3& p, double obsrad = 0.0, int iself = 1) {
  SEGFLD(p[0], p[1], p[2], obsrad, iself);
  return result();
}
Field9 hfield(const V3& p) {
  SEGHFLD(p[0], p[1], p[2], 0.0);
  return result();
}

// The field at p in free space, over a perfect ground and over a finite
// ground of relative impedance zr.
struct ThreeGrounds {
  Field9 free, perfect, finite;
};
ThreeGrounds over_three_grounds(Field9 (*field)(const V3&), const V3& p, cplx zr) {
  ThreeGrounds t;
  free_space();
  t.free = field(p);
  ground(1);
  t.perfect = field(p);
  ground(0, zr);
  t.finite = field(p);
  return t;
}

double reld(const CV3& a, const CV3& b) { return cdiff(a, b) / cnorm(b); }
// Relative difference with a floor on the scale, for a term that vanishes
// by symmetry at the point.
double reld(const CV3& a, const CV3& b, double floor) {
  return cdiff(a, b) / std::max(cnorm(b), floor);
}

const Seg kTilted{{0.1, -0.2, 0.3}, unit({1.0, 2.0, 2.0}), 0.01, 1e-4};

}  // namespace

// Far from a short segment its constant and cosine currents radiate as
// elementary dipoles of moments L and sin(pi L)/pi (amplitude and phase);
// the sine current, odd about the centre, has no dipole moment.
TEST(SegmentField, FarFromAShortSegmentIsAnElementaryDipole) {
  reset_records(500);
  free_space();
  for (int ek : {0, 1}) {
    SRCELM.ELEK = ek;
    SRCELM.ELAPX = 1e3;  // kernels everywhere
    load(kTilted);
    for (V3 dir : {V3{1, 0, 0}, V3{0.3, -0.5, 0.8}, V3{-0.6, 0.2, -0.4}}) {
      for (double R : {0.5, 1.5, 3.0}) {
        SCOPED_TRACE(testing::Message() << "ek " << ek << " R " << R);
        const V3 r = scale(unit(dir), R);
        const Field9 f = efield(add(kTilted.c, r));
        const CV3 dk = dipole_e(kTilted.d, kTilted.len, r);
        const CV3 dc = dipole_e(kTilted.d, std::sin(PI * kTilted.len) / PI, r);
        EXPECT_LT(reld(f.k, dk), 2e-3);
        EXPECT_LT(reld(f.c, dc), 2e-3);
        EXPECT_LT(cnorm(f.s), 0.05 * cnorm(f.k));
      }
    }
  }
}

// Beyond the approximation range the lumped formula is that same dipole
// field; at the range it agrees with the kernels, and R equal to the range
// already takes the lumped form with sine-current fields exactly 0.
TEST(SegmentField, LumpedFormAgreesWithTheKernelsAtTheRange) {
  reset_records(500);
  free_space();
  SRCELM.ELEK = 0;
  const Seg s{{0.0, 0.0, 0.5}, unit({0.0, 1.0, 1.0}), 0.05, 1e-3};
  load({{0.0, 0.0, 0.5}, {0.0, 0.0, 1.0}, 0.05, 1e-3});
  // Exactly at the range (za = 0, ra = 1): the lumped form.
  SRCELM.ELAPX = 1.0;
  EXPECT_EQ(cnorm(efield({1.0, 0.0, 0.5}).s), 0.0);
  load(s);
  for (V3 dir : {V3{1, 0, 0}, V3{0, 0.2, 1}, V3{0.4, -0.7, 0.1}}) {
    const V3 r = scale(unit(dir), 1.0);
    SRCELM.ELAPX = 1.0 - 1e-9;
    const Field9 lumped = efield(add(s.c, r));
    EXPECT_EQ(cnorm(lumped.s), 0.0);
    EXPECT_LT(reld(lumped.k, dipole_e(s.d, s.len, r)), 1e-6);
    EXPECT_LT(reld(lumped.c, dipole_e(s.d, std::sin(PI * s.len) / PI, r)), 1e-6);
    SRCELM.ELAPX = 1.0 + 1e-9;
    const Field9 kern = efield(add(s.c, r));
    // Finite-length corrections are of order (L / R)^2.
    EXPECT_LT(reld(lumped.k, kern.k), 5e-3);
    EXPECT_LT(reld(lumped.c, kern.c), 5e-3);
  }
}

// Near the segment the Cartesian field of each current term is the field of
// the filament with the observation point moved out by the observation
// radius (added in quadrature to the distance from the axis).
TEST(SegmentField, NearFieldOfATiltedSegmentMatchesQuadrature) {
  reset_records(500);
  free_space();
  SRCELM.ELEK = 0;
  SRCELM.ELAPX = 1.0;
  const Seg s{{0.2, 0.1, 0.4}, unit({0.5, -1.0, 2.0}), 0.12, 1e-3};
  load(s);
  const V3 perp = unit(cross(s.d, {1, 0, 0}));
  for (double za : {0.0, 0.04, 0.1, -0.3}) {
    for (double ra : {0.01, 0.2}) {
      const V3 p = add(s.c, add(scale(s.d, za), scale(perp, ra)));
      const Field9 f = efield(p);
      auto ref = [&](double (*cur)(double)) {
        return filament_e(s.c, s.d, s.len / 2, cur, p, 400);
      };
      EXPECT_LT(reld(f.k, ref([](double) { return 1.0; })), 3e-4) << za << " " << ra;
      EXPECT_LT(reld(f.s, ref([](double t) { return std::sin(K * t); })), 1e-6);
      EXPECT_LT(reld(f.c, ref([](double t) { return std::cos(K * t); })), 1e-6);
    }
  }
  // The observation radius: a point at distance ra on the axis plane with
  // radius b sees the field at sqrt(ra^2 + b^2) in the same direction.
  const V3 p = add(s.c, add(scale(s.d, 0.02), scale(perp, 0.03)));
  const Field9 with_rad = efield(p, 0.04);
  const Field9 moved = efield(add(s.c, add(scale(s.d, 0.02), scale(perp, 0.05))));
  // Radial parts scale by |rho|/ra = 0.6, axial parts are unchanged.
  C ax_w = 0, ax_m = 0, rad_w = 0, rad_m = 0;
  for (int i = 0; i < 3; ++i) {
    ax_w += with_rad.k[i] * s.d[i];
    ax_m += moved.k[i] * s.d[i];
    rad_w += with_rad.k[i] * perp[i];
    rad_m += moved.k[i] * perp[i];
  }
  EXPECT_LT(std::abs(ax_w - ax_m), 1e-9 * std::abs(ax_m));
  EXPECT_LT(std::abs(rad_w - 0.6 * rad_m), 1e-9 * std::abs(rad_m));
}

// Over a perfect ground the image pass subtracts the field of the source
// mirrored in z = 0, computed as a second source in free space; the total
// tangential field vanishes on the ground plane.
TEST(SegmentField, PerfectGroundImageIsTheNegatedMirroredSource) {
  reset_records(500);
  SRCELM.ELEK = 0;
  SRCELM.ELAPX = 1.0;
  const Seg s{{0.05, 0.02, 0.1}, unit({1.0, 0.5, 0.7}), 0.08, 1e-3};
  const Seg m{{0.05, 0.02, -0.1}, {s.d[0], s.d[1], -s.d[2]}, 0.08, 1e-3};
  for (V3 p : {V3{0.3, 0.1, 0.2}, V3{0.06, 0.02, 0.11}, V3{2.0, -1.0, 0.5}}) {
    free_space();
    load(m);
    const Field9 fm = efield(p);
    load(s);
    const Field9 fd = efield(p);
    ground(1);
    const Field9 fg = efield(p);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(std::abs(fg.k[i] - (fd.k[i] - fm.k[i])), 1e-12 * cnorm(fd.k));
      EXPECT_LE(std::abs(fg.s[i] - (fd.s[i] - fm.s[i])), 1e-12 * cnorm(fd.s));
      EXPECT_LE(std::abs(fg.c[i] - (fd.c[i] - fm.c[i])), 1e-12 * cnorm(fd.c));
    }
  }
  ground(1);
  load(s);
  for (V3 p : {V3{0.3, 0.1, 0.0}, V3{0.05, 0.02, 0.0}, V3{-1.5, 0.4, 0.0}}) {
    const Field9 f = efield(p);
    for (const CV3* v : {&f.k, &f.s, &f.c}) {
      const double n = cnorm(*v);
      EXPECT_LE(std::abs((*v)[0]), 1e-12 * n);
      EXPECT_LE(std::abs((*v)[1]), 1e-12 * n);
    }
    EXPECT_GT(std::abs(f.k[2]), 0.0);
  }
  // The image pass never takes the self form: the self term over ground is
  // the free-space self term minus the image's field.
  free_space();
  const V3 c = s.c;
  const Field9 self_free = efield(c, s.rad, 0);
  load(m);
  const Field9 img = efield(c, s.rad, 1);
  load(s);
  ground(1);
  const Field9 self_gnd = efield(c, s.rad, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(std::abs(self_gnd.k[i] - (self_free.k[i] - img.k[i])), 1e-12 * cnorm(self_free.k));
}

// Reflection-coefficient ground: a ground with the impedance of free space
// reflects nothing; a ground of vanishing impedance reflects as a perfect
// conductor; straight above the source the image is weighted by
// (1 - Zr)/(1 + Zr); a radial screen whose specular point lies beyond the
// screen leaves the bare ground.
TEST(SegmentField, ReflectionCoefficientGroundLimits) {
  reset_records(500);
  SRCELM.ELEK = 0;
  SRCELM.ELAPX = 1.0;
  const Seg s{{0.0, 0.0, 0.15}, unit({0.3, 0.2, 1.0}), 0.07, 1e-3};
  load(s);
  const V3 p{0.4, -0.3, 0.25};
  free_space();
  const Field9 f0 = efield(p);
  ground(0, 1.0);
  const Field9 f1 = efield(p);
  EXPECT_LT(reld(f1.k, f0.k), 1e-12);
  EXPECT_LT(reld(f1.c, f0.c), 1e-12);
  ground(1);
  const Field9 fp = efield(p);
  ground(0, 1e-12);
  const Field9 fz = efield(p);
  EXPECT_LT(reld(fz.k, fp.k), 1e-9);
  EXPECT_LT(reld(fz.s, fp.s), 1e-9);

  // Straight above: image times (1 - Zr)/(1 + Zr).
  const V3 q{0.0, 0.0, 0.6};
  const cplx zr(0.3, -0.1);
  const auto [d, pg, rg] = over_three_grounds([](const V3& x) { return efield(x); }, q, zr);
  const cplx gam = (1.0 - zr) / (1.0 + zr);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(std::abs(rg.k[i] - (d.k[i] - gam * (d.k[i] - pg.k[i]))), 1e-12 * cnorm(d.k));

  // Radial screen of radius 0.1 around the origin; the specular point of
  // (0.4, -0.3, 0.25) lies beyond it.
  ground(0, zr);
  const Field9 bare = efield(p);
  GNDPAR.NRADW = 60;
  GNDPAR.SCNRN = 60 * 1e-4;
  GNDPAR.SCNLEN = 0.1;
  GNDPAR.SCNFAC = cplx(0.0, 2367.067) / 60.0;
  const Field9 beyond = efield(p);
  EXPECT_EQ(reld(beyond.k, bare.k), 0.0);
  GNDPAR.SCNLEN = 1.0;
  const Field9 within = efield(p);
  EXPECT_GT(reld(within.k, bare.k), 1e-6);
  // A source and an observation point both on the ground plane: the
  // specular point is taken midway between them and the field stays finite.
  load({{0.1, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.05, 1e-3});
  const Field9 flat = efield({0.3, 0.2, 0.0});
  EXPECT_TRUE(std::isfinite(cnorm(flat.k)) && std::isfinite(cnorm(flat.c)));
  GNDPAR.NRADW = 0;
}

// The magnetic field of each current term is the retarded Biot-Savart field
// of the same current, beside the segment, beyond its ends (also within
// the near-axis form) and far away.
TEST(SegmentHField, MatchesBiotSavart) {
  reset_records(500);
  free_space();
  const Seg s{{0.1, 0.2, 0.3}, unit({-1.0, 0.5, 2.0}), 0.1, 1e-3};
  load(s);
  const V3 perp = unit(cross(s.d, {0, 1, 0}));
  struct Case {
    double za, rho;
  };
  for (Case c : {Case{0.0, 0.01}, Case{0.03, 0.002}, Case{-0.2, 0.05}, Case{0.08, 0.2},
                 Case{0.1, 1e-5}, Case{-0.15, 2e-5}, Case{1.0, 1.5}}) {
    SCOPED_TRACE(testing::Message() << "za " << c.za << " rho " << c.rho);
    const V3 p = add(s.c, add(scale(s.d, c.za), scale(perp, c.rho)));
    const Field9 f = hfield(p);
    const double dist = std::max(c.rho, std::fabs(c.za) - s.len / 2);
    const int panels = static_cast<int>(s.len / std::min(dist, 0.02) * 6) + 40;
    auto ref = [&](double (*cur)(double)) {
      return filament_h(s.c, s.d, s.len / 2, cur, p, panels);
    };
    const CV3 hk = ref([](double) { return 1.0; });
    const double floor = 1e-3 * cnorm(hk);
    EXPECT_LT(reld(f.k, hk), 2e-4);
    EXPECT_LT(reld(f.s, ref([](double t) { return std::sin(K * t); }), floor), 1e-5);
    EXPECT_LT(reld(f.c, ref([](double t) { return std::cos(K * t); }), floor), 1e-5);
  }
  // On the axis line there is no field.
  const Field9 on = hfield(add(s.c, scale(s.d, 0.3)));
  EXPECT_EQ(cnorm(on.k) + cnorm(on.s) + cnorm(on.c), 0.0);
}

// Over a perfect ground the normal magnetic field vanishes on the ground
// plane and the tangential field doubles; a ground with the impedance of
// free space reflects nothing.
TEST(SegmentHField, GroundImage) {
  reset_records(500);
  const Seg s{{0.0, 0.1, 0.2}, unit({1.0, 0.3, 0.5}), 0.1, 1e-3};
  load(s);
  const V3 p{0.3, -0.2, 0.0};
  free_space();
  const Field9 f0 = hfield(p);
  ground(1);
  const Field9 fg = hfield(p);
  for (const auto& [g, d] : {std::pair{&fg.k, &f0.k}, std::pair{&fg.s, &f0.s}, std::pair{&fg.c, &f0.c}}) {
    EXPECT_LT(std::abs((*g)[2]), 1e-12 * cnorm(*d));
    EXPECT_LT(std::abs((*g)[0] - 2.0 * (*d)[0]), 1e-12 * cnorm(*d));
    EXPECT_LT(std::abs((*g)[1] - 2.0 * (*d)[1]), 1e-12 * cnorm(*d));
  }
  ground(0, 1.0);
  const V3 q{0.3, -0.2, 0.4};
  const Field9 fr = hfield(q);
  free_space();
  const Field9 fq = hfield(q);
  EXPECT_LT(reld(fr.k, fq.k), 1e-12);
  // Straight above a vertical source over a finite ground the image vector
  // is Ah phi, Ah = -(Zr - 1)/(Zr + 1).
  const Seg v{{0.0, 0.0, 0.2}, {0.0, 0.0, 1.0}, 0.1, 1e-3};
  load(v);
  const cplx zr(0.2, 0.05);
  // On the axis of a vertical source both passes vanish; step off it by a
  // tiny horizontal distance (below the plane-of-incidence limit).
  const V3 a2{5e-7, 0.0, 0.5};
  const auto [dir, per, fin] = over_three_grounds(hfield, a2, zr);
  const cplx ah = -(zr - 1.0) / (zr + 1.0);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(std::abs(fin.k[i] - (dir.k[i] + ah * (per.k[i] - dir.k[i]))), 1e-9 * cnorm(dir.k));
}
