// Far field of wires and patches.
//
// A segment carrying I(s) = A + B sin(ks) + C cos(ks) (|s| <= L/2, lengths
// in wavelengths, k = 2 pi) radiates in the direction r the transverse part
// of
//   E r exp(jkr) = -j eta/(4 pi) k (integral of I(s) exp(jk r.(c + s d)) ds) d,
// whose integral is Q exp(jk r.c)/k with Q = a A - j b B + c C below.
// A patch is a current element of moment (area) J.  Over a ground each
// image is weighted by the Fresnel reflection coefficients of the ground
// (Jordan and Balmain, Electromagnetic Waves and Radiating Systems, 13.13).
#include "results/far_field.hpp"

#include <cmath>

#include "engine/ground/reflection_coefficients.hpp"
#include "shared/records.hpp"

namespace {

const double PI = 3.141592654;
const double TP = 6.283185308;
// eta/(4 pi) with the j and sign of the radiation integral, segment sums.
const cplx SEGFAC(0.0, -29.97922085);
// eta/2 for the patch moments.
const cplx PATFAC(0.0, double(188.365f));

}  // namespace

void segment_moment(int i, double rx, double ry, double rz, cplx& Q, double& g) {
  const double w = -(rx * SEGGEO.SEGCX(i) + ry * SEGGEO.SEGCY(i) + rz * SEGSZ.SEGCZ(i));
  const double el = PI * SEGGEO.SEGLEN(i);
  const double sl = w * el;
  const double top = el + sl;
  const double bot = el - sl;
  double a;
  if (std::abs(w) < 1e-7)
    a = (2.0 - w * w * el * el / 3.0) * el;
  else
    a = 2.0 * std::sin(sl) / w;
  const double to = std::abs(top) < 1e-7 ? 1.0 - top * top / 6.0 : std::sin(top) / top;
  const double bo = std::abs(bot) < 1e-7 ? 1.0 - bot * bot / 6.0 : std::sin(bot) / bot;
  const double b = (bo - to) * el;
  const double c = (bo + to) * el;
  const cplx A(CURCOF.CCAR(i), CURCOF.CCAI(i));
  const cplx jB(CURCOF.CCBI(i), -CURCOF.CCBR(i));  // -j B
  const cplx C(CURCOF.CCCR(i), CURCOF.CCCI(i));
  Q = a * A + b * jB + c * C;
  g = TP * (rx * SEGGEO.SEGX(i) + ry * SEGGEO.SEGY(i) + rz * SEGGEO.SEGZ(i));
}

namespace {

// Sum over the segments of F d, F = exp(jg) Q, for one pass.
void segment_sum(double rx, double ry, double rz, cplx& Sx, cplx& Sy, cplx& Sz) {
  Sx = Sy = Sz = 0.0;
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    cplx Q;
    double g;
    segment_moment(i, rx, ry, rz, Q, g);
    const cplx F = cplx(std::cos(g), std::sin(g)) * Q;
    Sx += F * SEGGEO.SEGCX(i);
    Sy += F * SEGGEO.SEGCY(i);
    Sz += F * SEGSZ.SEGCZ(i);
  }
}

// Reflected vector of an image: the component across the plane of
// incidence (along p) takes Rh, the rest Rv, and z changes sign.
void reflect(cplx& vx, cplx& vy, cplx& vz, double px, double py, cplx Rv, cplx Rh) {
  const cplx Kh = (vx * px + vy * py) * (Rh - Rv);
  vx = Rv * vx + Kh * px;
  vy = Rv * vy + Kh * py;
  vz = Rv * vz;
}

}  // namespace

