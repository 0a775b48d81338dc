// Current coefficients of a solved vector: the expansion A + B sin(ks) +
// C cos(ks) of every segment's current (record CURCOF), the imposed
// currents of the current-slope sources, the centre currents and the
// Cartesian components of the patch currents.
#pragma once
#include "shared/complex.hpp"

// Convert VEC in place: basis amplitudes in (segments, then two per
// patch), centre currents and three components per patch out.
void CURCOEF(cplx* VEC);

// Amplitude of the current imposed on segment I by a current-slope source
// of voltage V, with the basis of I (formed with end 1 free) in SEGBAS.
cplx slope_source_amplitude(int I, cplx V);

// TBF(I, 0) with end 1 of segment I treated as free for the call.
void slope_source_basis(int I);
