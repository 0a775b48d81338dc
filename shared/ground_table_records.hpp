// Records of the Sommerfeld ground: the interpolation tables of the ground
// integrals with the grid geometry and the permittivity they were computed
// for (GRIDTAB), the constants of the integrals (SOMPAR) and the current
// straight piece of the integration contour (SOMPTH).  One instance each.
#pragma once
#include "shared/complex.hpp"

// Three polar (R, THETA) grids, R the distance from the image of the source
// point in wavelengths, THETA the elevation of that image ray in radians.
// Table entry [q][j][i] (0-based here, quantity q = ERV, EZV, ERH, EPH,
// THETA index j, R index i) is reached through the 1-based accessors.
struct GRIDTAB_t {
  cplx GRID1[4][10][11] = {};
  cplx GRID2[4][5][17] = {};
  cplx GRID3[4][8][9] = {};
  cplx GRIDEPS{};  // complex relative permittivity of the tables
  // Grid geometry: R steps and starts in wavelengths, THETA steps and
  // starts in radians (nearest single-precision numbers), point counts.
  double GRIDDX[3] = {double(0.02f), double(0.05f), double(0.1f)};
  double GRIDDY[3] = {double(0.17453292f), double(0.087266462f), double(0.17453292f)};
  double GRIDX0[3] = {0.0, double(0.2f), double(0.2f)};
  double GRIDY0[3] = {0.0, 0.0, double(0.34906585f)};
  int GRIDNX[3] = {11, 17, 9};
  int GRIDNY[3] = {10, 5, 8};

  // Entry (i, j, q) of grid g, all 1-based.
  cplx& at(int g, int i, int j, int q) {
    return g == 1 ? GRID1[q - 1][j - 1][i - 1]
         : g == 2 ? GRID2[q - 1][j - 1][i - 1]
                  : GRID3[q - 1][j - 1][i - 1];
  }
  const cplx& at(int g, int i, int j, int q) const {
    return const_cast<GRIDTAB_t*>(this)->at(g, i, j, q);
  }
};
extern GRIDTAB_t GRIDTAB;

// Constants of the Sommerfeld integrals.  K0 is the free-space and KG the
// ground wave number per wavelength, computed with the conjugate
// permittivity (the integrals run in the opposite time convention).
struct SOMPAR_t {
  cplx SPFRAC{};  // K0^2 / (K0^2 + KG^2)
  cplx SPSER1{};  // (KG^2 - K0^2)/2
  cplx SPSER2{};  // (KG^4 - K0^4)/8
  cplx SPSER3{};  // (KG^6 - K0^6)/16
  cplx SPKGND{};  // KG
  cplx SPKGSQ{};  // KG^2
  double SPKFRE = 0;  // K0
  double SPKFSQ = 0;  // K0^2
  double SPKGAB = 0;  // 100 |KG|
  double SPKGA2 = 0;  // 100 |KG|^2
  double SPKGRE = 0;  // Re KG
  double SPHSUM = 0;  // height sum of the current grid point
  double SPHDIS = 0;  // horizontal distance of the current grid point
  int SPFORM = 0;     // integrand form: 0 Bessel, 1 Hankel
};
extern SOMPAR_t SOMPAR;

// Current straight piece of the contour: lambda = CTRBEG at t = 0,
// CTREND at t = 1.
struct SOMPTH_t {
  cplx CTRBEG{};
  cplx CTREND{};
};
extern SOMPTH_t SOMPTH;
