#include "engine/numerics/relative_difference.hpp"

#include <cmath>

// Relative differences |f1 - f2| / max(|Re f2|, |Im f2|, floor) of the real
// and imaginary parts; both 0 when that denominator is below 1e-37.
void RELDIF(double f1r, double f2r, double& outr, double f1i, double f2i,
            double& outi, double floor) {
  double den = std::fabs(f2r);
  if (std::fabs(f2i) > den) den = std::fabs(f2i);
  if (floor > den) den = floor;
  if (den < 1e-37) {
    outr = 0.0;
    outi = 0.0;
    return;
  }
  outr = std::fabs(f1r - f2r) / den;
  outi = std::fabs(f1i - f2i) / den;
}
