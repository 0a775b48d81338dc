// Thin-wire and extended thin-wire kernels.
//
// For a segment of length 2h on the z axis carrying I(s) = sin(ks), cos(ks)
// or 1, the electric field at (za, ra) is
//   E = -j eta/(8 pi^2) [ k^2 int I(s') z^ g ds' - grad int I(s') dg/ds' ds' ]
// in wavelengths (field times wavelength per unit current), g =
// exp(-jkR)/R.  The sine and cosine currents integrate in closed form to
// end terms; the constant current needs the numerical integral of g along
// the segment, done by SEGEINT.
#include "engine/fields/thin_wire_kernels.hpp"
#include "engine/numerics/relative_difference.hpp"

#include <cmath>

#include "shared/fmt.hpp"
#include "shared/kernel_records.hpp"
#include "shared/runtime.hpp"

namespace {
// The step-size warning repeats once per integral; past the first hundred
// of a run it is only counted.
RepeatedWarning step_size_warning("STEP SIZE LIMITED", 100);

// Field factor eta / (8 pi^2) of both kernels, times j.
const cplx CFAC(0.0, 4.771341189);

// Half length, sine and cosine of k h, end coordinates relative to the
// observation point, and the integrand record for the constant current.
struct KernelSetup {
  double h, kh, sS, cS, z1, z2;
};
KernelSetup kernel_setup(double seglen, double za, double rho, double k, int iself) {
  KernelSetup s;
  s.h = 0.5 * seglen;
  KPARM.KPFLAG = iself;
  KPARM.KPZ = k * za;
  KPARM.KPRHO2 = (k * rho) * (k * rho);
  s.kh = k * s.h;
  s.sS = std::sin(s.kh);
  s.cS = std::cos(s.kh);
  s.z1 = -(s.h + za);
  s.z2 = s.h - za;
  return s;
}
}  // namespace

// Thin-wire kernel: filament current on the axis, field at radial distance
// ra (which already includes the observation wire's radius).
void KERTHN(double seglen, double za, double ra, double k, int iself,
            cplx& ezs, cplx& ers, cplx& ezc, cplx& erc, cplx& ezk, cplx& erk) {
  const KernelSetup ks = kernel_setup(seglen, za, ra, k, iself);
  const double kh = ks.kh, sS = ks.sS, cS = ks.cS, z1 = ks.z1, z2 = ks.z2;
  cplx g1, h1, g2, h2;
  PTGREEN(z1, ra, k, g1, h1);
  PTGREEN(z2, ra, k, g2, h2);
  cplx p1 = h1 * z1, p2 = h2 * z2;
  ezs = CFAC * ((g2 - g1) * cS * k - (p2 + p1) * sS);
  ezc = -CFAC * ((g2 + g1) * sS * k + (p2 - p1) * cS);
  erk = CFAC * (h2 - h1) * ra;
  double ic = 0, is = 0;
  SEGEINT(-kh, kh, k * ra, iself, ic, is);
  ezk = -CFAC * ((p2 - p1) + k * k * cplx(ic, -is));
  p1 = p1 * z1;
  p2 = p2 * z2;
  if (ra < 1e-10) {
    ers = 0.0;
    erc = 0.0;
  } else {
    ers = -CFAC * ((p2 + p1 + g2 + g1) * sS - (z2 * g2 - z1 * g1) * cS * k) / ra;
    erc = -CFAC * ((p2 - p1 + g2 - g1) * cS + (z2 * g2 + z1 * g1) * sS * k) / ra;
  }
}

