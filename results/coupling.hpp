// Coupling between the segments of a CP card: admittances collected over
// one solution per CP segment, then the isolation table.
#pragma once
#include "shared/arr1.hpp"
#include "shared/complex.hpp"

// One coupling pass after a solution (CURVEC: segment currents in amperes
// per wavelength; WAVLEN in metres).  Prints the table after the last pass.
void ISOCPL(const Arr1<cplx>& CURVEC, double WAVLEN);

// Maximum available coupling of a two-port with admittances y11, y22 and
// transfer admittance y12, with the load and input impedances that reach
// it.  ok is false when the coupling factor c lies outside [0, 1].
struct CouplingResult {
  bool ok = false;
  double c = 0;     // coupling factor |y12^2| / (2 Re y11 Re y22 - Re y12^2)
  double gmax = 0;  // maximum coupling, power ratio
  cplx zload{};     // load impedance on the second port
  cplx zin{};       // input impedance at the first port
};
CouplingResult max_coupling(cplx y11, cplx y22, cplx y12);
