// Electric field of one source segment at one observation point.
//
// Near the source (R < ELAPX) the field comes from the thin-wire or the
// extended thin-wire kernel; farther away the segment is a lumped current
// element of moment ELLEN (constant current) or sin(pi ELLEN)/pi (cosine
// current):
//   Er = eta cos(t) exp(-jkR) (1 - j/kR) / (2 pi R^2),
//   Et = eta sin(t) exp(-jkR) (1 + j(kR - 1/kR)) / (4 pi R^2),
// with R in wavelengths and the field times wavelength per unit current.
// Over a ground a second pass adds the field of the source mirrored in
// z = 0, weighted by -GNDFR and, for a finite ground, corrected by
// Fresnel reflection coefficients.
#include "engine/fields/segment_efield.hpp"

#include <cmath>

#include "engine/ground/reflection_coefficients.hpp"
#include "engine/ground/segment_ground_correction.hpp"
#include "engine/fields/thin_wire_kernels.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"

namespace {

// Ground correction of the Sommerfeld method, added to the direct and image
// fields: the call record for the ground-field routines and the choice
// between the interpolated tables integrated along the segment and the
// ground wave of the lumped segment.
void sommerfeld_correction(double OBSX, double OBSY, double OBSZ, double OBSRAD) {
  const SRCELM_t& S = SRCELM;
  GWIPAR.GWHPRJ = std::sqrt(S.ELCX * S.ELCX + S.ELCY * S.ELCY);
  if (GWIPAR.GWHPRJ < 1e-5) {
    GWIPAR.GWHPRJ = 0.0;
    GWIPAR.GWHDX = 1.0;
    GWIPAR.GWHDY = 0.0;
  } else {
    GWIPAR.GWHDX = S.ELCX / GWIPAR.GWHPRJ;
    GWIPAR.GWHDY = S.ELCY / GWIPAR.GWHPRJ;
  }
  // Image geometry: the observation point is moved off the image axis by
  // the observation wire's radius, along the normal to the plane of the
  // image direction and the separation.
  const double xij = OBSX - S.ELX, yij = OBSY - S.ELY, zij = OBSZ + S.ELZ;
  const double dz = -S.ELCZ;
  const double nx = S.ELCY * zij - dz * yij;
  const double ny = dz * xij - S.ELCX * zij;
  const double nz = S.ELCX * yij - S.ELCY * xij;
  const double n2 = nx * nx + ny * ny + nz * nz;
  if (n2 > 1e-10) {
    double f = OBSRAD / std::sqrt(n2);
    if (nz < 0.0) f = -f;
    GWIPAR.GWOBX = OBSX + f * nx;
    GWIPAR.GWOBY = OBSY + f * ny;
    GWIPAR.GWOBZ = OBSZ + f * nz;
  } else {
    GWIPAR.GWOBX = OBSX - OBSRAD * GWIPAR.GWHDY;
    GWIPAR.GWOBY = OBSY + OBSRAD * GWIPAR.GWHDX;
    GWIPAR.GWOBZ = OBSZ;
  }
  const double d2 = xij * xij + yij * yij + zij * zij;
  cplx egnd[9];
  if (d2 > double(0.95f)) {
    // Distant pair: the ground wave of the segment as one lumped element.
    GWIPAR.GWMODE = 2;
    GRDFLD(0.0, egnd);
  } else {
    // Interpolated tables integrated along the segment, to 1e-4 of the
    // field or to 1 % of the direct and image field already found.
    GWIPAR.GWMODE = 1;
    const auto& E = S.ELFLD;
    const double efloor =
        double(0.01f) * std::sqrt(std::norm(E(1)) + std::norm(E(2)) + std::norm(E(3)));
    ROM2(-0.5 * S.ELLEN, 0.5 * S.ELLEN, egnd, efloor);
    // Near the image axis the tables' field is blended towards its part
    // along the image direction, the wire's radius setting the weight.
    const double za = xij * S.ELCX + yij * S.ELCY + zij * dz;
    const double p = d2 - za * za;
    const double d = p > 1e-10 ? std::sqrt(p / (p + OBSRAD * OBSRAD)) : 0.0;
    if (d <= double(0.95f)) {
      for (int n = 0; n < 9; n += 3) {
        const cplx t = (1.0 - d) * (egnd[n] * S.ELCX + egnd[n + 1] * S.ELCY + egnd[n + 2] * dz);
        egnd[n] = d * egnd[n] + t * S.ELCX;
        egnd[n + 1] = d * egnd[n + 1] + t * S.ELCY;
        egnd[n + 2] = d * egnd[n + 2] + t * dz;
      }
    }
  }
  for (int n = 1; n <= 9; ++n) SRCELM.ELFLD(n) += egnd[n - 1];
}

}  // namespace

