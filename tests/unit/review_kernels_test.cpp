// Segment field routines over a finite ground: the radial screen in the
// limit of screen wires of no radius.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/segment_field.hpp"
#include "engine/segment_hfield.hpp"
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

// A radial screen of wires with no radius (a GN card with the screen-wire
// radius left 0) has an infinite screen impedance: the ground under it is
// the bare ground, and the fields stay finite.  A screen of very thin wires
// approaches that limit.
TEST(ReviewSegmentFields, ScreenOfWiresWithNoRadiusIsTheBareGround) {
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
