// Right-hand side of the moment equations for the excitation of the last
// EX card: voltage sources, an incident plane wave, or an elementary
// current source.
#pragma once
#include "shared/complex.hpp"

// EXTYPE 0, 5 or below 0: voltage sources of both source lists;
// 1 linear, 2 right-hand, 3 left-hand elliptic plane wave (EXARG1..3 theta,
// phi, eta in radians, EXARG6 the axial ratio); 4 (and above 5) current
// element at (EXARG1..3) wavelengths, elevation EXARG4, azimuth EXARG5,
// moment EXARG6 / WAVLEN^2.  Fills RHS(1..NSEG + 2 NPAT) (one-based).
void EXCVEC(double EXARG1, double EXARG2, double EXARG3, double EXARG4, double EXARG5,
            double EXARG6, int EXTYPE, cplx* RHS);
