#include "engine/excitation/excitation_vector.hpp"

#include <cmath>

#include "engine/ground/reflection_coefficients.hpp"
#include "engine/excitation/slope_source.hpp"
#include "shared/records.hpp"

namespace {

constexpr double TP = 6.283185308;  // 2 pi

struct V3 {
  cplx x, y, z;
};

cplx dot(const V3& a, double bx, double by, double bz) { return a.x * bx + a.y * by + a.z * bz; }

// Tangent t1 and t2 of patch m.
void patch_tangents(int m, double t1[3], double t2[3]) {
  t1[0] = SEGGEO.SEGLEN(m);
  t1[1] = SEGGEO.SEGCX(m);
  t1[2] = SEGGEO.SEGCY(m);
  t2[0] = SEGGEO.PT2X(m);
  t2[1] = SEGGEO.PT2Y(m);
  t2[2] = SEGGEO.PT2Z(m);
}

// Incident plane wave E = P exp(-j k w.r) with its reflection from the
// ground (Fresnel coefficients of the relative ground impedance Z,
// horizontal Rh = (Z cos - s)/(Z cos + s), vertical Rv = -(cos - Z s)/(cos
// + Z s), s = sqrt(1 - Z^2 sin^2)); segments take -E.s, patches the
// tangential H = Q exp(...)/376.73 times their orientation sign.
void plane_wave(double th, double ph, double et, double axial, int extype, cplx* RHS) {
  auto rhs = [RHS](int i) -> cplx& { return RHS[i - 1]; };
  const SEGGEO_t& G = SEGGEO;
  const double ct = std::cos(th), st = std::sin(th), cp = std::cos(ph), sp = std::sin(ph),
               ce = std::cos(et), se = std::sin(et);
  const double px = ct * cp * ce - sp * se, py = ct * sp * ce + cp * se, pz = -st * ce;
  const double wx = -st * cp, wy = -st * sp, wz = -ct;
  const double qx = wy * pz - wz * py, qy = wz * px - wx * pz, qz = wx * py - wy * px;
  const bool ground = GNDPAR.IGND != 1;
  cplx rh, rv;
  if (ground) {
    if (GNDPAR.IGTYP == 1) {
      rh = rv = cplx(-1, 0);
    } else {
      reflection_coefficients(GNDPAR.GNDZR, ct, st, rv, rh);
    }
  }
  V3 P{px, py, pz}, Q{qx, qy, qz};
  if (extype == 2 || extype == 3) {
    const cplx c = extype == 2 ? cplx(0, -axial) : cplx(0, axial);
    P = V3{px + c * qx, py + c * qy, pz + c * qz};
    Q = V3{qx - c * px, qy - c * py, qz - c * pz};
  }
  const cplx J(0, 1);
  auto direct = [&](double x, double y, double z) {
    return std::exp(J * (-TP * (wx * x + wy * y + wz * z)));
  };
  auto reflected = [&](double x, double y, double z) {
    return std::exp(J * (-TP * (wx * x + wy * y - wz * z)));
  };
  const int nseg = STRCNT.NSEG;
  for (int i = 1; i <= nseg; ++i)
    rhs(i) = -dot(P, G.SEGCX(i), G.SEGCY(i), SEGSZ.SEGCZ(i)) * direct(G.SEGX(i), G.SEGY(i), G.SEGZ(i));
  if (ground && nseg > 0) {
    const cplx te = (P.x * (-sp) + P.y * cp) * (rh - rv);
    const V3 er{rv * P.x - te * sp, rv * P.y + te * cp, -rv * P.z};
    for (int i = 1; i <= nseg; ++i)
      rhs(i) -= dot(er, G.SEGCX(i), G.SEGCY(i), SEGSZ.SEGCZ(i)) *
                reflected(G.SEGX(i), G.SEGY(i), G.SEGZ(i));
  }
  const double y0 = 0.002654420938;  // 1/376.73
  V3 hr{};
  if (ground) {
    const cplx th2 = (Q.x * (-sp) + Q.y * cp) * (rv - rh);
    hr = V3{-rh * Q.x + th2 * sp, -(rh * Q.y + th2 * cp), rh * Q.z};
  }
  for (int k = 1; k <= STRCNT.NPAT; ++k) {
    const int m = STRCNT.NDIM - k + 1;
    double t1[3], t2[3];
    patch_tangents(m, t1, t2);
    const double sg = SEGSZ.SEGCZ(m);
    const cplx f = sg * y0 * direct(G.SEGX(m), G.SEGY(m), G.SEGZ(m));
    rhs(nseg + 2 * k) = dot(Q, t1[0], t1[1], t1[2]) * f;
    rhs(nseg + 2 * k - 1) = dot(Q, t2[0], t2[1], t2[2]) * f;
    if (ground) {
      const cplx fr = sg * y0 * reflected(G.SEGX(m), G.SEGY(m), G.SEGZ(m));
      rhs(nseg + 2 * k) += dot(hr, t1[0], t1[1], t1[2]) * fr;
      rhs(nseg + 2 * k - 1) += dot(hr, t2[0], t2[1], t2[2]) * fr;
    }
  }
}

// Field of a short current element of moment M (A m / WAVLEN^2) along u at
// r0, in free space:
//   E_r  = 59.958 M e (1 - j/(kr)) / r^2 cos,
//   E_th = 0.5 * 59.958 M e (j k / r + (1 - j/(kr)) / r^2) sin,
//   H_ph = M/(4 pi) e (1/r + j k) / r sin,    e = exp(-j k r), k = 2 pi,
// segments take -E.s, patches the tangential H (times their sign).
void current_element(double x0, double y0, double z0, double alpha, double beta, double moment,
                     cplx* RHS) {
  auto rhs = [RHS](int i) -> cplx& { return RHS[i - 1]; };
  const SEGGEO_t& G = SEGGEO;
  const double ux = std::cos(alpha) * std::cos(beta), uy = std::cos(alpha) * std::sin(beta),
               uz = std::sin(alpha);
  const double c1 = double(59.958f) * moment;
  const double c2 = moment / (TP + TP);
  const cplx J(0, 1);
  const int nseg = STRCNT.NSEG;
  const int nobs = nseg + STRCNT.NPAT;
  for (int n = 1; n <= nobs; ++n) {
    const bool seg = n <= nseg;
    const int k = n - nseg;
    const int m = seg ? n : STRCNT.NDIM - k + 1;
    const double dx = G.SEGX(m) - x0, dy = G.SEGY(m) - y0, dz = G.SEGZ(m) - z0;
    const double rho2 = dx * dx + dy * dy + dz * dz;
    if (rho2 < 1e-30) {
      if (seg) {
        rhs(n) = 0;
      } else {
        rhs(nseg + 2 * k - 1) = 0;
        rhs(nseg + 2 * k) = 0;
      }
      continue;
    }
    const double r = std::sqrt(rho2);
    const double rx = dx / r, ry = dy / r, rz = dz / r;
    const double cth = rx * ux + ry * uy + rz * uz;
    const double sth = std::sqrt(std::fmax(0.0, 1.0 - cth * cth));
    double tx = rx - cth * ux, ty = ry - cth * uy, tz = rz - cth * uz;
    const double tl = std::sqrt(tx * tx + ty * ty + tz * tz);
    if (tl < 1e-30) {
      tx = 1;
      ty = tz = 0;
    } else {
      tx /= tl;
      ty /= tl;
      tz /= tl;
    }
    const cplx e = std::exp(-J * (TP * r));
    if (seg) {
      const cplx q = 1.0 - J / (TP * r);
      const cplx er = c1 * e * q / rho2 * cth;
      const cplx eth = 0.5 * c1 * e * (J * TP / r + q / rho2) * sth;
      const cplx au = er * cth - eth * sth, at = eth * cth + er * sth;
      const cplx ex = au * ux + at * tx, ey = au * uy + at * ty, ez = au * uz + at * tz;
      rhs(n) = -(ex * G.SEGCX(m) + ey * G.SEGCY(m) + ez * SEGSZ.SEGCZ(m));
    } else {
      const cplx hph = c2 * e * (1.0 / r + J * TP) / r * sth * SEGSZ.SEGCZ(m);
      const double vx = uy * tz - uz * ty, vy = uz * tx - ux * tz, vz = ux * ty - uy * tx;
      double t1[3], t2[3];
      patch_tangents(m, t1, t2);
      rhs(nseg + 2 * k) = hph * (vx * t1[0] + vy * t1[1] + vz * t1[2]);
      rhs(nseg + 2 * k - 1) = hph * (vx * t2[0] + vy * t2[1] + vz * t2[2]);
    }
  }
}

}  // namespace

