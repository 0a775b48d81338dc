// Sommerfeld ground field along a segment.
//
// Mode 1: the field of a current element through the ground, from the
// tables of GRIDTAB (stored times -j 4.77147 R exp(jkR), undone here by
// exp(-jkR)/R), resolved into the radial, vertical and azimuthal parts of
// the vertical and horizontal components of the source direction and
// integrated along the segment by ROM2.
// Mode 2: for a pair farther apart the segment is a lumped element of
// moment ELLEN, and the ground wave (SURFWV) gives its field; the
// quasi-static image terms that the direct and image passes of SEGFLD
// already carry (the image times (eps-1)/(eps+1)) are taken out again.
#include "engine/ground/segment_ground_correction.hpp"

#include <cmath>

#include "engine/ground/ground_wave_formulas.hpp"
#include "engine/numerics/relative_difference.hpp"
#include "shared/fmt.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

// ROM2's step-size warning can come once per segment pair of every fill
// (and, from a damaged stored table, at every step): past the first
// hundred of a run it is only counted.
RepeatedWarning rom2_step_warning("ROM2 STEP SIZE LIMITED", 100);

const double TP = 6.283185308;
const double SIXTH = 0.1666666667;

// The block fitted last by GRIDINT, kept between calls so that nearby
// points reuse the cubics in R: it belongs to the current GRIDTAB and is
// emptied whenever the tables change.  Each thread keeps its own block; a
// block fitted to earlier tables is recognised by the tables' generation
// and refitted (a refit gives the same bits as the kept block would).
struct GridintCache {
  unsigned long generation = 0;  // tables the block was fitted to
  int grid = -10;
  double DX = 1.0, DY = 1.0, X0 = 0.0, Y0 = 0.0;
  int BR0 = -10, BT0 = -10;
  int LR0 = 0, LT0 = 0;
  int NXM2 = 0, NYM2 = 0, LXEND = 0, LYEND = 0;
  cplx a[4][4][4] = {};  // [quantity][THETA row][a0..a3]
  double R0 = 0.0, TH0 = 0.0;
};
thread_local GridintCache gcache;
unsigned long table_generation = 1;  // bumped whenever GRIDTAB changes

// Grid index of a coordinate, 1-based, truncated toward zero; far-off
// values are held to a range that no block can reach, so that the integer
// stays defined.
int grid_index(double x, double x0, double dx) {
  double k = (x - x0) / dx;
  if (!(k < 1e6)) k = 1e6;
  if (k < -1e6) k = -1e6;
  return static_cast<int>(k) + 1;
}

// Block start along one direction: a block serves three grid intervals,
// and the last one is moved back to end at the last grid point, when it is
// reused only from the end limit on.
void block_start(int k, int last_start, int end_limit, int& b0, int& l0) {
  b0 = ((k - 1) / 3) * 3 + 2;
  if (b0 < 2) b0 = 2;
  l0 = -10000;
  if (b0 > last_start) {
    b0 = last_start;
    l0 = end_limit;
  }
}

}  // namespace

void empty_gridint_cache() {
  ++table_generation;
  gcache = GridintCache{};
}

