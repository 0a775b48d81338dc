// Patch fields against the fields of an elementary current element, and
// their ground images against image theory.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fields/patch_fields.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/field_reference.hpp"

using namespace fref;

namespace {

struct Patch {
  V3 c, t1, t2;
  double area;
};

void load(const Patch& p) {
  SRCELM.ELLEN = p.area;
  SRCELM.ELX = p.c[0];
  SRCELM.ELY = p.c[1];
  SRCELM.ELZ = p.c[2];
  SRCELM.ELCX = p.t1[0];
  SRCELM.ELCY = p.t1[1];
  SRCELM.ELCZ = p.t1[2];
  SRCELM.ELRAD = p.t2[0];
  SRCELM.ELT2Y = p.t2[1];
  SRCELM.ELT2Z = p.t2[2];
}

void set_ground(int ignd, int igtyp, cplx zr = 1.0) {
  GNDPAR.IGND = ignd;
  GNDPAR.IGTYP = igtyp;
  GNDPAR.GNDZR = zr;
}

struct Field6 {
  CV3 a, b;  // field of the t1 current, of the t2 current
};
Field6 result() {
  Field6 f;
  for (int i = 0; i < 3; ++i) {
    f.a[i] = SRCELM.ELFLD(1 + i);
    f.b[i] = SRCELM.ELFLD(4 + i);
  }
  return f;
}
Field6 dip(const V3& p, int img) {
  SRCELM.ELIMG = img;
  DIPFLD(p[0], p[1], p[2]);
  return result();
}
Field6 path(const V3& p) {
  PATHFLD(p[0], p[1], p[2]);
  return result();
}
CV3 plus(const CV3& a, const CV3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
CV3 minus(const CV3& a, const CV3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// A tilted patch: t1, t2 orthonormal.
Patch tilted() {
  const V3 t1 = unit({1.0, 2.0, -0.5});
  const V3 t2 = unit(cross(t1, {0.3, -0.4, 1.0}));
  return {{0.2, -0.1, 0.3}, t1, t2, 0.004};
}

Patch mirrored(const Patch& p) {
  return {{p.c[0], p.c[1], -p.c[2]},
          {p.t1[0], p.t1[1], -p.t1[2]},
          {p.t2[0], p.t2[1], -p.t2[2]},
          p.area};
}

}  // namespace

// Each surface current of a patch radiates as a current element of moment
// equal to the patch area, electric and magnetic field alike, near and far.
TEST(PatchField, FieldsOfAnElementaryCurrentElement) {
  reset_records(500);
  set_ground(1, 0);
  const Patch p = tilted();
  load(p);
  for (V3 r : {V3{0.05, 0.0, 0.02}, V3{-0.3, 0.2, 0.1}, V3{1.0, -2.0, 0.5}, V3{0, 0, -4}}) {
    const V3 o = add(p.c, r);
    const Field6 e = dip(o, 1);
    EXPECT_LT(cdiff(e.a, dipole_e(p.t1, p.area, r)) / cnorm(e.a), 1e-8);
    EXPECT_LT(cdiff(e.b, dipole_e(p.t2, p.area, r)) / cnorm(e.b), 1e-8);
    const Field6 h = path(o);
    EXPECT_LT(cdiff(h.a, dipole_h(p.t1, p.area, r)) / cnorm(h.a), 1e-8);
    EXPECT_LT(cdiff(h.b, dipole_h(p.t2, p.area, r)) / cnorm(h.b), 1e-8);
  }
  // At the patch centre: no field.
  const Field6 e0 = dip(p.c, 1);
  EXPECT_EQ(cnorm(e0.a) + cnorm(e0.b), 0.0);
  const Field6 h0 = path(p.c);
  EXPECT_EQ(cnorm(h0.a) + cnorm(h0.b), 0.0);
}

// Over a perfect ground the image fields are the negated fields of the
// mirrored patch, so that the tangential electric and the normal magnetic
// field vanish on the ground plane.
TEST(PatchField, PerfectGroundImages) {
  reset_records(500);
  const Patch p = tilted();
  const V3 o{0.5, 0.4, 0.0};
  set_ground(1, 0);
  load(mirrored(p));
  const Field6 em = dip(o, 1);
  const Field6 hm = path(o);
  load(p);
  const Field6 ed = dip(o, 1);
  const Field6 hd = path(o);
  set_ground(2, 1);
  const Field6 ei = dip(o, 2);
  EXPECT_LT(cdiff(ei.a, minus({}, em.a)), 1e-14 * cnorm(em.a));
  const CV3 et1 = plus(ed.a, ei.a), et2 = plus(ed.b, ei.b);
  EXPECT_LT(std::abs(et1[0]) + std::abs(et1[1]), 1e-12 * cnorm(ed.a));
  EXPECT_LT(std::abs(et2[0]) + std::abs(et2[1]), 1e-12 * cnorm(ed.b));
  const Field6 hg = path(o);
  EXPECT_LT(cdiff(hg.a, minus(hd.a, hm.a)), 1e-12 * cnorm(hd.a));
  EXPECT_LT(std::abs(hg.a[2]), 1e-12 * cnorm(hd.a));
  EXPECT_LT(std::abs(hg.b[2]), 1e-12 * cnorm(hd.b));
}

// Finite ground: straight above the patch the image is the mirrored
// patch's field scaled by B = -(1 - Zr)/(1 + Zr) (electric) and
// A = (Zr - 1)/(Zr + 1) (magnetic); a ground of vanishing impedance is a
// perfect conductor, a ground with the impedance of free space reflects
// nothing.
TEST(PatchField, FiniteGroundImages) {
  reset_records(500);
  const Patch p = tilted();
  const cplx zr(0.25, -0.08);
  const V3 above{p.c[0], p.c[1], 0.9};
  set_ground(2, 1);
  load(p);
  const Field6 ep = dip(above, 2);
  const Field6 hp_tot = path(above);
  set_ground(1, 0);
  const Field6 hd = path(above);
  set_ground(2, 0, zr);
  const Field6 ef = dip(above, 2);
  const Field6 hf_tot = path(above);
  const cplx b = -(1.0 - zr) / (1.0 + zr), a = (zr - 1.0) / (zr + 1.0);
  for (int i = 0; i < 3; ++i) {
    // The perfect-ground image is -(mirrored field).
    EXPECT_LT(std::abs(ef.a[i] - (-b) * ep.a[i]), 1e-12 * cnorm(ep.a));
    const C himg_p = hp_tot.b[i] - hd.b[i];
    EXPECT_LT(std::abs((hf_tot.b[i] - hd.b[i]) - (-a) * himg_p), 1e-12 * cnorm(hd.b));
  }
  const V3 o{0.7, -0.4, 0.35};
  set_ground(2, 1);
  const Field6 epo = dip(o, 2);
  const Field6 hpo = path(o);
  set_ground(2, 0, 1e-12);
  EXPECT_LT(cdiff(dip(o, 2).a, epo.a), 1e-9 * cnorm(epo.a));
  EXPECT_LT(cdiff(path(o).b, hpo.b), 1e-9 * cnorm(hpo.b));
  set_ground(2, 0, 1.0);
  EXPECT_LT(cnorm(dip(o, 2).a), 1e-12 * cnorm(epo.a));
  set_ground(1, 0);
  const Field6 hfree = path(o);
  set_ground(2, 0, 1.0);
  EXPECT_LT(cdiff(path(o).a, hfree.a), 1e-12 * cnorm(hfree.a));
}

// The junction field integrates the patch of four quarters cell by cell:
// the four bilinear shares of each tangent add up to a uniform unit current
// over the whole patch; the source record comes back unchanged.
TEST(JunctionField, QuarterSharesAddUpToTheWholePatch) {
  reset_records(500);
  set_ground(1, 0);
  const double s = 0.0025;  // quarter area, side 0.05
  const double d = 0.5 * std::sqrt(s);
  const V3 t1{1, 0, 0}, t2{0, 1, 0};
  const V3 c0{0.1, 0.2, 0.3};  // connection point
  const Patch q1{add(c0, {d, d, 0}), t1, t2, s};
  load(q1);
  SRCELM.ELIMG = 1;
  const V3 dir = unit({0.3, 0.5, 0.8});
  for (V3 r : {V3{2.0, 1.0, 1.5}, V3{0.1, -0.05, 0.2}}) {
    const V3 o = add(c0, r);
    FArr1<cplx, 9> E;
    JNCEFLD(o[0], o[1], o[2], dir[0], dir[1], dir[2], E);
    EXPECT_EQ(SRCELM.ELLEN, s);
    EXPECT_EQ(SRCELM.ELX, q1.c[0]);
    EXPECT_EQ(SRCELM.ELY, q1.c[1]);
    EXPECT_EQ(SRCELM.ELZ, q1.c[2]);
    // Uniform current over the whole patch by a fine midpoint rule.
    CV3 ua{}, ub{};
    const int n = 40;
    const double h = 4 * d / n;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const V3 cell = add(c0, {-2 * d + (i + 0.5) * h, -2 * d + (j + 0.5) * h, 0});
        ua = plus(ua, dipole_e(t1, h * h, sub(o, cell)));
        ub = plus(ub, dipole_e(t2, h * h, sub(o, cell)));
      }
    const C sa = E(1) + E(2) + E(3) + E(4), sb = E(5) + E(6) + E(7) + E(8);
    const C ra = ua[0] * dir[0] + ua[1] * dir[1] + ua[2] * dir[2];
    const C rb = ub[0] * dir[0] + ub[1] * dir[1] + ub[2] * dir[2];
    const double tol = norm(r) > 1 ? 1e-3 : 2e-2;
    EXPECT_LT(std::abs(sa - ra) / std::abs(ra), tol);
    EXPECT_LT(std::abs(sb - rb) / std::abs(rb), tol);
    EXPECT_TRUE(std::isfinite(std::abs(E(9))));
  }
}

// The ninth value is the field of the unit wire current spreading radially
// from the connection point, I/(2 pi r) along r, less the part the quarter
// unknowns already carry: the bilinear interpolant of the radial current
// sampled at the four quarter centres (+-d, +-d), which is (u, v)/(4 pi d^2).
// Checked against a fine midpoint rule of that surface current, on a tilted
// patch, at points clear of the patch.  The ten-cell rule integrates the
// linear part about 1 % short, and the two parts nearly cancel, so the
// result comes out about 4 % low at every distance.
TEST(JunctionField, RadialTermIsTheSpreadingCurrentLessItsQuarterSamples) {
  reset_records(500);
  set_ground(1, 0);
  const double s = 0.0025;
  const double d = 0.5 * std::sqrt(s);
  const V3 t1 = unit({1.0, 2.0, -0.5});
  const V3 t2 = unit(cross(t1, {0.3, -0.4, 1.0}));
  const V3 n = cross(t1, t2);
  const V3 c0{0.1, 0.2, 0.3};
  const Patch q1{add(c0, add(scale(t1, d), scale(t2, d))), t1, t2, s};
  const V3 dir = unit({0.3, 0.5, 0.8});
  for (V3 r : {add(scale(n, 0.3), scale(t1, 0.1)), add(scale(n, -0.6), scale(t2, 0.8)),
               scale(t1, 1.5)}) {
    load(q1);
    SRCELM.ELIMG = 1;
    const V3 o = add(c0, r);
    FArr1<cplx, 9> E;
    JNCEFLD(o[0], o[1], o[2], dir[0], dir[1], dir[2], E);
    CV3 ref{};
    const int m = 240;  // even: no cell centre on the connection point
    const double h = 4 * d / m;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) {
        const double u = -2 * d + (i + 0.5) * h, v = -2 * d + (j + 0.5) * h;
        const double rr = 2 * M_PI * (u * u + v * v), lin = 4 * M_PI * d * d;
        const V3 cur = add(scale(t1, u / rr - u / lin), scale(t2, v / rr - v / lin));
        const double a = norm(cur);
        if (a == 0) continue;
        const V3 cell = add(c0, add(scale(t1, u), scale(t2, v)));
        ref = plus(ref, dipole_e(scale(cur, 1 / a), a * h * h, sub(o, cell)));
      }
    const C want = ref[0] * dir[0] + ref[1] * dir[1] + ref[2] * dir[2];
    EXPECT_LT(std::abs(E(9) - want), 0.06 * std::abs(want)) << E(9) << " " << want;
  }
}
