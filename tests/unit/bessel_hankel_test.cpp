// J0 and H0 of complex argument against published table values
// (Abramowitz and Stegun, Tables 9.1 and 9.8), against ascending series
// summed for the test in extended precision, and through the Wronskian.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/ground/bessel_hankel.hpp"
#include "shared/fmt.hpp"

namespace {

using C = std::complex<double>;
using LC = std::complex<long double>;
const C J(0.0, 1.0);
constexpr double PI = 3.14159265358979323846;

// J0, J1, Y0, Y1 by their ascending series (A&S 9.1.10, 9.1.11), summed in
// long double until the terms stop mattering; good to about 1e-15 of the
// largest term for |z| up to 10.
struct Ref {
  C j0, j1, y0, y1;
};
Ref series_ref(C zd) {
  const LC z(zd.real(), zd.imag());
  const long double g = 0.57721566490153286061L;
  const long double pi = 3.14159265358979323846L;
  const LC q = -z * z / 4.0L;
  LC j0 = 0, j1s = 0, y0s = 0, y1s = 0;
  LC t0 = 1;  // (-z^2/4)^k / (k!)^2
  LC t1 = 1;  // (-z^2/4)^k / (k! (k+1)!)
  long double hk = 0;  // harmonic number H_k
  for (int k = 0; k < 120; ++k) {
    if (k > 0) {
      t0 *= q / (long double)(k * k);
      t1 *= q / (long double)(k * (k + 1));
      hk += 1.0L / k;
    }
    j0 += t0;
    j1s += t1;
    // (-1)^(k+1) H_k (z^2/4)^k / (k!)^2 = -H_k t0
    y0s += -hk * t0;
    // psi(k+1) + psi(k+2) = -2 gamma + 2 H_k + 1/(k+1)
    y1s += (-2 * g + 2 * hk + 1.0L / (k + 1)) * t1;
  }
  const LC lg = std::log(z / 2.0L);
  const LC j1 = z / 2.0L * j1s;
  const LC y0 = 2.0L / pi * (lg + g) * j0 + 2.0L / pi * y0s;
  const LC y1 = -2.0L / (pi * z) + 2.0L / pi * lg * j1 - z / (2.0L * pi) * y1s;
  auto d = [](LC v) { return C((double)v.real(), (double)v.imag()); };
  return {d(j0), d(j1), d(y0), d(y1)};
}

// Scale of the functions near z: the envelope sqrt(2/(pi |z|)) exp(|Im z|)
// of the Hankel forms, and 1 near the origin.
double scale(C z) {
  const double a = std::abs(z);
  return std::max(1.0, std::sqrt(2.0 / (PI * std::max(a, 1e-30)))) * std::exp(std::fabs(z.imag()));
}

double err_j(C z) {
  C j0, j0d;
  JZERO(z, j0, j0d);
  const Ref r = series_ref(z);
  return std::max(std::abs(j0 - r.j0), std::abs(j0d + r.j1)) / scale(z);
}

double err_h(C z) {
  C h0, h0d;
  HANKEL(z, h0, h0d);
  const Ref r = series_ref(z);
  const C rh0 = r.j0 + J * r.y0, rh0d = -(r.j1 + J * r.y1);
  return std::max(std::abs(h0 - rh0), std::abs(h0d - rh0d)) / scale(z);
}

// Error allowed at |z| = r: the series is summed to terms below 1e-6; the
// two-term expansion is off by about its first neglected term,
// 1.8e5 / (8 r)^6 (the sixth-order terms of P0 and P1, A&S 9.2.9, 9.2.10),
// 1.4e-4 at r = 4 and 1.2e-5 at r = 6.
double tol_at(double r) { return 1e-5 + 2 * 1.8e5 / std::pow(8 * r, 6); }

}  // namespace

