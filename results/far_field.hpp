// Far-zone electric field of the solved currents of the whole structure,
// with the spherical-wave factor exp(-jkr)/r removed.
#pragma once
#include "shared/complex.hpp"

// Field components along the theta and phi unit vectors of the direction
// (DIRTH, DIRPH), radians.  Times WAVLEN they are the field times the
// distance in metres.  Over a ground the images are weighted by reflection
// coefficients, with the radial-screen and cliff rules of RPMODE 2 to 6.
void FARFLD(double DIRTH, double DIRPH, cplx& ETHETA, cplx& EPHI);

// Transverse far field of all patches for the direction (DIRX, DIRY, DIRZ),
// from their Cartesian currents PATCUR (three per patch: PATCUR[0..2] are
// x, y, z of patch 1).
void FARSURF(double DIRX, double DIRY, double DIRZ, const cplx* PATCUR, cplx& FSX, cplx& FSY,
             cplx& FSZ);

