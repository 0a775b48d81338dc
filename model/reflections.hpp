// Copies and moves of the new part of the structure: reflections in the
// coordinate planes and rotated copies about z (GSYMM), rotation and
// translation in place or as copies (STRXFRM).
#pragma once

// PLNX, PLNY, PLNZ: 1 reflect in the plane x = 0, y = 0, z = 0; PLNX = -1
// selects NCOPY sections rotated about the z axis.  TAGINC: tag increment.
void GSYMM(int PLNX, int PLNY, int PLNZ, int TAGINC, int NCOPY);

// Rotate (radians, about x, then y, then z) and translate (metres) the
// segments from the first of tag TAGSTA on and every new patch, in place
// (NCOPY 0) or as NCOPY successive copies with tags increased by TAGINC.
void STRXFRM(double ROTX, double ROTY, double ROTZ, double MOVX, double MOVY, double MOVZ,
             int TAGSTA, int NCOPY, int TAGINC);
