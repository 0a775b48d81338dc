// Surface patches: one patch or a grid of patches (PATADD), and the division
// of a patch into four quarters where a wire ends on it (PATSPLIT).
#pragma once

// PCNT1 0: one patch of shape PCNT2 (1 arbitrary, 2 rectangle, 3 triangle,
// 4 quadrilateral); PCNT1 > 0: a PCNT1 x PCNT2 grid of parallelograms.
// For the arbitrary patch C1 is the centre, C2X/C2Y the elevation/azimuth of
// the normal (radians) and C2Z the area; otherwise C1..C4 are the corners.
void PATADD(int PCNT1, int PCNT2, double C1X, double C1Y, double C1Z, double C2X,
            double C2Y, double C2Z, double C3X, double C3Y, double C3Z, double C4X,
            double C4Y, double C4Z);

// Quarter patch PNUM: PMODE 0 in place (later patches move up by 3), PMODE 1
// a stored patch copied into four new patches.  The twelve reals are not used.
void PATSPLIT(int PNUM, int PMODE, double C1X, double C1Y, double C1Z, double C2X,
              double C2Y, double C2Z, double C3X, double C3Y, double C3Z, double C4X,
              double C4Y, double C4Z);
