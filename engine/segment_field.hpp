// Electric field of one source segment (SRCELM) at one observation point,
// for its constant, sine and cosine current terms, including the ground
// image.  Results in SRCELM.ELFLD(1..9).
#pragma once

void SEGFLD(double OBSX, double OBSY, double OBSZ, double OBSRAD, int ISELF);
