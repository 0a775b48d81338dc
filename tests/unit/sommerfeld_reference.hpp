// Independent evaluation of the Sommerfeld ground integrals for the tests:
// the same spectral integrands taken straight along the real lambda axis,
// with the real Bessel functions of the standard library and fixed-order
// Gauss-Legendre panels, instead of the complex contours, Romberg steps,
// Shanks acceleration and complex Bessel/Hankel functions of the solver.
//
// Conventions as the tables use them: lengths in wavelengths, K0 = 2 pi,
// the integrals taken for the conjugate time dependence (KG^2 = K0^2
// conj(eps)) and conjugated back.  The square roots gamma = sqrt(lambda^2 -
// k^2) take the branch that decays into each medium; below k on the real
// axis gamma = -j sqrt(k^2 - lambda^2), an outgoing wave.
#pragma once
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace somref {

using C = std::complex<double>;
using C6 = std::array<C, 6>;
constexpr double PI = 3.14159265358979323846;

struct Quantities {
  C erv, ezv, erh, eph;
};

// Gauss-Legendre nodes and weights on [-1, 1].
inline void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double t = std::cos(PI * (i + 0.75) / (n + 0.5));
    double dp = 0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1, p1 = t;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (t * p1 - p0) / (t * t - 1);
      const double dt = p1 / dp;
      t -= dt;
      if (std::fabs(dt) < 1e-16) break;
    }
    x[i] = t;
    w[i] = 2 / ((1 - t * t) * dp * dp);
  }
}

class Integrals {
 public:
  Integrals(C eps, double rho, double z) : rho_(rho), z_(z) {
    k0_ = 2 * PI;
    kg2_ = k0_ * k0_ * std::conj(eps);
    kg_ = std::sqrt(kg2_);
    frac_ = k0_ * k0_ / (k0_ * k0_ + kg2_);
    gauss_legendre(12, gx_, gw_);
  }

  Quantities evaluate() {
    C6 s{};
    // lambda = K0 sin(phi) below K0 and K0 cosh(u) just above it take the
    // square-root end points of 1/gamma2 out of the integrand.
    panels(0, PI / 2, 16, s, [&](double ph, C6& v) {
      integrand(k0_ * std::sin(ph), C(0, -k0_ * std::cos(ph)), v);
      for (C& e : v) e *= k0_ * std::cos(ph);
    });
    panels(0, std::acosh(2.0), 16, s, [&](double u, C6& v) {
      integrand(k0_ * std::cosh(u), C(k0_ * std::sinh(u), 0), v);
      for (C& e : v) e *= k0_ * std::sinh(u);
    });
    // Beyond 2 K0 the integrands fall as exp(-lambda z).
    const double lmax = std::max(2 * k0_ + 1, 45.0 / z_);
    const int n = static_cast<int>((lmax - 2 * k0_) / 0.5) + 1;
    panels(2 * k0_, lmax, n, s, [&](double l, C6& v) {
      integrand(l, std::sqrt(C(l * l - k0_ * k0_, 0)), v);
    });
    s[5] *= kg_;
    const double k02 = k0_ * k0_;
    return {std::conj(kg2_ * s[2]), std::conj(kg2_ * (s[1] + k02 * s[4])),
            std::conj(k02 * (s[0] + s[5])), -std::conj(k02 * (s[3] + s[5]))};
  }

 private:
  template <class F>
  void panels(double a, double b, int n, C6& sum, F f) {
    const double h = (b - a) / n;
    C6 v;
    for (int p = 0; p < n; ++p) {
      const double m = a + (p + 0.5) * h;
      for (std::size_t i = 0; i < gx_.size(); ++i) {
        f(m + 0.5 * h * gx_[i], v);
        for (int q = 0; q < 6; ++q) sum[q] += v[q] * (0.5 * h * gw_[i]);
      }
    }
  }

  // The six integrands at real lambda, gamma2 given.
  void integrand(double l, C g2, C6& v) const {
    C g1 = std::sqrt(C(l * l, 0) - kg2_);
    if (g1.real() < 0) g1 = -g1;
    const C d = g2 - g1;
    const C den2 = frac_ * d / (g2 * (k0_ * k0_ * g1 + kg2_ * g2));
    const C den1 = 1.0 / (g1 + g2) - frac_ / g2;
    const double b0 = 2 * std::cyl_bessel_j(0.0, l * rho_);
    const double b0p = -2 * std::cyl_bessel_j(1.0, l * rho_) / rho_;
    C c = std::exp(-g2 * z_) * l;
    v[5] = c * b0 * den1 / kg_;
    c *= den2;
    v[0] = -c * l * (b0p + b0 * l);
    v[1] = c * g2 * g2 * b0;
    v[3] = c * l * b0p;
    v[2] = -v[3] * g2 * rho_;
    v[4] = c * b0;
  }

  double rho_, z_, k0_;
  C kg2_, kg_, frac_;
  std::vector<double> gx_, gw_;
};

}  // namespace somref
