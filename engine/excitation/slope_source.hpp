// Current-slope voltage source: the field of the imposed current of one
// source subtracted from the right-hand side, and list 3 of EXCIT.
#pragma once
#include "shared/complex.hpp"

// Set up the source of voltage V on segment ISEG: update RHS (one-based
// layout of the excitation vector) and append the source to list 3.
void SLPSRC(int ISEG, cplx V, cplx* RHS);
