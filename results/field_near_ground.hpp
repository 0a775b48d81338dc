// Field radiated by the solved currents to points near a finite ground:
// the ground wave of every segment as a current element, or the space wave
// alone where the ground wave does not apply.
#pragma once
#include "shared/complex.hpp"

// Field at the point of horizontal distance OBSRHO from the z axis,
// azimuth OBSPHI (radians) and height OBSHGT (wavelengths), along the
// theta, phi and radial unit vectors of the point, volts per metre.
// ZRGND is the relative ground impedance, GNDFLG 1 free space, 2 ground.
// Over free space, a ground of |ZRGND| > 0.5 or beyond 1e5 wavelengths the
// result is the far field times exp(-jkR)/R with ERAD = 0.  A point at the
// origin, or on a segment centre or its image, stops the run.
void RADGND(double OBSRHO, double OBSPHI, double OBSHGT, cplx& ETHETA, cplx& EPHI, cplx& ERAD,
            cplx ZRGND, int GNDFLG);
