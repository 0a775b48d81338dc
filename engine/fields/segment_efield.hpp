// Electric field of one source segment (SRCELM) at one observation point,
// for its constant, sine and cosine current terms, including the ground
// image.  Results in SRCELM.ELFLD(1..9).
#pragma once

void SEGFLD(double OBSX, double OBSY, double OBSZ, double OBSRAD, int ISELF);

// Load segment I (centre, length, radius, direction cosines) into the
// kernel call record SRCELM as the source of the next field call.
void load_segment_source(int I);

// Load patch P (stored at NDIM + 1 - P) into SRCELM as the source of the
// next patch-field call: area in ELLEN, centre, t1 in (ELCX, ELCY, ELCZ)
// and t2 in (ELRAD, ELT2Y, ELT2Z).
void load_patch_source(int P);
