// Magnetic field of one source segment (SRCELM) at one observation point,
// for its constant, sine and cosine current terms, including the ground
// image.  Results in SRCELM.ELFLD(1..9).
#pragma once
#include "shared/complex.hpp"

void SEGHFLD(double OBSX, double OBSY, double OBSZ, double OBSRAD);

// Azimuthal magnetic field of the constant, sine and cosine currents of a
// segment at radial distance rho and signed axial coordinate zp.
void SEGHCYL(double seglen, double rho, double zp, cplx& hk, cplx& hs, cplx& hc);

// Adaptive Romberg integral of HKRINT from l1 to l2; b = k rho, zk = k z.
void HCONINT(double l1, double l2, double b, double zk, double& sumr, double& sumi);

// Integrand of HCONINT at scaled source position t (reads ZINTP).
void HKRINT(double t, double& re, double& im);