void GRIDINT(double R, double THETA, cplx& ERV, cplx& EZV, cplx& ERH, cplx& EPH) {
  GridintCache& c = gcache;
  if (c.generation != table_generation) {
    c = GridintCache{};
    c.generation = table_generation;
  }
  bool reuse = false;
  if (R >= c.X0 && THETA >= c.Y0) {
    const int kr = grid_index(R, c.X0, c.DX), kt = grid_index(THETA, c.Y0, c.DY);
    reuse = kr >= c.LR0 && kt >= c.LT0 && kr >= c.BR0 - 1 && kr <= c.BR0 + 1 &&
            kt >= c.BT0 - 1 && kt <= c.BT0 + 1;
  }
  if (!reuse) {
    const GRIDTAB_t& G = GRIDTAB;
    const int g = R <= G.GRIDX0[1] ? 1 : (THETA > G.GRIDY0[2] ? 3 : 2);
    if (g != c.grid) {
      c.grid = g;
      c.DX = G.GRIDDX[g - 1];
      c.DY = G.GRIDDY[g - 1];
      c.X0 = G.GRIDX0[g - 1];
      c.Y0 = G.GRIDY0[g - 1];
      c.NXM2 = G.GRIDNX[g - 1] - 2;
      c.NYM2 = G.GRIDNY[g - 1] - 2;
      c.LXEND = ((G.GRIDNX[g - 1] - 1) / 3) * 3 + 1;
      c.LYEND = ((G.GRIDNY[g - 1] - 1) / 3) * 3 + 1;
    }
    const int kr = grid_index(R, c.X0, c.DX), kt = grid_index(THETA, c.Y0, c.DY);
    block_start(kr, c.NXM2, c.LXEND, c.BR0, c.LR0);
    block_start(kt, c.NYM2, c.LYEND, c.BT0, c.LT0);
    // Cubic in R through the points at u = -1, 0, 1, 2 of each row.
    for (int q = 1; q <= 4; ++q) {
      for (int j = 0; j < 4; ++j) {
        const int jt = c.BT0 - 1 + j;
        const cplx p1 = G.at(g, c.BR0 - 1, jt, q), p2 = G.at(g, c.BR0, jt, q),
                   p3 = G.at(g, c.BR0 + 1, jt, q), p4 = G.at(g, c.BR0 + 2, jt, q);
        cplx* a = c.a[q - 1][j];
        a[3] = ((p4 - p1) + 3.0 * (p2 - p3)) * SIXTH;
        a[2] = 0.5 * ((p1 - 2.0 * p2) + p3);
        a[1] = p3 - (2.0 * p1 + 3.0 * p2 + p4) * SIXTH;
        a[0] = p2;
      }
    }
    c.R0 = (c.BR0 - 1) * c.DX + c.X0;
    c.TH0 = (c.BT0 - 1) * c.DY + c.Y0;
  }
  const double u = (R - c.R0) / c.DX, v = (THETA - c.TH0) / c.DY;
  cplx out[4];
  for (int q = 0; q < 4; ++q) {
    cplx b[4];
    for (int j = 0; j < 4; ++j) {
      const cplx* a = c.a[q][j];
      b[j] = ((a[3] * u + a[2]) * u + a[1]) * u + a[0];
    }
    const cplx c3 = (b[3] - b[0]) + 3.0 * (b[1] - b[2]);
    const cplx c2 = (b[0] - 2.0 * b[1]) + b[2];
    const cplx c1 = (6.0 * b[2] - 2.0 * b[0]) - 3.0 * b[1] - b[3];
    out[q] = (((c3 * v + 3.0 * c2) * v + c1) * v) * SIXTH + b[1];
  }
  ERV = out[0];
  EZV = out[1];
  ERH = out[2];
  EPH = out[3];
}

void GRDFLD(double T, cplx E9[9]) {
  const SRCELM_t& S = SRCELM;
  const GWIPAR_t& W = GWIPAR;
  SWAVE_t& SW = SWAVE;
  const double px = S.ELX + T * S.ELCX, py = S.ELY + T * S.ELCY, pz = S.ELZ + T * S.ELCZ;
  const double dx = W.GWOBX - px, dy = W.GWOBY - py;
  const double rho2 = dx * dx + dy * dy;
  const double rho = std::sqrt(rho2);
  double cph = 1.0, sph = 0.0;
  if (rho > 0.0) {
    cph = dx / rho;
    sph = dy / rho;
  }
  double cpx = cph * W.GWHDX + sph * W.GWHDY;
  double spx = sph * W.GWHDX - cph * W.GWHDY;
  if (std::fabs(cpx) < 1e-10) cpx = 0.0;
  if (std::fabs(spx) < 1e-10) spx = 0.0;
  const double zz = W.GWOBZ + pz;
  SW.SWH2 = zz;
  const double r2 = rho2 + zz * zz;
  const double r = std::sqrt(r2);
  SW.SWR2 = r;
  const double kr = TP * r;
  SW.SWA2 = cplx(std::cos(kr), -std::sin(kr));
  if (W.GWMODE == 1) {
    const double th = rho >= 1e-12 ? std::atan(zz / rho) : 1.570796327;
    cplx erv, ezv, erh, eph;
    GRIDINT(r, th, erv, ezv, erh, eph);
    SW.SWA2 = SW.SWA2 / r;
    const cplx er = SW.SWA2 * (S.ELCZ * erv + W.GWHPRJ * cpx * erh);
    const cplx ez = SW.SWA2 * (S.ELCZ * ezv - W.GWHPRJ * cpx * erv);
    const cplx ep = SW.SWA2 * W.GWHPRJ * spx * eph;
    E9[0] = er * cph - ep * sph;
    E9[1] = er * sph + ep * cph;
    E9[2] = ez;
    const double s = std::sin(TP * T), co = std::cos(TP * T);
    for (int i = 0; i < 3; ++i) {
      E9[3 + i] = s * E9[i];
      E9[6 + i] = co * E9[i];
    }
    return;
  }
  SW.SWH1 = 1.0;
  SW.SWR1 = 1.0;
  SW.SWA1 = 0.0;
  cplx erv, ezv, erh, ezh, eph;
  SURFWV(erv, ezv, erh, ezh, eph);
  // Quasi-static image field of the lumped element, already in the direct
  // and image passes, removed from the ground-wave field.
  const cplx F = cplx(0.0, double(4.77134f)) * GNDPAR.GNDFR;
  const cplx w = -F * SW.SWA2 / (r2 * r);
  const cplx t1 = 2.0 * w * cplx(1.0, kr);
  const cplx t2 = w * cplx(1.0 - kr * kr, kr);
  const cplx d = (t1 + t2) * rho * zz / r2;
  const cplx q = (zz * zz * t1 - rho2 * t2) / r2;
  const cplx u = (rho2 * t1 - zz * zz * t2) / r2;
  const cplx er = (erv - d) * S.ELCZ + (erh + u) * W.GWHPRJ * cpx;
  const cplx ez = (ezv - q) * S.ELCZ + (ezh + d) * W.GWHPRJ * cpx;
  const cplx ep = (eph + t2) * W.GWHPRJ * spx;
  E9[0] = (er * cph - ep * sph) * S.ELLEN;
  E9[1] = (er * sph + ep * cph) * S.ELLEN;
  E9[2] = ez * S.ELLEN;
  const double PI = 3.141592654;
  const double cmom = std::sin(PI * S.ELLEN) / (PI * S.ELLEN);
  for (int i = 0; i < 3; ++i) {
    E9[3 + i] = 0.0;
    E9[6 + i] = E9[i] * cmom;
  }
}

