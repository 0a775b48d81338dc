// Ground wave of a current element over a finite ground of relative
// surface impedance U: the direct ray, the ray reflected with the Fresnel
// coefficients Rv and Rh, and the surface wave (1 - Rv) F, with F Norton's
// attenuation function of the numerical distance
//   p = -j k R2 U^2 (1 - U^2 cos^2 psi) / (2 cos^2 psi) . 4/(1 - Rv)^2
// (K. A. Norton, Proc. IRE 25 (1937) 1203; J. R. Wait, IEEE Antennas and
// Propagation Magazine 40 (1998) 7).  The terms in 1/(jkR) are the
// induction fields of the element.
#include "engine/ground/ground_wave_formulas.hpp"

#include <cmath>

#include "shared/ground_wave_records.hpp"

namespace {

const double TP = 6.283185308;
const double SQPI = 1.772453851;
// -j eta/2: the field of a unit moment at unit distance in wavelengths.
const cplx CONST4(0.0, double(-188.367f));

}  // namespace

cplx ATTNF(cplx P) {
  cplx Z = cplx(0.0, 1.0) * std::sqrt(P);
  if (std::abs(Z) <= 3.0) {
    // erf(Z) sqrt(pi)/2 = sum of (-1)^n Z^(2n+1) / (n! (2n+1)).
    const cplx Z2 = Z * Z;
    cplx sum = Z, pw = Z;
    for (int i = 1; i <= 100; ++i) {
      pw = -pw * Z2 / double(i);
      const cplx term = pw / double(2 * i + 1);
      sum = sum + term;
      const double at = std::abs(term), as = std::abs(sum);
      if (at * at / (as * as) < 1e-12) break;
    }
    return 1.0 - (1.0 - 1.128379167 * sum) * Z * std::exp(Z * Z) * SQPI;
  }
  // sqrt(pi) Z exp(Z^2) erfc(Z) ~ 1 + sum of (-1)^i (2i-1)!! / (2 Z^2)^i
  // for Re Z >= 0; erfc(-Z) = 2 - erfc(Z) adds the pole term otherwise.
  const bool reflected = Z.real() < 0.0;
  if (reflected) Z = -Z;
  const cplx x = 0.5 / (Z * Z);
  cplx sum = 0.0, term = 1.0;
  for (int i = 1; i <= 6; ++i) {
    term = -term * double(2 * i - 1) * x;
    sum = sum + term;
  }
  if (reflected) sum = sum - 2.0 * SQPI * Z * std::exp(Z * Z);
  return -sum;
}

void SURFWV(cplx& ERV, cplx& EZV, cplx& ERH, cplx& EZHOR, cplx& EPH) {
  const SWAVE_t& S = SWAVE;
  const cplx U = S.SWZR, U2 = S.SWZR2;

  // Sine and cosine of the elevation of the direct (A) and image (B) rays.
  const double sA = S.SWH1 / S.SWR1;
  const double sA2 = sA * sA;
  double cA2 = 1.0 - sA2;
  if (cA2 < 1e-20) cA2 = 1e-20;
  const double cA = std::sqrt(cA2);
  const double sB = S.SWH2 / S.SWR2;
  const double sB2 = sB * sB;
  double cB2 = 1.0 - sB2;
  if (cB2 < 1e-20) cB2 = 1e-20;
  const double cB = std::sqrt(cB2);

  // -j k R of each ray, and (1 + 1/(jkR))/(-jkR) for the induction terms.
  const cplx k1(0.0, -TP * S.SWR1);
  const cplx k2(0.0, -TP * S.SWR2);
  const cplx t1 = 1.0 - U2 * cB2;
  const cplx t2 = std::sqrt(t1);
  const cplx t3 = (1.0 - 1.0 / k1) / k1;
  const cplx t4 = (1.0 - 1.0 / k2) / k2;

  // Vertical polarisation: Fresnel coefficient rv, surface-wave factor
  // om F; horizontal polarisation: rh and G.
  const cplx p1 = k2 * U2 * t1 / (2.0 * cB2);
  // Both coefficients are 0/0 only for a ray along the surface of a ground
  // whose impedance is that of free space (U = 1): there nothing is
  // reflected, the limit of both along U = 1 as the ray rises.
  const cplx dv = sB + U * t2, dh = t2 + U * sB;
  const cplx rv = dv == cplx(0.0) ? cplx(0.0) : (sB - U * t2) / dv;
  const cplx om = 1.0 - rv;
  const cplx F = ATTNF(4.0 * p1 / (om * om));
  const cplx q1 = k2 * t1 / (2.0 * U2 * cB2);
  const cplx rh = dh == cplx(0.0) ? cplx(0.0) : (t2 - U * sB) / dh;
  const cplx G = ATTNF(4.0 * q1 / ((1.0 + rh) * (1.0 + rh)));

  const cplx a1 = S.SWA1 / S.SWR1;
  const cplx a2 = S.SWA2 / S.SWR2;

  {
    const cplx x1 = cA2 * a1;
    const cplx x2 = rv * cB2 * a2;
    const cplx x3 = om * cB2 * F * a2;
    const cplx x4 = 2.0 * U * t2 * sB * a2 / k2;
    const cplx x5 = a1 * t3 * (1.0 - 3.0 * sA2);
    const cplx x6 = a2 * t4 * (1.0 - 3.0 * sB2);
    EZV = (x1 + x2 + x3 - x4 - x5 - x6) * CONST4;
  }
  {
    const cplx y1 = sA * cA * a1;
    const cplx y2 = rv * sB * cB * a2;
    const cplx y3 = cB * om * U * t2 * F * a2;
    const cplx y4 = sB * cB * om * a2 / k2;
    const cplx y5 = 3.0 * sA * cA * t3 * a1;
    const cplx y6 = 0.5 * cB * U * t2 * om * a2 / k2;
    const cplx y7 = 3.0 * sB * cB * t4 * a2;
    ERV = -(y1 + y2 - y3 + y4 - y5 + y6 - y7) * CONST4;
    EZHOR = -(y1 - y2 + y3 - y4 - y5 - y6 + y7) * CONST4;
  }
  const cplx h = 1.0 - U2 * (1.0 + rv) - U2 * om * F;
  const cplx g = F * (U2 * t1 - sB2 - 1.0 / k2) + 1.0 / k2;
  {
    const cplx z1 = sA2 * a1;
    const cplx z2 = rv * sB2 * a2;
    const cplx z4 = U2 * t1 * om * F * a2;
    const cplx z5 = t3 * (1.0 - 3.0 * cA2) * a1;
    const cplx z6 = t4 * (1.0 - 3.0 * cB2) * h * a2;
    const cplx z7 = U2 * cB2 * om * (1.0 - 1.0 / k2) * g * a2;
    ERH = (z1 - z2 - z4 - z5 + z6 + z7) * CONST4;
  }
  {
    const cplx e1 = a1;
    const cplx e2 = rh * a2;
    const cplx e3 = (rh + 1.0) * G * a2;
    const cplx e4 = t3 * a1;
    const cplx e5 = t4 * h * a2;
    const cplx e6 = 0.5 * U2 * om * g * a2 / k2;
    EPH = -(e1 - e2 + e3 - e4 + e5 + e6) * CONST4;
  }
}
