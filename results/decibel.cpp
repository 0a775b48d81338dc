// Decibels of power and amplitude ratios.
#include "results/decibel.hpp"

#include <cmath>

// 20 log10(VAL) for an amplitude ratio (DBMODE 1), 10 log10(VAL) for a power
// ratio (any other DBMODE); below 1e-20 the floor -999.99 (single precision).
double DECIBL(int DBMODE, double VAL) {
  const double f = DBMODE == 1 ? 20.0 : 10.0;
  if (VAL < 1e-20) return double(-999.99f);
  return f * std::log10(VAL);
}

double DBPOW(double VAL) { return DECIBL(0, VAL); }

double DBAMP(double VAL) { return DECIBL(1, VAL); }
