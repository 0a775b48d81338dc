// Sommerfeld ground correction of the field of one source segment: the
// tabulated ground integrals interpolated at the image distance and angle
// and integrated along the segment, or for a distant pair the ground-wave
// formulas for the segment as one lumped element.  The call record is
// GWIPAR (written by SEGFLD) with the source segment in SRCELM.
#pragma once
#include "shared/complex.hpp"

// Nine ground-correction values at position T along the source segment from
// its centre: x, y, z for the constant, sin(2 pi T) and cos(2 pi T)
// currents.  GWMODE 1: per unit length from the tables; GWMODE 2: for the
// whole segment from the ground-wave formulas.
void GRDFLD(double T, cplx E9[9]);

// Integrals of GRDFLD's nine values from A to B (adaptive Romberg; the test
// looks at the constant-current components, with absolute floor EFLOOR).
void ROM2(double A, double B, cplx SUM[9], double EFLOOR);

// ERV, EZV, ERH, EPH interpolated in the tables of GRIDTAB at distance R
// (wavelengths) and elevation THETA (radians): a cubic in R through four
// points of each of four THETA rows, fitted once per block of three by
// three grid cells, then a cubic in THETA.
void GRIDINT(double R, double THETA, cplx& ERV, cplx& EZV, cplx& ERH, cplx& EPH);

// Forget the block fitted by GRIDINT: every new content of GRIDTAB (tables
// computed or read from a file) calls this before the tables are used.
void empty_gridint_cache();
