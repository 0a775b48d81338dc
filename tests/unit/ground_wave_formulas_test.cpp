// Ground wave of a current element over a finite ground against independent
// physics: Norton's attenuation function by quadrature of the error
// function and its closed-form limits, the image field of a nearly perfect
// ground, the textbook surface wave and wave tilt over a lossy ground, and
// reciprocity between a vertical and a radial element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/ground/ground_wave_formulas.hpp"
#include "shared/ground_wave_records.hpp"
#include "tests/surface_wave_reference.hpp"
#include "tests/unit/field_reference.hpp"

using C = std::complex<double>;

namespace {

// The quadrature reference itself against published values: erfc(1) and
// exp(-x^2) erfc(-jx) = exp(-x^2) + 2j/sqrt(pi) D(x), D Dawson's integral
// (Abramowitz and Stegun, tables 7.1 and 7.5: D(1) = 0.5380795069).
TEST(GroundWaveReference, ErrorFunctionQuadratureMatchesTables) {
  EXPECT_NEAR(std::abs(surfref::exp_erfc(1.0) - std::exp(1.0) * 0.1572992070502851), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(surfref::exp_erfc(0.0) - 1.0), 0.0, 1e-12);
  const C w1 = std::exp(-1.0) + C(0, 2.0 / std::sqrt(M_PI) * 0.5380795069127684);
  EXPECT_NEAR(std::abs(surfref::exp_erfc(C(0, -1)) - w1), 0.0, 1e-10);
  // erfc(-x) = 2 - erfc(x): the path through the peak at t = -Re z.
  EXPECT_NEAR(std::abs(surfref::exp_erfc(-1.0) - std::exp(1.0) * (2.0 - 0.1572992070502851)), 0.0,
              1e-11);
}

// Accuracy of the attenuation function as the solver evaluates it.  The
// series stops once the last term is below 1e-6 of the error-function sum
// (its squared ratio below 1e-12), so the result carries that relative
// error of the sum times 2 |Z exp(Z^2)|; the six-term expansion is off by
// about its first neglected term, (13)!!/|2 Z^2|^7, up to a factor 3.5 on
// the Stokes line arg Z = 90 degrees.
double attnf_accuracy(C P) {
  const C Z = C(0, 1) * std::sqrt(P);
  if (std::abs(Z) <= 3.0) {
    const C erfZ = 1.0 - std::exp(-Z * Z) * surfref::exp_erfc(Z);
    return 3e-6 * 0.5 * std::sqrt(M_PI) * std::abs(erfZ) * std::abs(Z * std::exp(Z * Z)) + 1e-12;
  }
  return 4.0 * 135135.0 / std::pow(2.0 * std::abs(P), 7) + 1e-12;
}

TEST(AttenuationFunction, MatchesQuadratureInEveryBranch) {
  struct Case {
    C P;
    const char* branch;
  };
  const std::vector<Case> cases = {
      {C(0.01, -0.02), "series, small"},
      {C(0.5, -1.5), "series"},
      {C(-3.0, 2.0), "series, Re Z < 0"},
      {C(4.0, -7.0), "series, near the switch"},
      {C(9.0, 0.0), "series at |Z| = 3 exactly"},
      {C(-9.0, 0.0), "series at |Z| = 3 exactly, Re Z < 0"},
      {C(6.0, -8.0), "expansion just beyond the switch"},
      {C(0.0, -40.0), "expansion, lossy ground"},
      {C(300.0, -500.0), "expansion, far"},
      {C(2.0, 12.0), "expansion, Re Z < 0 with the pole term"},
      {C(-12.0, 3.0), "expansion, Re Z < 0, growing pole term"},
  };
  for (const Case& c : cases) {
    const C ref = surfref::norton_F(c.P);
    const double tol = attnf_accuracy(c.P) * std::max(1.0, std::abs(ref));
    EXPECT_LT(std::abs(ATTNF(c.P) - ref), tol) << c.branch << " P = " << c.P;
  }
}

TEST(AttenuationFunction, SwitchUsesTheSeriesAtThree) {
  // At P = 9 (|Z| = 3 exactly) the expansion would be off by about its
  // first neglected term, 2e-4; the series is good to 2e-6.
  const C ref = surfref::norton_F(9.0);
  EXPECT_LT(std::abs(ATTNF(9.0) - ref), 2e-5);
}

TEST(AttenuationFunction, ClosedFormLimits) {
  // Small numerical distance: F = 1 - j sqrt(pi p) - 2p + O(p^1.5), and F(0) = 1.
  EXPECT_EQ(ATTNF(C(0.0, 0.0)), C(1.0, 0.0));
  for (C p : {C(1e-4, -1e-4), C(0.0, -1e-3), C(2e-3, -1e-3)}) {
    const C approx = 1.0 - C(0, 1) * std::sqrt(M_PI * p) - 2.0 * p;
    EXPECT_LT(std::abs(ATTNF(p) - approx), 10.0 * std::pow(std::abs(p), 1.5)) << p;
  }
  // Large numerical distance: F = -1/(2p) - 3/(4 p^2) + ..., Norton's
  // inverse-distance decay of the surface wave.
  for (C p : {C(0.0, -1e3), C(500.0, -800.0), C(10.0, -2e4)}) {
    EXPECT_LT(std::abs(ATTNF(p) + 1.0 / (2.0 * p)), 1.0 / std::norm(p)) << p;
  }
}

// Load SWAVE for a source at height hs and a point at height z, horizontal
// distance rho, ground impedance U; unit amplitudes with the ray phases.
void load_rays(double hs, double z, double rho, C U) {
  SWAVE.SWZR = U;
  SWAVE.SWZR2 = U * U;
  SWAVE.SWH1 = z - hs;
  SWAVE.SWH2 = z + hs;
  SWAVE.SWR1 = std::hypot(rho, SWAVE.SWH1);
  SWAVE.SWR2 = std::hypot(rho, SWAVE.SWH2);
  SWAVE.SWA1 = std::exp(C(0, -2 * M_PI * SWAVE.SWR1));
  SWAVE.SWA2 = std::exp(C(0, -2 * M_PI * SWAVE.SWR2));
}

struct Fields {
  C erv, ezv, erh, ezh, eph;
};
Fields surfwv() {
  Fields f;
  SURFWV(f.erv, f.ezv, f.erh, f.ezh, f.eph);
  return f;
}

// Relative surface impedance of a ground of relative permittivity eps.
C impedance(C eps) { return std::sqrt(1.0 / eps); }

TEST(SurfaceWave, NearlyPerfectGroundGivesTheImageField) {
  // As U -> 0 the ground is a perfect conductor: the vertical element's
  // image carries the same current, the horizontal element's the opposite;
  // the field is the sum of the two textbook element fields.
  using fref::V3;
  const C U = impedance(C(1.0, -1e14));
  struct Geo {
    double hs, z, rho;
  };
  const std::vector<Geo> geos = {{0.3, 0.5, 2.0}, {0.1, 0.0, 10.0}, {1.0, 3.0, 0.7},
                                 {0.25, 0.25, 0.4}, {0.2, 1.5, 0.0}, {2.0, 0.1, 5.0}};
  for (const Geo& g : geos) {
    load_rays(g.hs, g.z, g.rho, U);
    const Fields f = surfwv();
    // Point on +x; radial = x, azimuthal = y.
    const V3 p{g.rho, 0.0, g.z}, s{0.0, 0.0, g.hs}, si{0.0, 0.0, -g.hs};
    auto field = [&](V3 d, bool reversed_image) {
      fref::CV3 e = fref::dipole_e(d, 1.0, fref::sub(p, s));
      const fref::CV3 ei = fref::dipole_e(d, reversed_image ? -1.0 : 1.0, fref::sub(p, si));
      for (int i = 0; i < 3; ++i) e[i] += ei[i];
      return e;
    };
    const fref::CV3 ev = field({0, 0, 1}, false);
    const fref::CV3 eh = field({1, 0, 0}, true);
    // The element pointing at -y has its azimuthal field along +y.
    const fref::CV3 ep = field({0, -1, 0}, true);
    const double scale = fref::cnorm(ev) + fref::cnorm(eh) + fref::cnorm(ep);
    const double tol = 5e-5 * scale;
    SCOPED_TRACE(testing::Message() << "hs " << g.hs << " z " << g.z << " rho " << g.rho);
    EXPECT_LT(std::abs(f.erv - ev[0]), tol);
    EXPECT_LT(std::abs(f.ezv - ev[2]), tol);
    if (g.rho > 0.0) {
      // On the axis the radial direction is the caller's choice.
      EXPECT_LT(std::abs(f.erh - eh[0]), tol);
      EXPECT_LT(std::abs(f.ezh - eh[2]), tol);
    }
    EXPECT_LT(std::abs(f.eph - ep[1]), tol);
  }
}

// Vertical field along the surface of a vertical element on the surface
// (Norton): twice the free-space element field times F(w), w the
// numerical distance; the element field's own 1/(kR) terms come with the
// direct and image rays.
C norton_ez(C eps, double R) {
  const double kR = 2 * M_PI * R;
  const C t = C(0, 1) / kR + 1.0 / (kR * kR);
  const C w = surfref::numerical_distance(eps, R);
  return C(0, -fref::ETA / 2) * std::exp(C(0, -kR)) / R * 2.0 * (surfref::norton_F(w) - t);
}

TEST(SurfaceWave, FollowsNortonAttenuationAlongTheSurface) {
  struct Ground {
    double epr, sig, lambda;
    double tol;  // relative; the surface wave's own induction terms, ~1/(kR |w|)
  };
  // Sea water at 10 MHz (the surface wave dominates every induction term),
  // average ground at 3 MHz (tens of wavelengths out).  On top comes the
  // accuracy of the attenuation function itself.
  const std::vector<Ground> grounds = {{80.0, 5.0, 29.9792458, 2e-4}, {15.0, 0.005, 99.930819, 0.02}};
  const std::vector<double> ranges = {300.0, 1e3, 3e3, 1e4, 3e4, 9e4};
  for (const Ground& gr : grounds) {
    const C eps = surfref::ground_permittivity(gr.epr, gr.sig, gr.lambda);
    for (double R : ranges) {
      load_rays(0.0, 0.0, R, impedance(eps));
      const Fields f = surfwv();
      const C ref = norton_ez(eps, R);
      const C w = surfref::numerical_distance(eps, R);
      const double tol = gr.tol * std::abs(ref) + 2.0 * fref::ETA / 2 / R * attnf_accuracy(w);
      EXPECT_LT(std::abs(f.ezv - ref), tol)
          << "eps " << eps << " R " << R << " |w| " << std::abs(surfref::numerical_distance(eps, R));
    }
  }
}

TEST(SurfaceWave, DecaysFromInverseDistanceToInverseSquare) {
  // Sea water at 10 MHz: |w| = 1 near 2900 wavelengths.  Well inside, the
  // field falls as 1/R; well beyond, as 1/R^2.
  const C eps = surfref::ground_permittivity(80.0, 5.0, 29.9792458);
  auto ez = [&](double R) {
    load_rays(0.0, 0.0, R, impedance(eps));
    return std::abs(surfwv().ezv);
  };
  EXPECT_NEAR(ez(20.0) * 20.0 / (ez(40.0) * 40.0), 1.0, 0.01);
  EXPECT_NEAR(ez(8e4) * 8e4 * 8e4 / (ez(9e4) * 9e4 * 9e4), 1.0, 0.03);
}

TEST(SurfaceWave, WaveTiltOfTheSurfaceWave) {
  // At the surface, radial over vertical field of the ground wave is the
  // wave tilt sqrt(eps - 1)/eps (Leontovich), tilted forward, for the wave
  // of a vertical element and of a radial horizontal one; the induction
  // terms shift it by about 1/(kR |F|).  Sea water at 10 MHz, wet ground
  // at 1 MHz.
  struct Ground {
    double epr, sig, lambda;
  };
  for (const Ground& g : std::vector<Ground>{{80.0, 5.0, 29.9792458}, {30.0, 0.03, 299.792458}}) {
    const C eps = surfref::ground_permittivity(g.epr, g.sig, g.lambda);
    for (double R : {1e3, 3e4}) {
      load_rays(0.0, 0.0, R, impedance(eps));
      const Fields f = surfwv();
      const C tilt = surfref::wave_tilt(eps);
      const double F = std::abs(surfref::norton_F(surfref::numerical_distance(eps, R)));
      const double tol = 3.0 / (2 * M_PI * R) / F + 1e-3;
      EXPECT_LT(std::abs(f.erv / f.ezv - tilt), tol * std::abs(tilt)) << "eps " << eps << " R " << R;
      EXPECT_LT(std::abs(f.erh / f.ezh - tilt), tol * std::abs(tilt)) << "eps " << eps << " R " << R;
      EXPECT_GT(tilt.real(), 0.0);
    }
  }
}

TEST(SurfaceWave, ReciprocityOfVerticalAndRadialElements) {
  // The vertical field at B of a horizontal element at A pointing at B
  // equals the field along that direction at A of a vertical element at B:
  // with the radial direction reversed, EZHOR(A -> B) = -ERV(B -> A).
  const C U = impedance(surfref::ground_permittivity(13.0, 0.005, 100.0));
  struct Pair {
    double ha, hb, rho;
  };
  for (const Pair& p : std::vector<Pair>{{0.1, 0.6, 3.0}, {0.0, 2.0, 40.0}, {1.5, 0.2, 0.5}}) {
    load_rays(p.ha, p.hb, p.rho, U);
    const C ezh = surfwv().ezh;
    load_rays(p.hb, p.ha, p.rho, U);
    const C erv = surfwv().erv;
    EXPECT_LT(std::abs(ezh + erv), 1e-12 * std::abs(ezh)) << p.ha << " " << p.hb << " " << p.rho;
  }
}

TEST(SurfaceWave, DirectRaysOnlyThroughTheirAmplitude) {
  // SWA1 = 0 (the caller wants the image and surface wave alone): the
  // direct-ray terms vanish and the rest is unchanged, which is the total
  // minus the free-space element field.
  const C U = impedance(surfref::ground_permittivity(10.0, 0.01, 50.0));
  load_rays(0.4, 0.9, 1.3, U);
  const Fields all = surfwv();
  const fref::CV3 ev = fref::dipole_e({0, 0, 1}, 1.0, {1.3, 0.0, 0.5});
  SWAVE.SWA1 = 0.0;
  SWAVE.SWR1 = 1.0;
  const Fields img = surfwv();
  EXPECT_LT(std::abs(all.ezv - img.ezv - ev[2]), 5e-5 * fref::cnorm(ev));
  EXPECT_LT(std::abs(all.erv - img.erv - ev[0]), 5e-5 * fref::cnorm(ev));
}

TEST(SurfaceWave, VerticalRaysStayFinite) {
  // Point straight above the source: both rays vertical, cos^2 of the
  // elevation floored; every component finite, the radial field of the
  // vertical element vanishing.
  const C U = impedance(surfref::ground_permittivity(15.0, 0.005, 100.0));
  load_rays(0.5, 2.0, 0.0, U);
  const Fields f = surfwv();
  for (C v : {f.erv, f.ezv, f.erh, f.ezh, f.eph}) {
    EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag())) << v;
  }
  EXPECT_LT(std::abs(f.erv), 1e-6 * std::abs(f.ezv));
}

}  // namespace

namespace {

TEST(SurfaceWave, RayAlongTheSurfaceOfAFreeSpaceGroundIsItsOwnLimit) {
  // U = 1 (a ground of EPR 1, SIG 0) with source and point on the surface:
  // both Fresnel coefficients are 0/0 as written.  Nothing is reflected by
  // such a ground, so the fields must be the limit of a ray rising from the
  // surface: finite and continuous with a point a hair above it.
  const C U(1.0, 0.0);
  load_rays(0.0, 0.0, 2.0, U);
  const Fields on = surfwv();
  load_rays(0.0, 1e-7, 2.0, U);
  const Fields above = surfwv();
  const C on_v[] = {on.erv, on.ezv, on.erh, on.ezh, on.eph};
  const C above_v[] = {above.erv, above.ezv, above.erh, above.ezh, above.eph};
  double size = 0.0;
  for (C v : above_v) size = std::max(size, std::abs(v));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::isfinite(on_v[i].real()) && std::isfinite(on_v[i].imag())) << i;
    EXPECT_LT(std::abs(on_v[i] - above_v[i]), 1e-6 * size) << i << " " << size;
  }
}

}  // namespace
