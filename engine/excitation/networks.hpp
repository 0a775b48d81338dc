// Network solution: the driving-point admittance asymmetry check, two-port
// networks and transmission lines between segments, the network-connection
// section and the antenna input parameters.
#pragma once
#include <functional>
#include <vector>

#include "shared/complex.hpp"

// Turn the excitation vector RHS (one-based) into the current solution
// with the factored interaction matrix (areas A..D, pivots IPVT), the
// networks and lines of NETWRK; sets ZINPUT, PWRIN, PWRNET and CURCOF.
void NETSOLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, cplx* RHS);

// Excitations solved ahead of the steps that report them, as the
// incidence angles of a plane wave are: NETSOLV_ahead makes and solves
// them all together, NETSOLV_solved gives each step its solution in turn.
// Each comes out exactly as NETSOLV makes it.
struct SolvedExcitations {
  int count = 0;  // excitations held
  int next = 0;   // the one the next NETSOLV_solved takes
  std::vector<cplx> vectors;        // the columns
  std::vector<cplx> port_voltages;  // the network port voltages of each
  // Room for n excitations (all zero), none taken yet.
  void hold(int n);
  cplx* column(int r);  // r from 0
  // Nothing held, the storage given back.
  void clear();
  // Excitations worth holding at once: at most 128, in about 4 MiB.
  static int batch_size();
};

// Build the network system when NETDON is 0, as NETSOLV does first; then
// have excitation(r, v) put excitation r = 0 .. n-1 into v (NEQ + NEQ2
// values, zero on entry), and solve them all into X.
void NETSOLV_ahead(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, int n,
                   const std::function<void(int, cplx*)>& excitation, SolvedExcitations& X);

// NETSOLV for the next excitation of X, solved ahead: its solution into
// RHS, then the currents, reports, ZINPUT, PWRIN, PWRNET and CURCOF as
// NETSOLV leaves them.
void NETSOLV_solved(SolvedExcitations& X, cplx* RHS);
