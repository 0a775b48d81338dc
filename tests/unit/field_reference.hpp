// Independent reference fields for the kernel tests: the textbook fields of
// an elementary current element and brute-force quadratures of the exact
// fields of a line current.  Lengths in wavelengths (k = 2 pi), fields
// times wavelength per unit current, as the solver's kernels return them.
#pragma once
#include <array>
#include <cmath>
#include <complex>
#include <functional>

namespace fref {

using C = std::complex<double>;
using V3 = std::array<double, 3>;
using CV3 = std::array<C, 3>;

constexpr double PI = 3.14159265358979323846;
constexpr double K = 2.0 * PI;
constexpr double ETA = 376.73;  // free-space impedance, ohms
const C J(0.0, 1.0);

inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double norm(const V3& a) { return std::sqrt(dot(a, a)); }
inline V3 unit(const V3& a) { return scale(a, 1.0 / norm(a)); }
inline double cnorm(const CV3& a) {
  return std::sqrt(std::norm(a[0]) + std::norm(a[1]) + std::norm(a[2]));
}
inline double cdiff(const CV3& a, const CV3& b) {
  return cnorm({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

// Electric field of an elementary current element of moment m (current
// times length) along the unit vector t, at separation r (Balanis,
// Antenna Theory, sec. 4.2): radial and theta components
//   Er = eta m cos(th) / (2 pi R^2) (1 + 1/(jkR)) exp(-jkR)
//   Et = j eta k m sin(th) / (4 pi R) (1 + 1/(jkR) - 1/(kR)^2) exp(-jkR).
inline CV3 dipole_e(const V3& t, double m, const V3& r) {
  const double R = norm(r);
  const V3 rh = scale(r, 1.0 / R);
  const double ct = dot(t, rh);
  const double kr = K * R;
  const C ex = std::exp(-J * kr);
  const C er = ETA * m * ct / (2.0 * PI * R * R) * (1.0 + 1.0 / (J * kr)) * ex;
  // theta component times sin(th) along (cos(th) r^ - t), avoiding 1/sin.
  const C ets = J * ETA * K * m / (4.0 * PI * R) * (1.0 + 1.0 / (J * kr) - 1.0 / (kr * kr)) * ex;
  CV3 e;
  for (int i = 0; i < 3; ++i) e[i] = er * rh[i] + ets * (ct * rh[i] - t[i]);
  return e;
}

// Magnetic field of the same element: H_phi = j k m sin(th)/(4 pi R)
// (1 + 1/(jkR)) exp(-jkR) along t x r^ / sin(th).
inline CV3 dipole_h(const V3& t, double m, const V3& r) {
  const double R = norm(r);
  const V3 rh = scale(r, 1.0 / R);
  const double kr = K * R;
  const C hp = J * K * m / (4.0 * PI * R) * (1.0 + 1.0 / (J * kr)) * std::exp(-J * kr);
  const V3 ph = cross(t, rh);
  return {hp * ph[0], hp * ph[1], hp * ph[2]};
}

// Composite 8-point Gauss-Legendre rule over [a, b] with n panels.
inline void gauss_legendre(double a, double b, int n, const std::function<void(double, double)>& f) {
  static const double x[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                              0.9602898564975363};
  static const double w[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                              0.1012285362903763};
  const double hw = (b - a) / n;
  for (int p = 0; p < n; ++p) {
    const double c = a + (p + 0.5) * hw;
    for (int i = 0; i < 4; ++i) {
      f(c - 0.5 * hw * x[i], 0.5 * hw * w[i]);
      f(c + 0.5 * hw * x[i], 0.5 * hw * w[i]);
    }
  }
}

// Exact field of a filament current I(s) along the unit vector d through
// centre c, s in [-h, h], at the point p: the sum of the fields of its
// current elements (element = dipole_e or dipole_h).  For the electric
// field the end charges come in through the elements' gradient terms.
inline CV3 filament(CV3 (*element)(const V3&, double, const V3&), const V3& c, const V3& d,
                    double h, const std::function<double(double)>& cur, const V3& p, int panels) {
  CV3 e{};
  gauss_legendre(-h, h, panels, [&](double s, double w) {
    const CV3 de = element(d, cur(s) * w, sub(p, add(c, scale(d, s))));
    for (int i = 0; i < 3; ++i) e[i] += de[i];
  });
  return e;
}
inline CV3 filament_e(const V3& c, const V3& d, double h, const std::function<double(double)>& cur,
                      const V3& p, int panels) {
  return filament(dipole_e, c, d, h, cur, p, panels);
}
inline CV3 filament_h(const V3& c, const V3& d, double h, const std::function<double(double)>& cur,
                      const V3& p, int panels) {
  return filament(dipole_h, c, d, h, cur, p, panels);
}

}  // namespace fref
