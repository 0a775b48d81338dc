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


// Current-moment integral of segment i for the direction (rx, ry, rz), the
// z component taken as given (negated for an image): Q = a A - j b B + c C
// with Q/(2 pi) the integral of the current times exp(j 2 pi s r.d) over
// the segment, in wavelengths; and the phase g = 2 pi r.centre.
void segment_moment(int i, double rx, double ry, double rz, cplx& Q, double& g);
