// Near electric and magnetic fields of the solved structure on a grid of
// points (NE and NH cards).
#pragma once
#include "shared/complex.hpp"

// Walk the grid of the request in FLDPAR, print one line per point and
// write the near-field plot records.
void NFGRID();

// Electric field (V/m) at the point (OBSX, OBSY, OBSZ) in wavelengths.
void PTEFLD(double OBSX, double OBSY, double OBSZ, cplx& FLDX, cplx& FLDY, cplx& FLDZ);

// Magnetic field (A/m) at the point (OBSX, OBSY, OBSZ) in wavelengths.
void PTHFLD(double OBSX, double OBSY, double OBSZ, cplx& FLDX, cplx& FLDY, cplx& FLDZ);
