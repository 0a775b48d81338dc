// Current basis functions: one per segment, reaching onto every segment
// that shares a junction with either end.  Coefficients into SEGBAS.
#pragma once

// Piece A + B sin(ks) + C cos(ks) of basis function I on segment K.
void SBF(int I, int K, double& PA, double& PB, double& PC);

// All pieces of basis function I; CAPSW nonzero applies the end-cap term at
// free ends.
void TBF(int I, int CAPSW);

// Pieces on segment J of every basis function that reaches J.
void TRIO(int J);
