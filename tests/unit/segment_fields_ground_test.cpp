// The segment field routines over a finite ground: the image pass against
// the Fresnel coefficients of a plane wave at oblique incidence, and the
// radial screen in the limit of screen wires of no radius.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fields/segment_efield.hpp"
#include "engine/fields/segment_hfield.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/field_reference.hpp"
#include "tests/unit/source_element.hpp"

using namespace fref;

namespace {

struct Src {
  V3 c, d;
  double len, rad;
};

void load_src(const Src& s) { load_segment_source(s.c, s.d, s.len, s.rad); }

void set_ground(int ignd, cplx zr) {
  GNDPAR.IGND = ignd;
  GNDPAR.IGTYP = 0;
  GNDPAR.GNDFR = 1.0;
  GNDPAR.GNDZR = zr;
  GNDPAR.NRADW = 0;
}

// The nine results as three vectors: constant, sine, cosine current.
std::array<CV3, 3> fields(bool magnetic, const V3& p) {
  if (magnetic)
    SEGHFLD(p[0], p[1], p[2], 0.0);
  else
    SEGFLD(p[0], p[1], p[2], 0.0, 1);
  std::array<CV3, 3> f;
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 3; ++i) f[t][i] = SRCELM.ELFLD(3 * t + 1 + i);
  return f;
}

}  // namespace

// Over a ground of complex permittivity eps the image pass adds the field of
// the perfect-ground image weighted by the Fresnel coefficients at the
// specular angle: the part polarised perpendicular to the plane of
// incidence (E along p for the electric field, H along p for the magnetic
// field) and the part in that plane take the coefficients of their own
// polarisation,
//   R_TE = -(cos t - sqrt(eps - sin^2 t)) / (cos t + sqrt(eps - sin^2 t)),
//   R_TM = (eps cos t - sqrt(eps - sin^2 t)) / (eps cos t + sqrt(eps - sin^2 t)),
// both 1 for a perfect conductor.  E along p belongs to the TE wave, H
// along p to the TM wave.
TEST(SegmentFieldOverGround, ImagePassFollowsTheFresnelCoefficients) {
  reset_records(500);
  SRCELM.ELEK = 0;
  SRCELM.ELAPX = 1.0;
  const cplx eps(12.0, -4.5);
  const cplx zr = 1.0 / std::sqrt(eps);
  const Src s{{0.1, -0.05, 0.35}, unit({1.0, 0.6, 0.45}), 0.04, 1e-3};
  const Src m{{s.c[0], s.c[1], -s.c[2]}, {s.d[0], s.d[1], -s.d[2]}, s.len, s.rad};
  // Points at several angles of incidence, near (kernels) and far (lumped).
  for (V3 p : {V3{0.5, 0.3, 0.2}, V3{-0.4, 0.6, 0.9}, V3{6.0, 2.5, 1.0}, V3{-3.0, -4.0, 6.0}}) {
    const V3 sep = sub(p, m.c);
    const double R = norm(sep);
    const double ct = sep[2] / R, st2 = 1.0 - ct * ct;
    const double rh = std::hypot(sep[0], sep[1]);
    const V3 pv{-sep[1] / rh, sep[0] / rh, 0.0};
    const cplx root = std::sqrt(eps - st2);
    const cplx rte = -(ct - root) / (ct + root);
    const cplx rtm = (eps * ct - root) / (eps * ct + root);
    for (bool magnetic : {false, true}) {
      SCOPED_TRACE(testing::Message() << "p " << p[0] << " " << p[1] << " " << p[2]
                                      << (magnetic ? " H" : " E"));
      set_ground(1, 1.0);
      load_src(m);
      const auto mirror = fields(magnetic, p);
      load_src(s);
      const auto direct = fields(magnetic, p);
      set_ground(2, zr);
      const auto total = fields(magnetic, p);
      const cplx r_perp = magnetic ? rtm : rte;  // along p
      const cplx r_par = magnetic ? rte : rtm;   // in the plane of incidence
      for (int t = 0; t < 3; ++t) {
        CV3 img, expect;
        for (int i = 0; i < 3; ++i) img[i] = -mirror[t][i];
        const cplx q = pv[0] * img[0] + pv[1] * img[1];
        for (int i = 0; i < 3; ++i)
          expect[i] = direct[t][i] + r_par * (img[i] - q * pv[i]) + r_perp * q * pv[i];
        const double scale = cnorm(direct[t]) + cnorm(img);
        if (scale == 0.0) continue;  // sine current of the lumped element
        EXPECT_LT(cdiff(total[t], expect), 1e-12 * scale) << "term " << t;
      }
    }
  }
}

// A radial screen of wires with no radius (a GN card with the screen-wire
// radius left 0) has an infinite screen impedance: the ground under it is
// the bare ground, and the fields stay finite.  A screen of very thin wires
// approaches that limit.
TEST(SegmentFieldOverGround, ScreenOfWiresWithNoRadiusIsTheBareGround) {
  reset_records(500);
  SRCELM.ELEK = 0;
  SRCELM.ELAPX = 1.0;
  const cplx zr = 1.0 / std::sqrt(cplx(8.0, -2.0));
  load_src({{0.0, 0.0, 0.2}, unit({0.2, 0.1, 1.0}), 0.05, 1e-3});
  const V3 p{0.3, 0.25, 0.4};
  for (bool magnetic : {false, true}) {
    SCOPED_TRACE(magnetic ? "H" : "E");
    set_ground(2, zr);
    const auto bare = fields(magnetic, p);
    GNDPAR.NRADW = 8;
    GNDPAR.SCNFAC = cplx(0.0, 2367.067) / 8.0;
    GNDPAR.SCNLEN = 5.0;  // the specular point lies on the screen
    GNDPAR.SCNRN = 0.0;
    const auto none = fields(magnetic, p);
    GNDPAR.SCNRN = 8 * 1e-300;
    const auto thin = fields(magnetic, p);
    GNDPAR.SCNRN = 8 * 1e-3;
    const auto real_screen = fields(magnetic, p);
    for (int t = 0; t < 3; ++t) {
      if (cnorm(bare[t]) == 0.0) continue;
      EXPECT_TRUE(std::isfinite(cnorm(none[t]))) << "term " << t;
      EXPECT_EQ(cdiff(none[t], bare[t]), 0.0) << "term " << t;
      EXPECT_LT(cdiff(thin[t], bare[t]), 2e-2 * cnorm(bare[t])) << "term " << t;
      // A screen of real wires does change the ground.
      EXPECT_GT(cdiff(real_screen[t], bare[t]), 10.0 * cdiff(thin[t], bare[t])) << "term " << t;
    }
    GNDPAR.NRADW = 0;
  }
}