// Published values on the real axis, A&S Table 9.1 (10 decimals): below,
// at and beyond the band where the two forms are blended (|z| 6 to 6.1
// for J0, 4 to 4.1 for H0).  For real z, Re H0 = J0 and Im H0 = Y0.
TEST(BesselHankel, RealArgumentsMatchPublishedTables) {
  struct Row {
    double x, j0, j1, y0, y1;
  };
  const Row rows[] = {
      {0.5, 0.9384698072, 0.2422684577, -0.4445187335, -1.4714723927},
      {1.0, 0.7651976866, 0.4400505857, 0.0882569642, -0.7812128213},
      {2.0, 0.2238907791, 0.5767248078, 0.5103756726, -0.1070324315},
      {3.0, -0.2600519549, 0.3390589585, 0.3768500100, 0.3246744248},
      {4.0, -0.3971498099, -0.0660433280, -0.0169407393, 0.3979257106},
      {5.0, -0.1775967713, -0.3275791376, -0.3085176252, 0.1478631434},
      {6.0, 0.1506452573, -0.2766838581, -0.2881946840, -0.1750103443},
      {8.0, 0.1716508071, 0.2346363469, 0.2235214894, -0.1580604617},
      {10.0, -0.2459357645, 0.0434727462, 0.0556711673, 0.2490154242},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    C j0, j0d, h0, h0d;
    JZERO(C(r.x, 0), j0, j0d);
    HANKEL(C(r.x, 0), h0, h0d);
    // The expansion takes over beyond 6 (JZERO) and 4 (HANKEL).
    const double tj = r.x > 6 ? tol_at(r.x) : 2e-6, th = r.x > 4 ? tol_at(r.x) : 2e-6;
    EXPECT_NEAR(j0.real(), r.j0, tj);
    EXPECT_NEAR(j0.imag(), 0.0, 1e-12);
    EXPECT_NEAR(j0d.real(), -r.j1, tj);
    EXPECT_NEAR(h0.real(), r.j0, th);
    EXPECT_NEAR(h0.imag(), r.y0, th);
    EXPECT_NEAR(h0d.real(), -r.j1, th);
    EXPECT_NEAR(h0d.imag(), -r.y1, th);
  }
}

// Imaginary arguments, A&S Table 9.8: J0(ix) = I0(x), J0'(ix) = -i I1(x),
// H0(ix) = -(2i/pi) K0(x), H0'(ix) = (2/pi) K1(x); x = 5 lies in the
// expansion branch of HANKEL.
TEST(BesselHankel, ImaginaryArgumentsMatchModifiedBesselTables) {
  struct Row {
    double x, i0, i1, k0, k1;
  };
  const Row rows[] = {
      {0.5, 1.0634833707, 0.2578943054, 0.9244190712, 1.6564411200},
      {1.0, 1.2660658778, 0.5651591040, 0.4210244382, 0.6019072302},
      {2.0, 2.2795853023, 1.5906368546, 0.1138938727, 0.1398658818},
      {3.0, 4.8807925859, 3.9533702174, 0.0347395044, 0.0401564311},
      {5.0, 27.2398718236, 24.3356421425, 0.0036910983, 0.0040446134},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    C j0, j0d, h0, h0d;
    JZERO(C(0, r.x), j0, j0d);
    HANKEL(C(0, r.x), h0, h0d);
    EXPECT_NEAR(std::abs(j0 - r.i0) / r.i0, 0.0, 1e-6);
    EXPECT_NEAR(std::abs(j0d - C(0, -r.i1)) / r.i1, 0.0, 1e-6);
    EXPECT_NEAR(std::abs(h0 - C(0, -2 / PI * r.k0)), 0.0, 2e-5 * r.k0 + 1e-7);
    EXPECT_NEAR(std::abs(h0d - 2 / PI * r.k1), 0.0, 2e-5 * r.k1 + 1e-7);
  }
}

// General complex arguments in every branch and on both sides and inside
// the blend bands, against the extended-precision series.  JZERO serves
// the Bessel-form contour (arg z from -pi/4 to 0), HANKEL the Hankel-form
// contour (upper half plane and a strip below the real axis); the
// cosine form of the J0 expansion holds in the right half plane.
TEST(BesselHankel, ComplexArgumentsInEveryBranch) {
  for (double r : {1e-7, 0.3, 2.5, 5.5, 5.999, 6.0, 6.001, 6.05, 6.099, 6.1, 6.2, 8.0, 9.5}) {
    for (double a : {0.0, 0.4, 1.3, -0.3, -0.785, -1.5}) {
      const C z = std::polar(r, a);
      SCOPED_TRACE(testing::Message() << "JZERO z=" << z);
      EXPECT_LT(err_j(z), r > 6 ? tol_at(r) : 2e-6);
    }
  }
  for (double r : {1e-3, 0.3, 1.7, 3.5, 3.999, 4.0, 4.001, 4.05, 4.099, 4.1, 4.2, 6.5, 9.5}) {
    for (double a : {0.0, 0.4, 1.3, 2.2, 2.9, -0.3, -0.7, -1.5}) {
      const C z = std::polar(r, a);
      SCOPED_TRACE(testing::Message() << "HANKEL z=" << z);
      EXPECT_LT(err_h(z), r > 4 ? tol_at(r) : 2e-6);
    }
  }
}

