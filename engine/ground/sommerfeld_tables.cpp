// Sommerfeld ground tables.  At every point (R, THETA) of three polar grids
// (R the distance to the image of the source point in wavelengths, THETA the
// elevation of the image ray) the four field quantities of GPTVAL are stored
// times -j 4.77147 R exp(+j K0 R), which takes out the phase and the 1/R
// decay of the image ray so that the tables vary slowly between points.
// At R = 0 the quantities follow from closed forms: the quasi-static field
// of an element at the ground, with the image factor (eps - 1)/(eps + 1).
#include "engine/ground/sommerfeld_tables.hpp"

#include <cmath>

#include "engine/ground/segment_ground_correction.hpp"
#include "engine/ground/grid_point_integrals.hpp"
#include "shared/ground_table_records.hpp"

void GRTAB(const double& FMHZ, const double& EPR, const double& SIG) {
  GRIDTAB_t& G = GRIDTAB;
  SOMPAR_t& P = SOMPAR;
  if (SIG >= 0.0) {
    const double wlam = double(299.8f) / FMHZ;
    G.GRIDEPS = cplx(EPR, -SIG * wlam * double(59.96f));
  } else {
    G.GRIDEPS = cplx(EPR, SIG);
  }
  P.SPKFRE = double(6.2831853f);
  P.SPKFSQ = 39.47841980153157;
  P.SPKGSQ = P.SPKFSQ * std::conj(G.GRIDEPS);
  P.SPKGND = std::sqrt(P.SPKGSQ);
  P.SPKGRE = P.SPKGND.real();
  P.SPKGAB = 100.0 * std::abs(P.SPKGND);
  P.SPKGA2 = 100.0 * std::abs(P.SPKGND) * std::abs(P.SPKGND);
  P.SPFRAC = P.SPKFSQ / (P.SPKFSQ + P.SPKGSQ);
  P.SPSER1 = 0.5 * (P.SPKGSQ - P.SPKFSQ);
  P.SPSER2 = 0.125 * (P.SPKGSQ * P.SPKGSQ - P.SPKFSQ * P.SPKFSQ);
  P.SPSER3 = 0.0625 * (P.SPKGSQ * P.SPKGSQ * P.SPKGSQ - P.SPKFSQ * P.SPKFSQ * P.SPKFSQ);

  const double THRESH = double(1e-7f);
  const double RHOMIN = double(1e-8f);
  const double CONF = double(4.77147f);
  for (int g = 1; g <= 3; ++g) {
    const double dr = G.GRIDDX[g - 1], dth = G.GRIDDY[g - 1];
    const int nr = G.GRIDNX[g - 1], nth = G.GRIDNY[g - 1];
    int i0 = 1;
    double r = G.GRIDX0[g - 1];
    if (g == 1) {
      i0 = 2;
      r += dr;
    }
    for (int i = i0; i <= nr; ++i, r += dr) {
      double th = G.GRIDY0[g - 1];
      for (int j = 1; j <= nth; ++j, th += dth) {
        double rho = r * std::cos(th);
        double zz = r * std::sin(th);
        if (rho < THRESH) rho = RHOMIN;
        if (zz < THRESH) zz = 0.0;
        P.SPHDIS = rho;
        P.SPHSUM = zz;
        cplx erv, ezv, erh, eph;
        GPTVAL(erv, ezv, erh, eph);
        const double kr = P.SPKFRE * r;
        const cplx con = -cplx(0.0, CONF) * r / cplx(std::cos(kr), -std::sin(kr));
        G.at(g, i, j, 1) = erv * con;
        G.at(g, i, j, 2) = ezv * con;
        G.at(g, i, j, 3) = erh * con;
        G.at(g, i, j, 4) = eph * con;
      }
    }
  }

  // Row R = 0 of grid 1.
  const cplx eps = G.GRIDEPS;
  const cplx A = -cplx(0.0, double(188.37f)) * (eps - 1.0) / (eps + 1.0);
  const cplx B = A / (eps + 1.0);
  const int nth = G.GRIDNY[0];
  double th = 0.0;
  for (int j = 1; j <= nth; ++j, th += G.GRIDDY[0]) {
    cplx erv, erh, eph;
    const cplx ezv = eps * B;
    if (j < nth) {
      const double c = std::cos(th);
      const double t1 = (1.0 - std::sin(th)) / c;
      const double t2 = t1 / c;
      erv = eps * B * t1;
      erh = B * (t2 - 1.0) + A;
      eph = B * t2 - A;
    } else {
      erv = 0.0;
      erh = A - 0.5 * B;
      eph = -erh;
    }
    G.at(1, 1, j, 1) = erv;
    G.at(1, 1, j, 2) = ezv;
    G.at(1, 1, j, 3) = erh;
    G.at(1, 1, j, 4) = eph;
  }
  empty_gridint_cache();
}
