// Fill of the interaction matrix for one frequency, in the transposed layout
// (one array column per equation row of the first symmetric section, leading
// dimension NLDM = NEQ), loads on the diagonal, symmetric modes combined.
#pragma once
#include "shared/complex.hpp"

void FILLZ(int NLDM, cplx* CMAT, double APXRNG, int EKMODE);

// Combine the NSECT section slices of NEQSEC elements of one array column
// into symmetric modes: slice k becomes sum over m of SYMROT(k, m)*slice m
// (row and column 1 of SYMROT taken as ones).
void combine_modes(cplx* col, int NEQSEC, int NSECT);