// Extended thin-wire kernel: the current flows on a tube of radius b0, the
// field of the tube expanded to second order in the smaller of the two
// radii.  An end code of 2 takes the thin-wire end term at that end.
void KEREXT(double b0, double seglen, double za, double ra, double k, int iself,
            int iend1, int iend2,
            cplx& ezs, cplx& ers, cplx& ezc, cplx& erc, cplx& ezk, cplx& erk) {
  double rho, a;
  int inside;
  if (ra < b0) {
    rho = b0;
    a = ra;
    inside = 1;
  } else {
    rho = ra;
    a = b0;
    inside = 0;
  }
  const double a2 = a * a;
  const KernelSetup ks = kernel_setup(seglen, za, rho, k, iself);
  const double kh = ks.kh, sS = ks.sS, cS = ks.cS, z1 = ks.z1, z2 = ks.z2;

  // End terms Vz, Vzd, Vr, Vrd, Vk, Vkd of one end.
  struct EndTerm {
    cplx vz, vzd, vr, vrd, vk, vkd;
  };
  auto end_term = [&](double ze, int code) {
    EndTerm e;
    if (code == 2) {
      cplx g, hh;
      PTGREEN(ze, ra, k, g, hh);
      e.vz = g;
      e.vzd = hh * ze;
      // On the axis the radial terms vanish by symmetry, as in the
      // thin-wire kernel and the extended end term.
      if (ra < 1e-10) {
        e.vr = 0.0;
        e.vrd = 0.0;
      } else {
        e.vr = g / ra;
        e.vrd = hh * ze / ra;
      }
      e.vk = hh * ra;
      e.vkd = 0.0;
    } else {
      EXTKERN(ze, rho, a, a2, k, inside, e.vz, e.vzd, e.vr, e.vrd, e.vk, e.vkd);
    }
    return e;
  };
  const EndTerm e1 = end_term(z1, iend1);
  const EndTerm e2 = end_term(z2, iend2);

  ezs = CFAC * ((e2.vz - e1.vz) * cS * k - (e2.vzd + e1.vzd) * sS);
  ezc = -CFAC * ((e2.vz + e1.vz) * sS * k + (e2.vzd - e1.vzd) * cS);
  ers = -CFAC * ((z2 * e2.vrd + z1 * e1.vrd + e2.vr + e1.vr) * sS -
                 (z2 * e2.vr - z1 * e1.vr) * cS * k);
  erc = -CFAC * ((z2 * e2.vrd - z1 * e1.vrd + e2.vr - e1.vr) * cS +
                 (z2 * e2.vr + z1 * e1.vr) * sS * k);
  erk = CFAC * (e2.vk - e1.vk);
  double ic = 0, is = 0;
  SEGEINT(-kh, kh, k * rho, iself, ic, is);
  const double q = 0.25 * (k * a) * (k * a);
  ezk = -CFAC * ((e2.vzd - e1.vzd) + (1.0 - q) * k * k * cplx(ic, -is) -
                 q * (e2.vkd - e1.vkd));
}

// Free-space Green's function of a point source and its radial factor:
// g = exp(-jkR)/R, h = (1/R) dg/dR = -(1 + jkR) exp(-jkR)/R^3.
void PTGREEN(double z, double rho, double k, cplx& g, cplx& h) {
  const double r2 = z * z + rho * rho;
  const double r = std::sqrt(r2);
  const double kr = k * r;
  g = cplx(std::cos(kr), -std::sin(kr)) / r;
  h = -cplx(1.0, kr) * g / r2;
}

// End term of the extended kernel: the field of a ring current of radius a
// seen at radial distance rho, to second order in a (exchanged radii when
// the observation point lies inside the tube).
void EXTKERN(double z, double rho, double a, double a2, double k, int inside,
             cplx& w1, cplx& w1d, cplx& w2, cplx& w2d, cplx& w3, cplx& wzd) {
  const double r2 = z * z + rho * rho;
  const double r = std::sqrt(r2);
  const double r4 = r2 * r2;
  const double x = k * r;
  const double t1 = 0.25 * a2 * rho * rho / r4;
  const double t2 = 0.5 * a2 / r2;
  const cplx c1(1.0, x);
  const cplx c2(3.0 - x * x, 3.0 * x);
  const cplx c3(6.0 * x * x - 15.0, x * x * x - 15.0 * x);
  cplx g = cplx(std::cos(x), -std::sin(x)) / r;
  w2 = g * (1.0 + t1 * c2);
  w1 = w2 - t2 * c1 * g;
  g = g / r2;
  w2d = g * (t1 * c3 - c1);
  wzd = t2 * c2 * g;
  w3 = w2d + wzd;
  w1d = w3 * z;
  if (inside == 1) {
    const double t = 0.5 * a;
    w2 = -t * c1 * g;
    w2d = t * g * c2 / r2;
    w3 = rho * rho * w2d - a * g * c1;
    w2d = w2d * z;
    wzd = -z * c1 * g;
  } else {
    w3 = (w3 + wzd) * rho;
    wzd = -z * c1 * g;
    if (rho > 1e-10) {
      w2 = w2 / rho;
      w2d = w2d * z / rho;
    } else {
      w2 = 0.0;
      w2d = 0.0;
    }
  }
}

