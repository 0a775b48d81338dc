// Fill of the blocks B, C and D of the unknowns added to a stored
// Green's-function structure, for one frequency.
#pragma once
#include "shared/complex.hpp"

// MATB: B (stored equations x added unknowns, normal layout, leading
// dimension NLDB); MATC: C transposed (one array column of NEQ stored
// unknowns per added equation, NLDC = NEQ); MATD: D transposed (NLDD =
// NEQ2).  APXRNG and EKMODE go to the kernels as in the primary fill.
void FILLNG(cplx* MATB, cplx* MATC, cplx* MATD, int NLDB, int NLDC, int NLDD, double APXRNG,
            int EKMODE);

// The counts of the combined system of the current structure, fixed for
// one fill: J0 and J1 are the added unknowns before the segment joins and
// before the patch joins.
struct AddedSizes {
  int NSEGF, NSEG, NPATF, NPAT, NEQ, NEQ2, J0, J1, NNGFJS, NNGFJP;
};
AddedSizes added_sizes();

// The pieces of the basis function in SEGBAS renumbered to added unknowns:
// a piece on new segment c is unknown c - NSEGF, one on a joined stored
// segment c its join unknown J0 + JNCIDX(c).  With `keep_joined_only`,
// pieces on the other stored segments are dropped (they belong to the
// stored matrix).
void renumber_added(const AddedSizes& z, bool keep_joined_only);

// The pieces renumbered to the columns of the combined system: new
// segments and joined stored segments go past NEQ (into D under the split
// mode), other stored segments keep their number (a column of C).
void renumber_global(const AddedSizes& z);
