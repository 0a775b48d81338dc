// Radiation-pattern section of the report: far field, polarisation and
// gains over a theta/phi grid, average power gain, normalised-gain table
// and the pattern records of the plot file.
#pragma once

// One pattern of the request in FLDPAR/GNDPAR (RP card or the standard
// pattern of an XQ card) from the solved currents.
void FARPAT();

// Polarisation ellipse of the far field with squared moduli et2, ep2 and
// phases (degrees) pht, php of E(theta) and E(phi).
struct Polarisation {
  double emaj2 = 0;   // squared major-axis field
  double emin2 = 0;   // squared minor-axis field
  double axrat = 0;   // axial ratio, minor/major
  double tilt = 0;    // tilt of the major axis from theta, degrees
  int sense = 4;      // 1 linear, 2 right, 3 left, 4 none (zero field)
};
Polarisation polarisation_ellipse(double et2, double ep2, double pht, double php);
