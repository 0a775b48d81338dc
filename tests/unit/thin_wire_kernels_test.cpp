// Thin-wire and extended kernels against brute-force quadratures of the
// exact fields of the same currents.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fields/thin_wire_kernels.hpp"
#include "engine/numerics/relative_difference.hpp"
#include "shared/kernel_records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/report_capture.hpp"
#include "tests/unit/field_reference.hpp"

using namespace fref;

namespace {

const double TPK = 6.283185308;

struct KernelOut {
  C ezs, ers, ezc, erc, ezk, erk;
};

KernelOut thin(double len, double za, double ra, int iself = 1) {
  KernelOut o;
  KERTHN(len, za, ra, TPK, iself, o.ezs, o.ers, o.ezc, o.erc, o.ezk, o.erk);
  return o;
}

KernelOut ext(double b0, double len, double za, double ra, int e1, int e2, int iself = 1) {
  KernelOut o;
  KEREXT(b0, len, za, ra, TPK, iself, e1, e2, o.ezs, o.ers, o.ezc, o.erc, o.ezk, o.erk);
  return o;
}

// Axial (z) and radial (x) field of a filament on the z axis at (ra, 0, za).
CV3 filament(double len, double za, double ra, const std::function<double(double)>& cur,
             double b0 = 0.0) {
  // Panels fine enough for the distance of the point from the segment.
  const double dist = std::max(ra, std::fabs(za) - len / 2);
  const int panels = static_cast<int>(len / std::min(dist, 0.02) * 6) + 40;
  if (b0 == 0.0) return filament_e({0, 0, 0}, {0, 0, 1}, len / 2, cur, {ra, 0, za}, panels);
  // A tube of radius b0: the azimuthal average of filaments on its surface.
  CV3 e{};
  const int nphi = 64;
  for (int i = 0; i < nphi; ++i) {
    const double ph = (i + 0.5) * 2 * PI / nphi;
    const CV3 ei = filament_e({b0 * std::cos(ph), b0 * std::sin(ph), 0}, {0, 0, 1}, len / 2, cur,
                              {ra, 0, za}, panels);
    for (int c = 0; c < 3; ++c) e[c] += ei[c] / double(nphi);
  }
  return e;
}

double rel(const C& az, const C& ar, const CV3& ref) {
  const double d = std::sqrt(std::norm(az - ref[2]) + std::norm(ar - ref[0]));
  return d / std::sqrt(std::norm(ref[2]) + std::norm(ref[0]));
}

}  // namespace

// The three current terms of the thin-wire kernel equal the summed fields
// of their current elements, at points beside the segment, beyond its ends
// and well away from it.
TEST(ThinWireKernel, MatchesQuadratureOfTheFilamentField) {
  reset_records(500);
  struct Case {
    double len, za, ra;
  };
  const Case cases[] = {{0.1, 0.0, 0.002},  {0.1, 0.03, 0.01},  {0.1, -0.045, 0.004},
                        {0.1, 0.08, 0.01},  {0.1, -0.2, 0.05},  {0.3, 0.1, 0.3},
                        {0.3, 0.5, 0.02},   {0.25, 0.0, 0.6},   {0.05, 0.026, 0.001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.len << " za " << c.za << " ra " << c.ra);
    const KernelOut o = thin(c.len, c.za, c.ra);
    const CV3 rs = filament(c.len, c.za, c.ra, [](double s) { return std::sin(K * s); });
    const CV3 rc = filament(c.len, c.za, c.ra, [](double s) { return std::cos(K * s); });
    const CV3 rk = filament(c.len, c.za, c.ra, [](double) { return 1.0; });
    EXPECT_LT(rel(o.ezs, o.ers, rs), 1e-6);
    EXPECT_LT(rel(o.ezc, o.erc, rc), 1e-6);
    // The constant current's axial field needs the adaptive integral
    // (tolerance 1e-4 per step).
    EXPECT_LT(rel(o.ezk, o.erk, rk), 2e-4);
  }
}

// The self term (the singular part of the integral taken in closed form,
// half the interval integrated) gives the same field as the plain
// integration at the segment centre.
TEST(ThinWireKernel, SelfTermEqualsDirectIntegration) {
  reset_records(500);
  for (double ra : {0.001, 0.005, 0.02}) {
    for (double len : {0.02, 0.1, 0.25}) {
      const KernelOut s = thin(len, 0.0, ra, 0);
      const KernelOut d = thin(len, 0.0, ra, 1);
      const CV3 rk = filament(len, 0.0, ra, [](double) { return 1.0; });
      EXPECT_LT(std::abs(s.ezk - d.ezk) / std::abs(d.ezk), 5e-4) << len << " " << ra;
      EXPECT_LT(rel(s.ezk, s.erk, rk), 5e-4) << len << " " << ra;
    }
  }
}

