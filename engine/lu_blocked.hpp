// The blocked, threaded form of LUDEC for the in-core factorisation.
#pragma once
#include "shared/complex.hpp"

// LUDEC's factors and pivots, bit for bit, from a blocked right-looking
// elimination whose updates are shared among the threads: the same
// arguments, the same layout on entry (one equation per array column) and
// on return, the same "PIVOT(" warnings in the same order.
void factor_blocked(int NORD, cplx* AMAT, int* IPVT, int NLDA);
