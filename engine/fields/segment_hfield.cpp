// Magnetic field of one source segment at one observation point.
//
// A straight filament carrying I(s) on -h..h has the azimuthal field
//   H_phi = (rho / 4 pi) int I(s') (1 + jkR) exp(-jkR) / R^3 ds'
// (lengths in wavelengths, field times wavelength per unit current).  The
// sine and cosine currents give closed forms; the constant current is
// integrated numerically.  Over a ground the image of the source in z = 0
// is added, negated for a perfect ground and weighted by reflection
// coefficients for a finite one.
#include "engine/fields/segment_hfield.hpp"

#include <cmath>

#include "engine/ground/reflection_coefficients.hpp"
#include "engine/fields/thin_wire_kernels.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"

void SEGHFLD(double OBSX, double OBSY, double OBSZ, double OBSRAD) {
  SRCELM_t& S = SRCELM;
  const double x0 = OBSX - S.ELX;
  const double y0 = OBSY - S.ELY;
  for (int ip = 1; ip <= GNDPAR.IGND; ++ip) {
    const double sgn = ip == 1 ? 1.0 : -1.0;
    const double dz = sgn * S.ELCZ;
    const double z0 = OBSZ - sgn * S.ELZ;
    const double za = x0 * S.ELCX + y0 * S.ELCY + z0 * dz;
    const double rx = x0 - za * S.ELCX;
    const double ry = y0 - za * S.ELCY;
    const double rz = z0 - za * dz;
    const double rho = std::sqrt(rx * rx + ry * ry + rz * rz + OBSRAD * OBSRAD);
    if (rho <= 1e-10) {
      if (ip == 1)
        for (int n = 1; n <= 9; ++n) S.ELFLD(n) = 0.0;
      continue;
    }
    const double ux = rx / rho, uy = ry / rho, uz = rz / rho;
    // Azimuthal direction d x u.
    const double phx = S.ELCY * uz - dz * uy;
    const double phy = dz * ux - S.ELCX * uz;
    const double phz = S.ELCX * uy - S.ELCY * ux;
    cplx hk, hs, hc;
    SEGHCYL(S.ELLEN, rho, za, hk, hs, hc);
    if (ip == 1) {
      const cplx h3[3] = {hk, hs, hc};
      for (int t = 0; t < 3; ++t) {
        S.ELFLD(3 * t + 1) = h3[t] * phx;
        S.ELFLD(3 * t + 2) = h3[t] * phy;
        S.ELFLD(3 * t + 3) = h3[t] * phz;
      }
      continue;
    }
    // Image direction vector, unchanged (perfect ground) or weighted by the
    // reflection coefficients of the two polarisations.
    cplx vx = phx, vy = phy, vz = phz;
    if (GNDPAR.IGTYP != 1) {
      const cplx zr = screened_ground_impedance(OBSX, OBSY, OBSZ, S.ELX, S.ELY, S.ELZ);
      const double r = std::sqrt(rho * rho + za * za);
      const Incidence in = plane_of_incidence(x0, y0, z0, r, zr);
      const cplx ah = -(zr * in.c - in.w) / (zr * in.c + in.w);
      const cplx av = (in.c - zr * in.w) / (in.c + zr * in.w);
      const double q = in.px * phx + in.py * phy;
      vx = ah * phx + (av - ah) * in.px * q;
      vy = ah * phy + (av - ah) * in.py * q;
      vz = ah * phz;
    }
    const cplx h3[3] = {hk, hs, hc};
    for (int t = 0; t < 3; ++t) {
      S.ELFLD(3 * t + 1) -= h3[t] * vx;
      S.ELFLD(3 * t + 2) -= h3[t] * vy;
      S.ELFLD(3 * t + 3) -= h3[t] * vz;
    }
  }
}

// Azimuthal field of the constant, sine and cosine currents of a segment of
// length seglen at radial distance rho and axial coordinate zp from its
// centre.  The sine and cosine currents integrate in closed form to end
// terms; near the axis beyond the segment ends the radial factor is taken
// to first order in rho to avoid cancellation.
void SEGHCYL(double seglen, double rho, double zp, cplx& hk, cplx& hs, cplx& hc) {
  const double TP = 6.283185308;
  const cplx J(0.0, 1.0);
  const cplx JK(0.0, -6.283185308);
  if (rho < 1e-10) {
    hk = hs = hc = 0.0;
    return;
  }
  const double h = 0.5 * seglen;
  const double z = std::fabs(zp);
  const double g = zp < 0.0 ? -1.0 : 1.0;
  const double z1 = z + h, z2 = z - h;
  const double ratio = z2 < 1e-7 ? 1.0 : rho / z2;
  const double dk = TP * h;
  const double cdk = std::cos(dk), sdk = std::sin(dk);
  double hkr, hki;
  HCONINT(-dk, dk, TP * rho, TP * z, hkr, hki);
  hk = cplx(hkr, hki);
  if (ratio < 0.001) {
    const cplx e1 = cplx(cdk, sdk) / (z2 * z2);
    const cplx e2 = cplx(cdk, -sdk) / (z1 * z1);
    const double t1 = TP * (1.0 / z1 - 1.0 / z2);
    const cplx t2 = std::exp(JK * z) * rho / 25.13274123;
    hs = t2 * (t1 + (e1 + e2) * sdk) * g;
    hc = t2 * ((e1 - e2) * cdk - J * t1);
    return;
  }
  const double r1 = std::sqrt(z1 * z1 + rho * rho);
  const double r2 = std::sqrt(z2 * z2 + rho * rho);
  const cplx e1 = std::exp(JK * r1), e2 = std::exp(JK * r2);
  const cplx t1 = z1 * e1 / r1, t2 = z2 * e2 / r2;
  hs = (cdk * (e2 - e1) - J * sdk * (t2 + t1)) * g;
  hc = -sdk * (e2 + e1) - J * cdk * (t2 - t1);
  const cplx f = -J / (2.0 * TP * rho);
  hs = hs * f;
  hc = hc * f;
}

// Constant-current field: (k rho / 2) int (1 + j r) exp(-j r) / r^3 dt over
// the scaled source coordinate t, r = sqrt((t - k z)^2 + (k rho)^2).
void HCONINT(double l1, double l2, double b, double zk, double& sumr, double& sumi) {
  ZINTP.HPZ = zk;
  ZINTP.HPRHO2 = b * b;
  adaptive_romberg(l1, l2, HKRINT, sumr, sumi);
  sumr *= b * 0.5;
  sumi *= b * 0.5;
}

// Integrand of HCONINT: (1 + j r) exp(-j r) / r^3.
void HKRINT(double t, double& re, double& im) {
  const double d = t - ZINTP.HPZ;
  const double r2 = d * d + ZINTP.HPRHO2;
  const double r = std::sqrt(r2);
  const double sr = std::sin(r), cr = std::cos(r);
  re = sr / r2 + cr / (r2 * r);
  im = cr / r2 - sr / (r2 * r);
}
