// Convergence test of the adaptive integrators (the thin-wire kernels and
// the Sommerfeld ground integrals): how far two successive estimates of a
// complex integral differ, relative to the better one.
#pragma once

// Relative differences of two complex estimates; f2 is the better one.
void RELDIF(double f1r, double f2r, double& outr, double f1i, double f2i,
            double& outi, double floor);
