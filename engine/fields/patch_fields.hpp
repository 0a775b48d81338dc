// Fields of the two surface currents of a patch (SRCELM holds the patch),
// and the field of a wire-to-patch junction.
#pragma once
#include "shared/arr1.hpp"
#include "shared/complex.hpp"

// Electric field, one image pass (SRCELM.ELIMG); results ELFLD(1..6).
void DIPFLD(double OBSX, double OBSY, double OBSZ);

// Magnetic field, direct and image together; results ELFLD(1..6).
void PATHFLD(double OBSX, double OBSY, double OBSZ);

// Field along the direction (cx, cy, cz) of the currents of a patch split
// into four quarters; SRCELM holds the first quarter.  E(1..4) t1 shares of
// the quarters, E(5..8) t2 shares, E(9) the radial junction current.
void JNCEFLD(double OBSX, double OBSY, double OBSZ, double cx, double cy, double cz,
             FArr1<cplx, 9>& E);
