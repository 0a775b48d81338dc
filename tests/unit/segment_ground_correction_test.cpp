// Segment field over a Sommerfeld ground: the limit of a perfect conductor,
// a ground identical to free space, rotation about the vertical, and the
// interpolated ground field along a segment against direct evaluations of
// the ground integrals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ground/sommerfeld_tables.hpp"
#include "engine/fields/segment_efield.hpp"
#include "engine/ground/segment_ground_correction.hpp"
#include "engine/ground/grid_point_integrals.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/field_reference.hpp"
#include "tests/unit/report_capture.hpp"
#include "tests/unit/source_element.hpp"

using namespace fref;

namespace {

// A Sommerfeld ground of relative permittivity eps, as the environment
// step sets it up.
void sommerfeld_ground(C eps) {
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = 2;
  GNDPAR.NRADW = 0;
  GNDPAR.GNDFR = (eps - 1.0) / (eps + 1.0);
  GNDPAR.GNDZR = 1.0 / std::sqrt(eps);
  SWAVE.SWZR = GNDPAR.GNDZR;
  SWAVE.SWZR2 = GNDPAR.GNDZR * GNDPAR.GNDZR;
  GRTAB(10.0, eps.real(), eps.imag());
}

void perfect_ground() {
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = 1;
  GNDPAR.GNDFR = 1.0;
}

void free_space() {
  GNDPAR.IGND = 1;
  GNDPAR.IGTYP = 0;
  GNDPAR.GNDFR = 1.0;
}

struct Case {
  V3 c, d;    // source centre and direction
  double len;
  V3 p;       // observation point
};

std::array<C, 9> efield(const Case& k, double obsrad = 0.0) {
  load_segment_source(k.c, unit(k.d), k.len, 1e-3);
  SRCELM.ELAPX = 1.0;
  SRCELM.ELEK = 0;
  SEGFLD(k.p[0], k.p[1], k.p[2], obsrad, 1);
  std::array<C, 9> e;
  for (int n = 0; n < 9; ++n) e[n] = SRCELM.ELFLD(n + 1);
  return e;
}

double norm9(const std::array<C, 9>& a) {
  double s = 0;
  for (const C& v : a) s += std::norm(v);
  return std::sqrt(s);
}
double diff9(const std::array<C, 9>& a, const std::array<C, 9>& b) {
  double s = 0;
  for (int n = 0; n < 9; ++n) s += std::norm(a[n] - b[n]);
  return std::sqrt(s);
}

// Pairs near the ground: the first three are integrated along the segment
// from the tables, the last two (farther than sqrt(0.95) wavelength from
// the image) take the lumped ground-wave form.
const Case kCases[] = {
    {{0, 0, 0.1}, {0, 0, 1}, 0.05, {0.3, 0.1, 0.15}},      // vertical source
    {{0, 0, 0.12}, {1, 0, 0}, 0.06, {0.1, 0.35, 0.05}},    // horizontal source
    {{0.1, 0, 0.2}, {1, 1, 1}, 0.04, {-0.2, 0.3, 0.25}},   // oblique source
    {{0, 0, 0.1}, {0, 0, 1}, 0.05, {1.6, 0.7, 0.2}},       // distant, vertical
    {{0, 0, 0.15}, {0.3, 1, 0.2}, 0.05, {-2.1, 1.2, 0.3}}, // distant, oblique
};

}  // namespace

// As |eps| grows the ground tends to a perfect conductor and the field of
// every pair tends to the image-theory field, the gap shrinking about as
// the ground impedance 1/sqrt(|eps|).
TEST(SommerfeldField, ApproachesPerfectGroundAsPermittivityGrows) {
  reset_records(500);
  const int n = sizeof kCases / sizeof kCases[0];
  std::vector<std::array<C, 9>> pec;
  perfect_ground();
  for (const Case& k : kCases) pec.push_back(efield(k));
  std::vector<double> last(n, 1e30);
  for (C eps : {C(80, -800), C(1000, -1e4), C(1e4, -1e5)}) {
    sommerfeld_ground(eps);
    for (int i = 0; i < n; ++i) {
      const Case& k = kCases[i];
      const double gap = diff9(efield(k), pec[i]) / norm9(pec[i]);
      SCOPED_TRACE(testing::Message() << "eps=" << eps << " obs " << k.p[0] << "," << k.p[1]);
      EXPECT_LT(gap, 5.0 / std::sqrt(std::abs(eps)));
      // Each tenfold |eps| divides the gap by about sqrt(10).
      EXPECT_LT(gap, 0.4 * last[i]);
      last[i] = gap;
    }
  }
}

// A ground of permittivity 1 is no ground: zero tables, zero image factor,
// and for the pairs integrated from the tables the field of free space.
TEST(SommerfeldField, FreeSpaceGroundGivesTheFreeSpaceField) {
  reset_records(500);
  for (int n = 0; n < 3; ++n) {
    free_space();
    const auto fs = efield(kCases[n]);
    sommerfeld_ground(C(1, 0));
    EXPECT_LE(diff9(efield(kCases[n]), fs), 1e-14 * norm9(fs)) << n;
  }
}

// Turning source and observation point together about the vertical axis
// turns the field with them.
TEST(SommerfeldField, RotatesWithTheGeometry) {
  reset_records(500);
  sommerfeld_ground(C(10, -5));
  auto rot = [](const V3& v, double a) {
    return V3{v[0] * std::cos(a) - v[1] * std::sin(a), v[0] * std::sin(a) + v[1] * std::cos(a), v[2]};
  };
  for (const Case& k : kCases) {
    const auto e0 = efield(k, 1e-3);
    for (double a : {0.7, 2.3, -1.9}) {
      const Case kr{rot(k.c, a), rot(k.d, a), k.len, rot(k.p, a)};
      const auto e1 = efield(kr, 1e-3);
      for (int t = 0; t < 3; ++t) {
        const C x = e0[3 * t], y = e0[3 * t + 1];
        const std::array<C, 3> want = {x * std::cos(a) - y * std::sin(a),
                                       x * std::sin(a) + y * std::cos(a), e0[3 * t + 2]};
        for (int c = 0; c < 3; ++c)
          EXPECT_LT(std::abs(e1[3 * t + c] - want[c]), 1e-6 * norm9(e0)) << "angle " << a;
      }
    }
  }
}

