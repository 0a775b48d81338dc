// Current-slope voltage source: the field of the imposed current of one
// source subtracted from the right-hand side, and list 3 of EXCIT.
#pragma once
#include "shared/complex.hpp"

// Set up the source of voltage V on segment ISEG: update RHS (one-based
// layout of the excitation vector) and append the source to list 3.
void SLPSRC(int ISEG, cplx V, cplx* RHS);

// Extended-kernel code of end IEND (1 or 2) of source segment J: 0 the end
// continues into one parallel segment of equal radius (or meets the ground
// while the segment is vertical), 1 free end, 2 any other end.
int end_kernel_code(int J, int IEND);