void ROM2(double A, double B, cplx SUM[9], double EFLOOR) {
  const int NM = 65536;
  const double RX = 1e-4;
  const double S = B - A;
  for (int i = 0; i < 9; ++i) SUM[i] = 0.0;
  if (S < 0.0) {
    WRITE(REPORT, FMT("(30H ERROR - B LESS THAN A IN ROM2)"));
    stop_run(STATUS_FAILED);
  }
  // An empty interval integrates to zero (segments have positive length).
  if (S == 0.0) return;
  const double ep = S / (double(NM) * double(10000.0f));
  const double zend = B - ep;
  cplx f1[9], f2[9], f3[9], f4[9], f5[9], c1[9], s3[9], r5[9];
  int n = 1, m = 0;
  double z = A;
  GRDFLD(z, f1);
  // Relative change of the norm of the constant-current components.
  auto norm3 = [](const cplx v[9]) {
    return std::sqrt(std::norm(v[0]) + std::norm(v[1]) + std::norm(v[2]));
  };
  auto converged = [&](const cplx a[9], const cplx b[9]) {
    double tr, ti;
    RELDIF(norm3(a), norm3(b), tr, 0.0, 0.0, ti, EFLOOR);
    return tr <= RX;
  };
  for (;;) {
    double dz = S / n;
    if (z + dz > B) {
      dz = B - z;
      if (dz <= ep) return;
    }
    double h = dz * 0.5;
    GRDFLD(z + h, f3);
    GRDFLD(z + dz, f5);
    for (;;) {
      for (int i = 0; i < 9; ++i) {
        const cplx c0 = (f1[i] + f5[i]) * h;
        c1[i] = (c0 + dz * f3[i]) * 0.5;
        s3[i] = (4.0 * c1[i] - c0) / 3.0;
      }
      if (converged(c1, s3)) {
        for (int i = 0; i < 9; ++i) SUM[i] += s3[i];
        m += 2;
        break;
      }
      GRDFLD(z + dz * 0.25, f2);
      GRDFLD(z + dz * 0.75, f4);
      cplx s5[9];
      for (int i = 0; i < 9; ++i) {
        const cplx c2 = ((f2[i] + f4[i]) * h + c1[i]) * 0.5;
        s5[i] = (4.0 * c2 - c1[i]) / 3.0;
        r5[i] = (16.0 * s5[i] - s3[i]) / 15.0;
      }
      if (converged(s5, r5)) {
        for (int i = 0; i < 9; ++i) SUM[i] += r5[i];
        m += 1;
        break;
      }
      m = 0;
      if (n < NM) {
        n *= 2;
        dz *= 0.5;
        h = dz * 0.5;
        for (int i = 0; i < 9; ++i) {
          f5[i] = f3[i];
          f3[i] = f2[i];
        }
        continue;
      }
      if (rom2_step_warning.write_this_one())
        WRITE(REPORT, FMT("(33H ROM2 -- STEP SIZE LIMITED AT Z =,1P,E12.5)"), z);
      for (int i = 0; i < 9; ++i) SUM[i] += r5[i];
      m += 1;
      break;
    }
    z += dz;
    if (z > zend) return;
    for (int i = 0; i < 9; ++i) f1[i] = f5[i];
    if (m >= 4 && n > 1) {
      n /= 2;
      m = 1;
    }
  }
}