// On the axis beyond the segment the field is axial only; the constant
// current's radial field is C (h2 - h1) ra, zero at ra = 0.
TEST(ThinWireKernel, OnAxisThereIsNoRadialField) {
  reset_records(500);
  const KernelOut o = thin(0.1, 0.3, 0.0);
  EXPECT_EQ(o.ers, C(0.0));
  EXPECT_EQ(o.erc, C(0.0));
  EXPECT_EQ(o.erk, C(0.0));
  const CV3 rk = filament(0.1, 0.3, 1e-9, [](double) { return 1.0; });
  EXPECT_LT(std::abs(o.ezk - rk[2]) / std::abs(rk[2]), 2e-4);
}

// The extended kernel is the field of a current on a tube of the wire's
// radius: close to a thick wire it departs from the filament field and
// agrees with the azimuthal average of filaments on the tube surface;
// outside and inside the tube alike.
TEST(ExtendedKernel, MatchesTheTubeCurrentField) {
  reset_records(500);
  const double b0 = 0.004, len = 0.1;
  struct Case {
    double za, ra;
  };
  for (Case c : {Case{0.01, 0.03}, Case{-0.02, 0.05}, Case{0.02, 0.002}, Case{0.2, 0.01}}) {
    SCOPED_TRACE(testing::Message() << "za " << c.za << " ra " << c.ra);
    const KernelOut o = ext(b0, len, c.za, c.ra, 1, 1);
    const CV3 rs = filament(len, c.za, c.ra, [](double s) { return std::sin(K * s); }, b0);
    const CV3 rc = filament(len, c.za, c.ra, [](double s) { return std::cos(K * s); }, b0);
    const CV3 rk = filament(len, c.za, c.ra, [](double) { return 1.0; }, b0);
    // The expansion is of second order in the smaller radius; the filament
    // field differs from the tube's by 1e-3 to 1 at these points.
    const double tol = c.ra < b0 ? 1e-3 : 1e-4;
    EXPECT_LT(rel(o.ezs, o.ers, rs), tol);
    EXPECT_LT(rel(o.ezc, o.erc, rc), tol);
    EXPECT_LT(rel(o.ezk, o.erk, rk), tol);
  }
}

// Far from a thin wire the tube and the filament give the same field; an
// end code of 2 takes the thin-wire end term at that end only.
TEST(ExtendedKernel, ThinWireLimitAndEndCodes) {
  reset_records(500);
  const KernelOut t = thin(0.1, 0.02, 0.2);
  const KernelOut e = ext(1e-5, 0.1, 0.02, 0.2, 1, 1);
  EXPECT_LT(std::abs(e.ezk - t.ezk) / std::abs(t.ezk), 1e-6);
  EXPECT_LT(std::abs(e.ers - t.ers) / std::abs(t.ers), 1e-6);
  // Both ends coded 2: the end terms are the thin-wire ones; only the
  // constant current's integral keeps the tube factor (1 - (ka)^2/4).
  const double b0 = 0.003;
  const KernelOut t2 = thin(0.1, 0.02, 0.2);
  const KernelOut e2 = ext(b0, 0.1, 0.02, 0.2, 2, 2);
  EXPECT_NEAR(std::abs(e2.ezs - t2.ezs), 0.0, 1e-12 * std::abs(t2.ezs));
  EXPECT_NEAR(std::abs(e2.erc - t2.erc), 0.0, 1e-12 * std::abs(t2.erc));
  // One end coded 2: the sine current's axial field mixes the two forms.
  const KernelOut e21 = ext(b0, 0.1, 0.02, 0.2, 2, 1);
  const KernelOut e12 = ext(b0, 0.1, 0.02, 0.2, 1, 2);
  const KernelOut e11 = ext(b0, 0.1, 0.02, 0.2, 1, 1);
  // Ez-sin is linear in the two end terms: mixing the ends adds up.
  EXPECT_LT(std::abs((e21.ezs + e12.ezs) - (e11.ezs + e2.ezs)), 1e-12 * std::abs(e11.ezs));
}

// A point on the axis line beyond the segment (a near-field point with no
// wire radius) gets a finite, purely axial field from the extended kernel,
// also with the thin-wire end term at an end coded 2.
TEST(ExtendedKernel, OnAxisBeyondTheEnd) {
  reset_records(500);
  for (int code : {1, 2}) {
    const KernelOut o = ext(0.002, 0.1, 0.3, 0.0, code, code);
    EXPECT_EQ(o.ers, C(0.0));
    EXPECT_EQ(o.erc, C(0.0));
    EXPECT_TRUE(std::isfinite(std::abs(o.ezs)) && std::isfinite(std::abs(o.ezk)));
    const KernelOut t = thin(0.1, 0.3, 0.0);
    EXPECT_LT(std::abs(o.ezk - t.ezk) / std::abs(t.ezk), 1e-3);
  }
}

