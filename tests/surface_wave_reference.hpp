// Textbook values for the ground-wave tests, computed without the solver's
// routines: Norton's attenuation function by quadrature of the
// complementary error function, Norton's numerical distance and the wave
// tilt of a ground of complex permittivity.
#pragma once
#include <cmath>
#include <complex>

namespace surfref {

using C = std::complex<double>;

// exp(z^2) erfc(z) = 2/sqrt(pi) * integral over t from 0 to infinity of
// exp(-t^2 - 2 z t) dt (the path from z parallel to the real axis), by
// composite 10-point Gauss-Legendre quadrature.  Holds for every z; the
// integrand peaks at t = -Re z when Re z < 0.
inline C exp_erfc(C z) {
  static const double X[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244,
                              0.8650633666889845, 0.9739065285171717};
  static const double W[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820,
                              0.1494513491505806, 0.0666713443086881};
  const double top = std::max(0.0, -z.real()) + 7.0;
  // Panels short against the oscillation 2 Im z and the decay 2 Re z.
  const double scale = 1.0 + 2.0 * std::abs(z);
  const int panels = static_cast<int>(std::ceil(top * scale * 4.0)) + 50;
  const double h = top / panels;
  C sum = 0.0;
  for (int p = 0; p < panels; ++p) {
    const double mid = (p + 0.5) * h;
    for (int k = 0; k < 5; ++k)
      for (int s = -1; s <= 1; s += 2) {
        const double t = mid + s * 0.5 * h * X[k];
        sum += W[k] * std::exp(-t * t - 2.0 * z * t);
      }
  }
  return sum * (0.5 * h) * 2.0 / std::sqrt(M_PI);
}

// Norton's attenuation function of the numerical distance w
// (Wait, IEEE Antennas Propag. Mag. 40 (1998) 7, eq. 6):
//   F(w) = 1 - j sqrt(pi w) exp(-w) erfc(j sqrt(w)).
inline C norton_F(C w) {
  const C z = C(0, 1) * std::sqrt(w);
  return 1.0 - std::sqrt(M_PI) * z * exp_erfc(z);
}

// Relative permittivity of a ground of dielectric constant epr and
// conductivity sig (S/m) at wavelength lambda (m): eps_r - j sigma/(omega eps0).
inline C ground_permittivity(double epr, double sig, double lambda) {
  const double c0 = 299792458.0, eps0 = 8.8541878128e-12;
  const double omega = 2.0 * M_PI * c0 / lambda;
  return C(epr, -sig / (omega * eps0));
}

// Norton's numerical distance for vertical polarisation along the surface
// at distance r (wavelengths): w = -j pi r (eps - 1)/eps^2.
inline C numerical_distance(C eps, double r) {
  return C(0, -M_PI * r) * (eps - 1.0) / (eps * eps);
}

// Wave tilt of the surface wave, the ratio of the radial to the vertical
// field at the surface (Leontovich condition): sqrt(eps - 1)/eps.
inline C wave_tilt(C eps) { return std::sqrt(eps - 1.0) / eps; }

}  // namespace surfref