void FARFLD(double DIRTH, double DIRPH, cplx& ETHETA, cplx& EPHI) {
  const double sth = std::sin(DIRTH), cth = std::cos(DIRTH);
  const double sph = std::sin(DIRPH), cph = std::cos(DIRPH);
  const double rx = sth * cph, ry = sth * sph, rz = cth;
  const double tx = cth * cph, ty = cth * sph, tz = -sth;
  const double px = -sph, py = cph;

  cplx Sx = 0.0, Sy = 0.0, Sz = 0.0;
  if (STRCNT.NSEG > 0) {
    segment_sum(rx, ry, rz, Sx, Sy, Sz);
    if (GNDPAR.IGND == 2) {
      cplx Rv(-1.0, 0.0), Rh(-1.0, 0.0);
      if (GNDPAR.IGTYP != 1) reflection_coefficients(GNDPAR.GNDZR, cth, sth, Rv, Rh);
      if (GNDPAR.RPMODE <= 1) {
        cplx Ix, Iy, Iz;
        segment_sum(rx, ry, -rz, Ix, Iy, Iz);
        reflect(Ix, Iy, Iz, px, py, Rv, Rh);
        Sx += Ix;
        Sy += Iy;
        Sz -= Iz;
      } else {
        // Per-segment image: the ground where the reflected ray of each
        // segment meets z = 0 decides its coefficients (screen, bare
        // ground, or the second medium beyond the cliff edge, whose ray is
        // delayed by twice the cliff height).
        const cplx Rv1 = Rv, Rh1 = Rh;
        cplx Rv2 = 0.0, Rh2 = 0.0;
        double dg = 0.0;
        const double T = std::tan(DIRTH);
        const int mode = GNDPAR.RPMODE;
        if (mode != 4) {
          reflection_coefficients(GNDPAR.GNDZR2, cth, sth, Rv2, Rh2);
          dg = -2.0 * TP * GNDPAR.CLFHW * cth;
        }
        cplx Ix = 0.0, Iy = 0.0, Iz = 0.0;
        for (int i = 1; i <= STRCNT.NSEG; ++i) {
          cplx Q;
          double g;
          segment_moment(i, rx, ry, -rz, Q, g);
          const double Hr = SEGGEO.SEGZ(i) * T;
          const double Dx = SEGGEO.SEGX(i) + Hr * cph;
          double D = Dx;
          bool cliff_test = true;
          if (mode != 2) {
            const double Dy = SEGGEO.SEGY(i) + Hr * sph;
            D = std::sqrt(D * D + Dy * Dy);
            if (mode != 3) {
              if (D <= GNDPAR.SCNLEN && GNDPAR.SCNRN <= 0.0) {
                // Screen wires of no radius have an infinite screen
                // impedance: the bare ground.
                Rv = Rv1;
                Rh = Rh1;
                cliff_test = false;
              } else if (D <= GNDPAR.SCNLEN) {
                const cplx Zs = screen_over_ground(GNDPAR.GNDZR, D + GNDPAR.SCNRN);
                reflection_coefficients(Zs, cth, sth, Rv, Rh);
                cliff_test = false;
              } else if (mode == 4) {
                Rv = Rv1;
                Rh = Rh1;
                cliff_test = false;
              } else if (mode == 5) {
                D = Dx;
              }
            }
          }
          if (cliff_test) {
            if (D >= GNDPAR.CLFDW) {
              Rv = Rv2;
              Rh = Rh2;
              g += dg;
            } else {
              Rv = Rv1;
              Rh = Rh1;
            }
          }
          const cplx F = cplx(std::cos(g), std::sin(g)) * Q;
          cplx Gx = F * SEGGEO.SEGCX(i), Gy = F * SEGGEO.SEGCY(i), Gz = F * SEGSZ.SEGCZ(i);
          reflect(Gx, Gy, Gz, px, py, Rv, Rh);
          Ix += Gx;
          Iy += Gy;
          Iz -= Gz;
        }
        Sx += Ix;
        Sy += Iy;
        Sz += Iz;
      }
    }
    if (STRCNT.NPAT < 1) {
      ETHETA = SEGFAC * (Sx * tx + Sy * ty + Sz * tz);
      EPHI = SEGFAC * (Sx * px + Sy * py);
      return;
    }
  }

  // Patches: direct pass, and over a ground the image pass with the bare
  // ground's coefficients.
  cplx Ux = 0.0, Uy = 0.0, Uz = 0.0;
  const cplx* patcur = CURVEC.at(STRCNT.NSEG + 1);
  for (int K = 1; K <= GNDPAR.IGND; ++K) {
    const double s = K == 1 ? 1.0 : -1.0;
    cplx Px, Py, Pz;
    FARSURF(rx, ry, s * cth, patcur, Px, Py, Pz);
    if (K == 1) {
      Ux = Px;
      Uy = Py;
      Uz = Pz;
    } else {
      if (GNDPAR.IGTYP == 1) {
        Px = -Px;
        Py = -Py;
        Pz = -Pz;
      } else {
        cplx Rv, Rh;
        reflection_coefficients(GNDPAR.GNDZR, cth, sth, Rv, Rh);
        reflect(Px, Py, Pz, px, py, Rv, Rh);
      }
      Ux += Px;
      Uy += Py;
      Uz -= Pz;
    }
  }
  Ux += SEGFAC * Sx;
  Uy += SEGFAC * Sy;
  Uz += SEGFAC * Sz;
  ETHETA = Ux * tx + Uy * ty + Uz * tz;
  EPHI = Ux * px + Uy * py;
}

// Patch k (stored at index NDIM+1-k) is a current element of moment
// area * J at its centre:  E r exp(jkr) = j eta/2 (r (r . M) - M) summed with
// the phases exp(j 2 pi r.centre).
void FARSURF(double DIRX, double DIRY, double DIRZ, const cplx* PATCUR, cplx& FSX, cplx& FSY,
             cplx& FSZ) {
  FSX = FSY = FSZ = 0.0;
  for (int k = 1; k <= STRCNT.NPAT; ++k) {
    const int q = STRCNT.NDIM + 1 - k;
    const double g = TP * (DIRX * SEGGEO.SEGX(q) + DIRY * SEGGEO.SEGY(q) + DIRZ * SEGGEO.SEGZ(q));
    const cplx c = SEGGEO.SEGRAD(q) * cplx(std::cos(g), std::sin(g));
    FSX += PATCUR[3 * k - 3] * c;
    FSY += PATCUR[3 * k - 2] * c;
    FSZ += PATCUR[3 * k - 1] * c;
  }
  const cplx d = DIRX * FSX + DIRY * FSY + DIRZ * FSZ;
  FSX = PATFAC * (DIRX * d - FSX);
  FSY = PATFAC * (DIRY * d - FSY);
  FSZ = PATFAC * (DIRZ * d - FSZ);
}