void EXCVEC(double EXARG1, double EXARG2, double EXARG3, double EXARG4, double EXARG5,
            double EXARG6, int EXTYPE, cplx* RHS) {
  auto rhs = [RHS](int i) -> cplx& { return RHS[i - 1]; };
  const int n = STRCNT.NSEG + 2 * STRCNT.NPAT;
  EXCIT.NSLPC = 0;
  if (EXTYPE <= 0 || EXTYPE == 5) {
    for (int i = 1; i <= n; ++i) rhs(i) = 0;
    // Applied field -V / (segment length in metres) on the source segment.
    for (int k = 1; k <= EXCIT.NAPP; ++k) {
      const int i = EXCIT.APPSEG(k);
      rhs(i) = -EXCIT.APPV(k) / (SEGGEO.SEGLEN(i) * SEGGEO.WAVLEN);
    }
    for (int k = 1; k <= EXCIT.NSLP; ++k) SLPSRC(EXCIT.SLPSEG(k), EXCIT.SLPV(k), RHS);
  } else if (EXTYPE <= 3) {
    plane_wave(EXARG1, EXARG2, EXARG3, EXARG6, EXTYPE, RHS);
  } else {
    current_element(EXARG1, EXARG2, EXARG3, EXARG4, EXARG5, EXARG6, RHS);
  }
}