// Adaptive Romberg integration of a complex integrand f(t) = (re, im) from
// z to ze: the step starts as the whole interval, is halved until a three-
// or five-point estimate agrees within 1e-4, and is doubled again after four
// converged steps.  Steps shorter than the end margin are skipped.  Shared
// by SEGEINT and HCONINT.
void adaptive_romberg(double z, double ze, void (*f)(double, double&, double&),
                      double& sumr, double& sumi) {
  const int NX = 1, NMA = 65536, NTS = 4;
  const double RX = 1e-4;
  auto at = [f](double t) {
    double re, im;
    f(t, re, im);
    return cplx(re, im);
  };
  const double s = ze - z;
  const double ep = s / (10.0 * NMA);
  const double zend = ze - ep;
  cplx sum = 0.0;
  int ns = NX, nt = 0;
  cplx g1 = at(z);
  for (;;) {
    double dz = s / ns;
    if (z + dz > ze) {
      dz = ze - z;
      if (std::fabs(dz) <= ep) break;
    }
    cplx g3 = at(z + dz / 2.0);
    cplx g5 = at(z + dz);
    for (;;) {
      const cplx t00 = (g1 + g5) * (dz / 2.0);
      const cplx t01 = (t00 + dz * g3) / 2.0;
      const cplx t10 = (4.0 * t01 - t00) / 3.0;
      double ter, tei;
      RELDIF(t01.real(), t10.real(), ter, t01.imag(), t10.imag(), tei, 0.0);
      if (ter <= RX && tei <= RX) {
        sum += t10;
        nt += 2;
        break;
      }
      const cplx g2 = at(z + dz / 4.0);
      const cplx g4 = at(z + 3.0 * dz / 4.0);
      const cplx t02 = (t01 + (dz / 2.0) * (g2 + g4)) / 2.0;
      const cplx t11 = (4.0 * t02 - t01) / 3.0;
      const cplx t20 = (16.0 * t11 - t10) / 15.0;
      RELDIF(t11.real(), t20.real(), ter, t11.imag(), t20.imag(), tei, 0.0);
      if (ter <= RX && tei <= RX) {
        sum += t20;
        nt += 1;
        break;
      }
      nt = 0;
      if (ns >= NMA) {
        if (step_size_warning.write_this_one())
          WRITE(REPORT, FMT("(24H STEP SIZE LIMITED AT Z=,F10.5)"), z);
        sum += t20;
        nt += 1;
        break;
      }
      // Halve the step, keeping the points already computed.
      ns *= 2;
      dz /= 2.0;
      g5 = g3;
      g3 = g2;
    }
    z += dz;
    if (z >= zend) break;
    g1 = g5;
    if (nt >= NTS && ns > NX) {
      ns /= 2;
      nt = 1;
    }
  }
  sumr = sum.real();
  sumi = sum.imag();
}

// Integral of exp(-j r)/r along the scaled axis, r = sqrt((t - k za)^2 +
// (k ra)^2), returned as (cosine part, sine part).  For the self term the
// singular 1/r is integrated in closed form and only half the symmetric
// interval is integrated numerically.
void SEGEINT(double l1, double l2, double b, int iself, double& sumr, double& sumi) {
  const double ze = iself == 0 ? 0.0 : l2;
  adaptive_romberg(l1, ze, EKRINT, sumr, sumi);
  if (iself == 0) {
    const double s = ze - l1;
    sumr = 2.0 * (sumr + std::log((std::sqrt(b * b + s * s) + s) / b));
    sumi = 2.0 * sumi;
  }
}

// Integrand of SEGEINT: cos r / r and sin r / r at scaled position t; for
// the self term the cosine part has 1/r removed, (cos r - 1)/r, by its
// Taylor series below r = 0.2.
void EKRINT(double t, double& cospart, double& sinpart) {
  const double d = t - KPARM.KPZ;
  const double r = std::sqrt(d * d + KPARM.KPRHO2);
  sinpart = std::sin(r) / r;
  if (KPARM.KPFLAG != 0) {
    cospart = std::cos(r) / r;
    return;
  }
  if (r < double(0.2f)) {
    const double r2 = r * r;
    cospart = ((0.0416666667 - 0.00138888889 * r2) * r2 - 0.5) * r;
  } else {
    cospart = (std::cos(r) - 1.0) / r;
  }
}
