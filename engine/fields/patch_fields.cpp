// Fields of the surface currents of a patch, treated as a current element
// of moment equal to the patch area at the patch centre (lengths in
// wavelengths, fields times wavelength per unit current density):
//   E = -j eta/(8 pi^2) exp(-jkR)/R^3 [ (k^2 R^2 - 1 - jkR) t
//        + (3 + 3jkR - k^2 R^2) (t . r) r / R^2 ]
//   H = (1/4 pi) (1 + jkR) exp(-jkR)/R^3  t x r
// with r from the patch centre to the observation point.
#include "engine/fields/patch_fields.hpp"

#include <cmath>

#include "engine/ground/reflection_coefficients.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"

namespace {
const double TP = 6.283185308;

// Image coefficients of a finite ground for the separation (dx, dy, dz):
// A = (Zr c - w)/(Zr c + w), B = -(c - Zr w)/(c + Zr w), and the
// plane-of-incidence vector.
struct PatchImage {
  Incidence in;
  cplx a, b;
};
PatchImage patch_image(double dx, double dy, double dz, double R) {
  PatchImage pi;
  const cplx zr = GNDPAR.GNDZR;
  pi.in = plane_of_incidence(dx, dy, dz, R, zr);
  const double c = pi.in.c;
  const cplx w = pi.in.w;
  pi.a = (zr * c - w) / (zr * c + w);
  pi.b = -(c - zr * w) / (c + zr * w);
  return pi;
}

// Weight the vector v by f along the plane-of-incidence vector p and by g
// across it: v -> g v + (f - g) p (p . v) horizontally, g v_z vertically.
void weight_image(cplx& vx, cplx& vy, cplx& vz, const Incidence& in, const cplx& f,
                  const cplx& g) {
  const cplx d = in.px * vx + in.py * vy;
  vx = g * vx + (f - g) * in.px * d;
  vy = g * vy + (f - g) * in.py * d;
  vz = g * vz;
}
}  // namespace

// Electric field of the two unit currents of the patch in SRCELM, from the
// patch itself (ELIMG 1) or from its image in z = 0 (ELIMG 2, returned as
// the image field to be added).
void DIPFLD(double OBSX, double OBSY, double OBSZ) {
  SRCELM_t& S = SRCELM;
  const bool image = S.ELIMG == 2;
  const double zc = image ? -S.ELZ : S.ELZ;
  const double t1z = image ? -S.ELCZ : S.ELCZ;
  const double t2z = image ? -S.ELT2Z : S.ELT2Z;
  const double rx = OBSX - S.ELX, ry = OBSY - S.ELY, rz = OBSZ - zc;
  const double r2 = rx * rx + ry * ry + rz * rz;
  if (r2 <= 1e-20) {
    for (int n = 1; n <= 6; ++n) S.ELFLD(n) = 0.0;
    return;
  }
  const double r = std::sqrt(r2);
  const double x = -TP * r;
  const double x2 = x * x;
  const double r3 = r2 * r;
  const cplx f = cplx(std::sin(x), -std::cos(x)) * 4.771341188 * S.ELLEN;
  const cplx q1 = cplx(x2 - 1.0, x) * f / r3;
  const cplx q2 = cplx(3.0 - x2, -3.0 * x) * f / (r3 * r2);
  const double t[2][3] = {{S.ELCX, S.ELCY, t1z}, {S.ELRAD, S.ELT2Y, t2z}};
  for (int m = 0; m < 2; ++m) {
    const cplx tr = q2 * (t[m][0] * rx + t[m][1] * ry + t[m][2] * rz);
    S.ELFLD(3 * m + 1) = q1 * t[m][0] + tr * rx;
    S.ELFLD(3 * m + 2) = q1 * t[m][1] + tr * ry;
    S.ELFLD(3 * m + 3) = q1 * t[m][2] + tr * rz;
  }
  if (!image) return;
  if (GNDPAR.IGTYP == 1) {
    for (int n = 1; n <= 6; ++n) S.ELFLD(n) = -S.ELFLD(n);
    return;
  }
  const PatchImage pi = patch_image(rx, ry, rz, std::sqrt(rz * rz + rx * rx + ry * ry));
  for (int n = 1; n <= 4; n += 3)
    weight_image(S.ELFLD(n), S.ELFLD(n + 1), S.ELFLD(n + 2), pi.in, pi.a, pi.b);
}

