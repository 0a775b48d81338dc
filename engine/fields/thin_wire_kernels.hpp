// Electric field near one straight segment for the three current terms
// sin(k s), cos(k s) and 1 (s from the segment centre, k = 2 pi per
// wavelength): axial (Ez) and radial (Erho) components.  Lengths in
// wavelengths.
#pragma once
#include <cmath>

#include "shared/complex.hpp"

// The kernels take the phase k r of every distance r in wavelengths: beyond
// 1e12 wavelengths a double resolves k r only to about a milliradian, and far
// beyond it the squared distances overflow.  True for a coordinate, length
// or radius (in wavelengths) outside that range, or not a number.
inline bool beyond_phase_range(double wavelengths) {
  return !(std::fabs(wavelengths) < 1e12);
}

// True for a length or radius in wavelengths so small that its square
// underflows (below 1e-150), where the kernels would divide 0 by 0.
inline bool below_square_range(double wavelengths) {
  return !(std::fabs(wavelengths) > 1e-150);
}

// Thin-wire kernel: current on the segment axis, field at radial distance ra.
// Outputs: Ez-sin, Erho-sin, Ez-cos, Erho-cos, Ez-const, Erho-const.
void KERTHN(double seglen, double za, double ra, double k, int iself,
            cplx& ezs, cplx& ers, cplx& ezc, cplx& erc, cplx& ezk, cplx& erk);

// Extended thin-wire kernel: current on a tube of radius b0; an end code of
// 2 takes the thin-wire end term at that end.
void KEREXT(double b0, double seglen, double za, double ra, double k, int iself,
            int iend1, int iend2,
            cplx& ezs, cplx& ers, cplx& ezc, cplx& erc, cplx& ezk, cplx& erk);

// Point kernel: g = exp(-jkR)/R, h = -(1 + jkR) exp(-jkR)/R^3.
void PTGREEN(double z, double rho, double k, cplx& g, cplx& h);

// End term of the extended kernel for a tube of radius a (a2 = a^2).
void EXTKERN(double z, double rho, double a, double a2, double k, int inside,
             cplx& w1, cplx& w1d, cplx& w2, cplx& w2d, cplx& w3, cplx& wzd);

// Adaptive Romberg integral of EKRINT from l1 to l2 (scaled coordinates).
void SEGEINT(double l1, double l2, double b, int iself, double& sumr, double& sumi);

// Integrand of SEGEINT at scaled axial position t (reads KPARM).
void EKRINT(double t, double& cospart, double& sinpart);

// Adaptive Romberg integration of f(t) = (re, im) from z to ze, the scheme
// shared by SEGEINT and HCONINT (step-limit warning to the report).
void adaptive_romberg(double z, double ze, void (*f)(double, double&, double&),
                      double& sumr, double& sumi);
