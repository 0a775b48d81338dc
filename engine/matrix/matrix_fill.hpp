// Fill of the interaction matrix for one frequency, in the transposed layout
// (one array column per equation row of the first symmetric section, leading
// dimension NLDM = NEQ), loads on the diagonal, symmetric modes combined.
#pragma once
#include "shared/complex.hpp"

void FILLZ(int NLDM, cplx* CMAT, double APXRNG, int EKMODE);