// Magnetic field of the two unit currents of the patch in SRCELM, direct
// and image passes together.
void PATHFLD(double OBSX, double OBSY, double OBSZ) {
  SRCELM_t& S = SRCELM;
  for (int n = 1; n <= 6; ++n) S.ELFLD(n) = 0.0;
  const double x0 = OBSX - S.ELX, y0 = OBSY - S.ELY;
  for (int ip = 1; ip <= GNDPAR.IGND; ++ip) {
    const double sgn = ip == 1 ? 1.0 : -1.0;
    const double zr = OBSZ - sgn * S.ELZ;
    const double r2 = x0 * x0 + y0 * y0 + zr * zr;
    if (r2 < 1e-20) continue;
    const double r = std::sqrt(r2);
    const double a = TP * r;
    const cplx gf = -S.ELLEN * cplx(1.0, a) * cplx(std::cos(a), -std::sin(a)) /
                    (12.56637062 * r2 * r);
    S.ELFLD(7) = gf * x0;
    S.ELFLD(8) = gf * y0;
    S.ELFLD(9) = gf * zr;
    const cplx gx = S.ELFLD(7), gy = S.ELFLD(8), gz = S.ELFLD(9);
    const double t[2][3] = {{S.ELCX, S.ELCY, sgn * S.ELCZ},
                            {S.ELRAD, S.ELT2Y, sgn * S.ELT2Z}};
    cplx h[2][3];
    for (int m = 0; m < 2; ++m) {
      h[m][0] = gy * t[m][2] - gz * t[m][1];
      h[m][1] = gz * t[m][0] - gx * t[m][2];
      h[m][2] = gx * t[m][1] - gy * t[m][0];
    }
    if (ip == 2) {
      if (GNDPAR.IGTYP == 1) {
        for (auto& hm : h)
          for (auto& c : hm) c = -c;
      } else {
        const PatchImage pi = patch_image(x0, y0, zr, r);
        for (auto& hm : h) weight_image(hm[0], hm[1], hm[2], pi.in, pi.b, pi.a);
      }
    }
    for (int m = 0; m < 2; ++m)
      for (int c = 0; c < 3; ++c) S.ELFLD(3 * m + c + 1) += h[m][c];
  }
}

// Field along (cx, cy, cz) of a patch split into four quarters around a
// wire's connection point, integrated over the whole patch on a 10 x 10
// grid of cells: the bilinear current shares of the four quarters for each
// tangent, and the current spreading radially from the connection point,
// 1/(2 pi r), less its bilinear share.
void JNCEFLD(double OBSX, double OBSY, double OBSZ, double cx, double cy, double cz,
             FArr1<cplx, 9>& E) {
  SRCELM_t& S = SRCELM;
  const int NCELL = 10;
  const double s = S.ELLEN;
  const double xs = S.ELX, ys = S.ELY, zs = S.ELZ;
  const double d = 0.5 * std::sqrt(s);
  const double h = 4.0 * d / NCELL;
  const double gc = 1.0 / s;
  const double fc = 1.0 / (2.0 * TP * d);
  const double t1[3] = {S.ELCX, S.ELCY, S.ELCZ};
  const double t2[3] = {S.ELRAD, S.ELT2Y, S.ELT2Z};
  const double c0[3] = {xs - d * t1[0] - d * t2[0], ys - d * t1[1] - d * t2[1],
                        zs - d * t1[2] - d * t2[2]};
  for (int n = 1; n <= 9; ++n) E(n) = 0.0;
  S.ELLEN = h * h;
  for (int i = 1; i <= NCELL; ++i) {
    const double u = 2.0 * d - (i - 0.5) * h;
    for (int j = 1; j <= NCELL; ++j) {
      const double v = 2.0 * d - (j - 0.5) * h;
      S.ELX = c0[0] + u * t1[0] + v * t2[0];
      S.ELY = c0[1] + u * t1[1] + v * t2[1];
      S.ELZ = c0[2] + u * t1[2] + v * t2[2];
      DIPFLD(OBSX, OBSY, OBSZ);
      const cplx e1 = S.ELFLD(1) * cx + S.ELFLD(2) * cy + S.ELFLD(3) * cz;
      const cplx e2 = S.ELFLD(4) * cx + S.ELFLD(5) * cy + S.ELFLD(6) * cz;
      const double w1 = (d + u) * (d + v) * gc;
      const double w2 = (d - u) * (d + v) * gc;
      const double w3 = (d - u) * (d - v) * gc;
      const double w4 = (d + u) * (d - v) * gc;
      const double q = TP * (u * u + v * v);
      const double f1 = u / q - (w1 - w2 - w3 + w4) * fc;
      const double f2 = v / q - (w1 + w2 - w3 - w4) * fc;
      E(1) += e1 * w1;
      E(2) += e1 * w2;
      E(3) += e1 * w3;
      E(4) += e1 * w4;
      E(5) += e2 * w1;
      E(6) += e2 * w2;
      E(7) += e2 * w3;
      E(8) += e2 * w4;
      E(9) += e1 * f1 + e2 * f2;
    }
  }
  S.ELLEN = s;
  S.ELX = xs;
  S.ELY = ys;
  S.ELZ = zs;
}
