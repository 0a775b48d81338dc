// Plane of incidence and relative ground impedance for the image fields of
// a finite ground treated by reflection coefficients.
#pragma once
#include "shared/complex.hpp"

// Horizontal unit vector p normal to the plane of incidence, cosine c of
// the angle of incidence from the vertical, and w = sqrt(1 - Zr^2 (1 - c^2))
// (principal root) for the separation (dx, dy, dz) of length R.  Directly
// above the image (horizontal distance at most 1e-6) the incidence is
// normal: p = 0, c = 1, w = 1.
struct Incidence {
  double px = 0, py = 0;
  double c = 1;
  cplx w = 1.0;
};
Incidence plane_of_incidence(double dx, double dy, double dz, double R, cplx zr);

// Relative surface impedance at the specular point between a source at
// (sx, sy, sz) and an observation point (ox, oy, oz): the bare ground
// impedance GNDZR, or with a radial-wire screen the parallel combination of
// the ground and the screen impedance Zs = SCNFAC rs ln(rs/SCNRN) within the
// screen radius SCNLEN.
cplx screened_ground_impedance(double ox, double oy, double oz, double sx, double sy,
                               double sz);

// Relative impedance of ground Z in parallel with the radial screen at
// distance r from its centre (r in wavelengths, beyond SCNRN):
// Zs = SCNFAC r ln(r/SCNRN), combined as Z Zs / (376.73 Z + Zs).
cplx screen_over_ground(cplx Z, double r);

// Reflection coefficients of a ground of relative impedance Z for a plane
// wave at cos theta = cth, sin theta = sth from the vertical:
//   W = sqrt(1 - Z^2 sin^2 theta),
//   Rv = -(cos theta - Z W)/(cos theta + Z W),  Rh = (Z cos theta - W)/(Z cos theta + W).
void reflection_coefficients(cplx Z, double cth, double sth, cplx& Rv, cplx& Rh);