void SEGFLD(double OBSX, double OBSY, double OBSZ, double OBSRAD, int ISELF) {
  SRCELM_t& S = SRCELM;
  const double TP = 6.283185308;
  const double PI = 3.141592654;
  const double ETA = double(376.73f);
  const double xij = OBSX - S.ELX;
  const double yij = OBSY - S.ELY;
  int ijx = ISELF;
  FArr1<cplx, 9> e;
  for (int ip = 1; ip <= GNDPAR.IGND; ++ip) {
    const double sgn = ip == 1 ? 1.0 : -1.0;
    if (ip == 2) ijx = 1;
    const double dz = sgn * S.ELCZ;
    const double zij = OBSZ - sgn * S.ELZ;
    const double zp = xij * S.ELCX + yij * S.ELCY + zij * dz;
    const double rhx = xij - S.ELCX * zp;
    const double rhy = yij - S.ELCY * zp;
    const double rhz = zij - dz * zp;
    const double rh = std::sqrt(rhx * rhx + rhy * rhy + rhz * rhz + OBSRAD * OBSRAD);
    double ux = 0, uy = 0, uz = 0;
    if (rh > 1e-10) {
      ux = rhx / rh;
      uy = rhy / rh;
      uz = rhz / rh;
    }
    const double r = std::sqrt(zp * zp + rh * rh);
    cplx ezs, ers, ezc, erc, ezk, erk;
    if (r < S.ELAPX) {
      if (S.ELEK == 1)
        KEREXT(S.ELRAD, S.ELLEN, zp, rh, TP, ijx, S.ELEND1, S.ELEND2, ezs, ers, ezc,
               erc, ezk, erk);
      else
        KERTHN(S.ELLEN, zp, rh, TP, ijx, ezs, ers, ezc, erc, ezk, erk);
    } else {
      // Lumped current element.
      const double a = TP * r;
      const double cth = zp / r, sth = rh / r;
      const cplx ex(std::cos(a), -std::sin(a));
      const double q = TP * r * r;
      const cplx er = ETA * cth * ex * cplx(1.0, -1.0 / a) / q;
      const cplx et = ETA * sth * ex * cplx(1.0, a - 1.0 / a) / (2.0 * q);
      const cplx ez = er * cth - et * sth;
      const cplx erh = er * sth + et * cth;
      ezk = ez * S.ELLEN;
      erk = erh * S.ELLEN;
      const double cmom = std::sin(PI * S.ELLEN) / PI;
      ezc = ez * cmom;
      erc = erh * cmom;
      ezs = 0.0;
      ers = 0.0;
    }
    // Cartesian components: axial along the (image) direction, radial
    // along u.
    auto cart = [&](int n, const cplx& ea, const cplx& er) {
      e(n) = ea * S.ELCX + er * ux;
      e(n + 1) = ea * S.ELCY + er * uy;
      e(n + 2) = ea * dz + er * uz;
    };
    cart(1, ezk, erk);
    cart(4, ezs, ers);
    cart(7, ezc, erc);
    if (ip == 1) {
      for (int n = 1; n <= 9; ++n) S.ELFLD(n) = e(n);
      continue;
    }
    if (GNDPAR.IGTYP == 0) {
      // Reflection coefficients of the vertical and horizontal field
      // parts at the specular point.
      const cplx zr = screened_ground_impedance(OBSX, OBSY, OBSZ, S.ELX, S.ELY, S.ELZ);
      const Incidence in = plane_of_incidence(xij, yij, zij, r, zr);
      const cplx gv = (in.c - zr * in.w) / (in.c + zr * in.w);
      const cplx gh = -(zr * in.c - in.w) / (zr * in.c + in.w) - gv;
      for (int n = 1; n <= 9; n += 3) {
        const cplx t = in.px * e(n) + in.py * e(n + 1);
        e(n) = gv * e(n) + gh * in.px * t;
        e(n + 1) = gv * e(n + 1) + gh * in.py * t;
        e(n + 2) = gv * e(n + 2);
      }
    }
    for (int n = 1; n <= 9; ++n) S.ELFLD(n) = S.ELFLD(n) - GNDPAR.GNDFR * e(n);
  }
  if (GNDPAR.IGTYP == 2) sommerfeld_correction(OBSX, OBSY, OBSZ, OBSRAD);
}

void load_segment_source(int I) {
  SRCELM.ELLEN = SEGGEO.SEGLEN(I);
  SRCELM.ELRAD = SEGGEO.SEGRAD(I);
  SRCELM.ELX = SEGGEO.SEGX(I);
  SRCELM.ELY = SEGGEO.SEGY(I);
  SRCELM.ELZ = SEGGEO.SEGZ(I);
  SRCELM.ELCX = SEGGEO.SEGCX(I);
  SRCELM.ELCY = SEGGEO.SEGCY(I);
  SRCELM.ELCZ = SEGSZ.SEGCZ(I);
}

void load_patch_source(int P) {
  const int k = STRCNT.NDIM + 1 - P;
  SRCELM.ELLEN = SEGGEO.SEGRAD(k);
  SRCELM.ELX = SEGGEO.SEGX(k);
  SRCELM.ELY = SEGGEO.SEGY(k);
  SRCELM.ELZ = SEGGEO.SEGZ(k);
  SRCELM.ELCX = SEGGEO.SEGLEN(k);
  SRCELM.ELCY = SEGGEO.SEGCX(k);
  SRCELM.ELCZ = SEGGEO.SEGCY(k);
  SRCELM.ELRAD = SEGGEO.PT2X(k);
  SRCELM.ELT2Y = SEGGEO.PT2Y(k);
  SRCELM.ELT2Z = SEGGEO.PT2Z(k);
}