// The self term of the extended kernel, with the observation point on the
// wire surface, equals its direct integration.
TEST(ExtendedKernel, SelfTermEqualsDirectIntegration) {
  reset_records(500);
  const double b0 = 0.002;
  const KernelOut s = ext(b0, 0.05, 0.0, b0, 1, 1, 0);
  const KernelOut d = ext(b0, 0.05, 0.0, b0, 1, 1, 1);
  EXPECT_LT(std::abs(s.ezk - d.ezk) / std::abs(d.ezk), 2e-4);
}

TEST(PointKernel, GreenFunctionAndItsRadialDerivative) {
  C g, h;
  const double z = 0.3, rho = 0.4, R = 0.5;
  PTGREEN(z, rho, K, g, h);
  EXPECT_LT(std::abs(g - std::exp(-J * K * R) / R), 1e-12);
  // h = (1/R) dg/dR, by a central difference.
  const double d = 1e-6;
  const C dg = (std::exp(-J * K * (R + d)) / (R + d) - std::exp(-J * K * (R - d)) / (R - d)) / (2 * d);
  EXPECT_LT(std::abs(h - dg / R), 1e-6 * std::abs(h));
}

// The integrand's self form removes exactly 1/r, switching from the series
// to the closed form at r = 0.2.
TEST(KernelIntegrand, SelfFormRemovesTheSingularPart) {
  for (double r : {0.05, 0.1999, double(0.2f), 0.2001, 1.0}) {
    KPARM.KPZ = 0.0;
    KPARM.KPRHO2 = r * r;
    KPARM.KPFLAG = 0;
    double cs, sn;
    EKRINT(0.0, cs, sn);
    // Three terms of the series: truncation below 1e-9 up to the switch;
    // from the switch on the closed form itself.
    if (r < double(0.2f))
      EXPECT_NEAR(cs, (std::cos(r) - 1.0) / r, 1e-9) << r;
    else
      EXPECT_EQ(cs, (std::cos(r) - 1.0) / r) << r;
    EXPECT_NEAR(sn, std::sin(r) / r, 1e-15);
    KPARM.KPFLAG = 1;
    EKRINT(0.0, cs, sn);
    EXPECT_DOUBLE_EQ(cs, std::cos(r) / r);
  }
}

TEST(RelativeDifference, ScaledByTheLargerPartOfTheBetterEstimate) {
  double dr, di;
  RELDIF(0.0, 0.0, dr, 0.0, 0.0, di, 0.0);
  EXPECT_EQ(dr, 0.0);
  EXPECT_EQ(di, 0.0);
  RELDIF(1.1, 1.0, dr, 0.0, -2.0, di, 0.0);
  EXPECT_NEAR(dr, 0.1 / 2.0, 1e-15);
  EXPECT_NEAR(di, 2.0 / 2.0, 1e-15);
  RELDIF(1.1, 1.0, dr, 0.0, 0.0, di, 10.0);
  EXPECT_NEAR(dr, 0.1 / 10.0, 1e-15);
}

// The adaptive integral of a smooth integrand: int cos r / r and sin r / r
// against a fine fixed-rule quadrature.
TEST(KernelIntegral, AgreesWithAFixedRule) {
  KPARM.KPZ = 0.7;
  KPARM.KPRHO2 = 0.3 * 0.3;
  KPARM.KPFLAG = 1;
  double sr, si;
  SEGEINT(-1.5, 2.0, 0.3, 1, sr, si);
  C ref = 0.0;
  gauss_legendre(-1.5, 2.0, 400, [&](double t, double w) {
    const double r = std::hypot(t - 0.7, 0.3);
    ref += w * C(std::cos(r) / r, std::sin(r) / r);
  });
  EXPECT_LT(std::abs(C(sr, si) - ref) / std::abs(ref), 1e-5);
}

// An integrand that does not converge (a point on the axis inside the
// segment, at a radial distance far below the wire radii) reaches the step
// limit: one warning record per limited step, in its fixed columns, and the
// integration goes on.
TEST(KernelIntegral, StepLimitWarning) {
  ReportCapture cap("step_limit");
  const KernelOut o = thin(0.1, 0.0123, 1e-13);
  (void)o;
  const auto lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) {
    ASSERT_EQ(l.size(), 34u) << l;
    EXPECT_EQ(l.substr(0, 24), " STEP SIZE LIMITED AT Z=");
    EXPECT_EQ(l[28], '.');  // F10.5: five decimals at the end of the record
  }
  // The scaled position of the limited step lies at the singular point
  // k za = 0.0773 (a step start within the last subinterval).
  EXPECT_NEAR(std::stod(lines[0].substr(24)), K * 0.0123, 1e-4);
}
