// Network solution: the driving-point admittance asymmetry check, two-port
// networks and transmission lines between segments, the network-connection
// section and the antenna input parameters.
#pragma once
#include "shared/complex.hpp"

// Turn the excitation vector RHS (one-based) into the current solution
// with the factored interaction matrix (areas A..D, pivots IPVT), the
// networks and lines of NETWRK; sets ZINPUT, PWRIN, PWRNET and CURCOF.
void NETSOLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, cplx* RHS);