// JZERO(0) = (1, 0); the exact value of |z|^2 at the band edge takes the
// series alone, so the result is continuous there.
TEST(BesselHankel, OriginAndBandEdges) {
  C j0, j0d;
  JZERO(C(0, 0), j0, j0d);
  EXPECT_EQ(j0, C(1, 0));
  EXPECT_EQ(j0d, C(0, 0));
  for (double edge : {6.0, 4.0}) {
    C a0, a1, b0, b1;
    const C lo(edge, 0), hi(std::nextafter(edge, 10.0), 0);
    if (edge == 6.0) {
      JZERO(lo, a0, a1);
      JZERO(hi, b0, b1);
    } else {
      HANKEL(lo, a0, a1);
      HANKEL(hi, b0, b1);
    }
    EXPECT_NEAR(std::abs(a0 - b0), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(a1 - b1), 0.0, 1e-12);
  }
}

// J0 H0' - J0' H0 = j (J0 Y0' - J0' Y0) = 2j/(pi z) over the arguments
// lambda rho of the ground integrals: the lower quadrant of the Bessel-form
// contour and the upper half plane of the Hankel-form contour, |z| from
// 1e-3 to 30.
TEST(BesselHankel, WronskianOverTheIntegrationRegion) {
  double worst = 0;
  for (double r : {1e-3, 0.05, 0.5, 1.0, 2.0, 3.9, 4.05, 5.0, 6.05, 7.0, 12.0, 20.0, 30.0}) {
    for (double a = -0.8; a <= 2.9; a += 0.3) {
      const C z = std::polar(r, a);
      C j0, j0d, h0, h0d;
      JZERO(z, j0, j0d);
      HANKEL(z, h0, h0d);
      const C w = j0 * h0d - j0d * h0;
      const C want = 2.0 * J / (PI * z);
      // Relative to the size of the two products, which grow as exp(2|Im z|)
      // while the Wronskian does not.
      const double size = (std::abs(j0 * h0d) + std::abs(j0d * h0)) * PI * std::abs(z) / 2 + 1;
      const double e = std::abs(w - want) / std::abs(want) / size;
      worst = std::max(worst, e);
      EXPECT_LT(e, 2 * tol_at(std::min(r, 4.0))) << "z=" << z;
    }
  }
  RecordProperty("worst", std::to_string(worst));
}

// Near the origin the series of H0' is exact to rounding but for its two
// rounded constants: it divides by pi held in single precision and adds
// the linear term a z of Y0' = 2/(pi z) - (z/pi) ln(z/2) + a z + O(z^3 ln z),
// a = (1 - 2 gamma)/(2 pi) (from A&S 9.1.11), held as the nearest single-
// precision number.  Undoing the first, what is left is (a_held - a) z,
// well below one unit in the last place of the single-precision a.
TEST(BesselHankel, DerivativeSeriesKeepsItsLinearCoefficientNearTheOrigin) {
  const double pi_held = double(3.14159265f);
  const long double g = 0.57721566490153286061L;
  const long double pil = 3.14159265358979323846L;
  const double a = double((1.0L - 2.0L * g) / (2.0L * pil));
  const double ulp = std::nextafter(0.015625f, 1.0f) - 0.015625f;  // of floats in [1/64, 1/32)
  for (C z : {C(0.1, 0), C(0.2, 0), C(0.3, 0), std::polar(0.2, -0.5), std::polar(0.25, 1.2)}) {
    C h0, h0d;
    HANKEL(z, h0, h0d);
    const Ref r = series_ref(z);
    const C y0d = -r.y1;
    const C want_y0d = (y0d - a * z) * (PI / pi_held) + a * z;
    const C got_y0d = (h0d + r.j1) / J;  // h0d = J0' + j Y0', J0' = -J1
    EXPECT_LT(std::abs(got_y0d - want_y0d), 0.5 * ulp * std::abs(z)) << "z=" << z;
  }
}

TEST(BesselHankelDeathTest, HankelAtZeroStops) {
  auto at_zero = [] {
    CONSOLE.attach(stderr);
    C h0, h0d;
    HANKEL(C(0, 0), h0, h0d);
  };
  EXPECT_EXIT(at_zero(),
      testing::ExitedWithCode(1), "ERROR - HANKEL NOT VALID FOR Z=0\\.");
}
