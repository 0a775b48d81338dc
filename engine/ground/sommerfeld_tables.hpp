// Interpolation tables of the Sommerfeld ground integrals (GRIDTAB) for one
// frequency and ground.
#pragma once

// Fill GRIDEPS, SOMPAR and the three grids of GRIDTAB for the ground of
// relative dielectric constant EPR and conductivity SIG (S/m) at FMHZ MHz;
// a negative SIG is the imaginary part of the relative permittivity itself
// and FMHZ is not used.  Empties the interpolation cache of GRIDINT.
void GRTAB(const double& FMHZ, const double& EPR, const double& SIG);