// The ground field of a current element at points along a source segment,
// from the interpolated tables, against the ground integrals evaluated
// directly at the same distance and angle: a vertical element gives a
// radial and a vertical field; a horizontal one a radial and an azimuthal
// field in proportion to the cosine and sine of its angle to the plane of
// the point, and a vertical field of the opposite sign of the radial field
// of a vertical element (reciprocity).
TEST(SommerfeldField, InterpolatedFieldAlongASegmentFollowsDirectValues) {
  reset_records(500);
  sommerfeld_ground(C(16, -8));
  const V3 obs{0.23, -0.31, 0.17};
  const V3 c{0.05, 0.02, 0.09}, d = unit({0.6, -0.3, 0.74});
  const double len = 0.3;
  load_segment_source(c, d, len, 1e-3);
  GWIPAR.GWOBX = obs[0];
  GWIPAR.GWOBY = obs[1];
  GWIPAR.GWOBZ = obs[2];
  GWIPAR.GWHPRJ = std::hypot(d[0], d[1]);
  GWIPAR.GWHDX = d[0] / GWIPAR.GWHPRJ;
  GWIPAR.GWHDY = d[1] / GWIPAR.GWHPRJ;
  GWIPAR.GWMODE = 1;
  double worst = 0;
  for (double t : {-0.15, -0.083, -0.021, 0.037, 0.096, 0.15}) {
    C e9[9];
    GRDFLD(t, e9);
    const V3 src = add(c, scale(d, t));
    const double dx = obs[0] - src[0], dy = obs[1] - src[1], zz = obs[2] + src[2];
    const double rho = std::hypot(dx, dy), r = std::hypot(rho, zz);
    SOMPAR.SPHDIS = rho;
    SOMPAR.SPHSUM = zz;
    C erv, ezv, erh, eph;
    GPTVAL(erv, ezv, erh, eph);
    // The tables hold the quantities times -j 4.77147 R exp(jkR); the
    // field divides by R exp(jkR) again.
    const C f(0, -4.77147);
    const double cph = dx / rho, sph = dy / rho;
    const double ch = cph * GWIPAR.GWHDX + sph * GWIPAR.GWHDY;  // cos of the horizontal angle
    const double sh = sph * GWIPAR.GWHDX - cph * GWIPAR.GWHDY;
    const double hp = GWIPAR.GWHPRJ;
    const C er = f * (d[2] * erv + hp * ch * erh), ez = f * (d[2] * ezv - hp * ch * erv),
            ep = f * hp * sh * eph;
    const CV3 want{er * cph - ep * sph, er * sph + ep * cph, ez};
    const CV3 got{e9[0], e9[1], e9[2]};
    const double e = cdiff(got, want) / cnorm(want);
    worst = std::max(worst, e);
    EXPECT_LT(e, 5e-3) << "T=" << t << " R=" << r;
  }
  RecordProperty("worst", std::to_string(worst));
}

namespace {

// Tables that no ground gives (a damaged stored file): the integral along a
// segment never converges and reaches its step limit at every step.  The
// report keeps the first hundred warnings of the run and one count of the
// rest, instead of growing without bound.
TEST(SommerfeldField, RepeatedStepLimitWarningsAlongASegmentAreCounted) {
  reset_records(500);
  sommerfeld_ground(C(16, -8));
  for (int g = 1; g <= 3; ++g)
    for (int q = 1; q <= 4; ++q)
      for (int i = 1; i <= GRIDTAB.GRIDNX[g - 1]; ++i)
        for (int j = 1; j <= GRIDTAB.GRIDNY[g - 1]; ++j)
          GRIDTAB.at(g, i, j, q) = std::nan("");
  empty_gridint_cache();
  write_warning_counts();  // no count left over from an earlier test
  const V3 c{0.05, 0.02, 0.09}, d = unit({0.6, -0.3, 0.74});
  load_segment_source(c, d, 0.3, 1e-3);
  GWIPAR.GWOBX = 0.23;
  GWIPAR.GWOBY = -0.31;
  GWIPAR.GWOBZ = 0.17;
  GWIPAR.GWHPRJ = std::hypot(d[0], d[1]);
  GWIPAR.GWHDX = d[0] / GWIPAR.GWHPRJ;
  GWIPAR.GWHDY = d[1] / GWIPAR.GWHPRJ;
  GWIPAR.GWMODE = 1;
  ReportCapture report("rom2_step_limit");
  C sum[9] = {};
  ROM2(-0.15, 0.15, sum, 1e-20);
  write_warning_counts();
  int warnings = 0;
  std::vector<std::string> counts;
  for (const std::string& l : report.lines()) {
    if (l.rfind(" ROM2 -- STEP SIZE LIMITED AT Z =", 0) == 0) ++warnings;
    if (l.find("MORE ROM2 STEP SIZE LIMITED WARNINGS WERE NOT WRITTEN") != std::string::npos)
      counts.push_back(l);
  }
  EXPECT_EQ(warnings, 100);
  ASSERT_EQ(counts.size(), 1u);
  // One step per point of the finest subdivision of the segment.
  EXPECT_GT(std::stol(counts[0].substr(7)), 1000L) << counts[0];
}

}  // namespace
