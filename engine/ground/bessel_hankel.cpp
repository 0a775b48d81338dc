// Bessel J0 and Hankel H0 (first kind) of complex argument with their
// derivatives.
//
// Small |z|: the ascending series (Abramowitz and Stegun 9.1.12, 9.1.13)
//   J0 = sum_k (-z^2/4)^k / (k!)^2,
//   Y0 = (2/pi)(ln(z/2) + gamma) J0 + (2/pi) sum_k (-1)^(k+1) H_k (z^2/4)^k / (k!)^2.
// Large |z|: the Hankel asymptotic forms (A&S 9.2.5 to 9.2.10), two terms of
// P and Q each,
//   H0 ~ sqrt(2/(pi z)) exp(j(z - pi/4)) (P0 + j Q0).
// Over a short band (|z| from 6 to 6.1 for J0, 4 to 4.1 for H0) the two are
// blended with a raised cosine weight so that the integrands that use them
// stay smooth.
#include "engine/ground/bessel_hankel.hpp"

#include <cmath>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"

namespace {

// Coefficient tables, built on the first call of each routine and kept for
// the run: S1(k) = -1/(4k^2) and S2(k) = 1/(k+1) step the series terms,
// S3 and S4 carry the harmonic sums of the Y0 series, NT gives the number of
// series terms for |z|^2 in [i-1, i).
struct SeriesTables {
  bool built = false;
  double S1[26] = {};
  double S2[26] = {};
  double S3[26] = {};
  double S4[26] = {};
  int NT[102] = {};
};
SeriesTables jzero_tables;   // JZERO's own copy
SeriesTables hankel_tables;  // HANKEL's own copy

void build_tables(SeriesTables& t, bool hankel) {
  double psi = -double(0.5772157f);  // minus Euler's constant
  for (int k = 1; k <= 25; ++k) {
    t.S1[k] = -0.25 / double(k * k);
    t.S2[k] = 1.0 / (k + 1.0);
    psi += 1.0 / k;
    t.S3[k] = psi + psi;
    t.S4[k] = (psi + psi + 1.0 / (k + 1.0)) / (k + 1.0);
  }
  for (int i = 1; i <= 101; ++i) {
    double p = 1.0;
    int n = 24;
    for (int k = 1; k <= 24; ++k) {
      p = -p * i * t.S1[k];
      const double test = hankel ? p * t.S3[k] : p;
      if (test < 1e-6) {
        n = k;
        break;
      }
    }
    t.NT[i] = n;
  }
  t.built = true;
}

const double POF = double(0.7978846f);   // sqrt(2/pi)
const double FJX = double(0.78539816f);  // pi/4
const double PI = double(3.14159265f);
const double TENPI = double(31.4159265f); // 10 pi
const double A1 = double(-0.02457851f);  // (1 - 2 gamma)/(2 pi), linear term of Y0'
const double A2 = double(0.3674669f);
const cplx J(0.0, 1.0);

// Two-term asymptotic P and Q of orders 0 and 1 in w = 1/z.
struct Asym {
  cplx P0, P1, Q0, Q1;
};
Asym asym(const cplx& z) {
  const cplx w = 1.0 / z;
  const cplx w2 = w * w;
  return {1.0 + (0.112152099609375 * w2 - 0.0703125) * w2,
          1.0 + (0.1171875 - 0.144195556640625 * w2) * w2,
          (0.0732421875 * w2 - 0.125) * w,
          (0.375 - 0.1025390625 * w2) * w};
}

}  // namespace

void JZERO(const cplx& z, cplx& j0, cplx& j0d) {
  SeriesTables& t = jzero_tables;
  if (!t.built) build_tables(t, false);
  const double s = z.real() * z.real() + z.imag() * z.imag();
  if (s <= double(1e-12f)) {
    j0 = 1.0;
    j0d = -0.5 * z;
    return;
  }
  cplx sj0, sj0d;
  if (s <= double(37.21f)) {
    const int n = t.NT[static_cast<int>(1.0 + s)];
    const cplx zk = z * z;
    sj0 = 1.0;
    sj0d = 1.0;
    cplx term = 1.0;
    for (int k = 1; k <= n; ++k) {
      term = term * t.S1[k] * zk;
      sj0 = sj0 + term;
      sj0d = sj0d + t.S2[k] * term;
    }
    sj0d = -0.5 * z * sj0d;
    if (s <= 36.0) {
      j0 = sj0;
      j0d = sj0d;
      return;
    }
  }
  const Asym a = asym(z);
  const cplx e = std::exp(J * (z - FJX));
  const cplx ei = 1.0 / e;
  const cplx c = (e + ei) * 0.5;
  const cplx sn = J * (ei - e) * 0.5;
  const cplx f = POF * std::sqrt(1.0 / z);
  j0 = f * (a.P0 * c - a.Q0 * sn);
  j0d = -f * (a.P1 * sn + a.Q1 * c);
  if (s <= double(37.21f)) {
    const double b = std::cos((std::sqrt(s) - 6.0) * TENPI);
    j0 = ((1.0 + b) * sj0 + (1.0 - b) * j0) * 0.5;
    j0d = ((1.0 + b) * sj0d + (1.0 - b) * j0d) * 0.5;
  }
}

void HANKEL(const cplx& z, cplx& h0, cplx& h0d) {
  SeriesTables& t = hankel_tables;
  if (!t.built) build_tables(t, true);
  const double s = z.real() * z.real() + z.imag() * z.imag();
  if (s == 0.0) {
    WRITE(CONSOLE, FMT("(34H ERROR - HANKEL NOT VALID FOR Z=0.)"));
    stop_run(STATUS_FAILED);
  }
  cplx sh0, sh0d;
  if (s <= double(16.81f)) {
    const int n = t.NT[static_cast<int>(1.0 + s)];
    const cplx zk = z * z;
    cplx j0 = 1.0, j0d = 1.0, y0 = 0.0, y0d = 0.0, term = 1.0;
    for (int k = 1; k <= n; ++k) {
      term = term * t.S1[k] * zk;
      j0 = j0 + term;
      j0d = j0d + t.S2[k] * term;
      y0 = y0 + t.S3[k] * term;
      y0d = y0d + t.S4[k] * term;
    }
    j0d = -0.5 * z * j0d;
    const cplx clog = std::log(0.5 * z);
    y0 = (2.0 * j0 * clog - y0) / PI + A2;
    y0d = (2.0 / z + 2.0 * j0d * clog + 0.5 * y0d * z) / PI + A1 * z;
    sh0 = j0 + J * y0;
    sh0d = j0d + J * y0d;
    if (s <= 16.0) {
      h0 = sh0;
      h0d = sh0d;
      return;
    }
  }
  const Asym a = asym(z);
  const cplx f = POF * std::sqrt(1.0 / z) * std::exp(J * (z - FJX));
  h0 = f * (a.P0 + J * a.Q0);
  h0d = J * f * (a.P1 + J * a.Q1);
  if (s <= double(16.81f)) {
    const double b = std::cos((std::sqrt(s) - 4.0) * TENPI);
    h0 = ((1.0 + b) * sh0 + (1.0 - b) * h0) * 0.5;
    h0d = ((1.0 + b) * sh0d + (1.0 - b) * h0d) * 0.5;
  }
}
