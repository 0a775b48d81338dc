// x to an integer power as a Fortran x**n computes it: by repeated
// squaring, the reciprocal taken first for a negative n.  std::pow rounds
// differently in the last bit, which can change a printed digit.
#pragma once

inline double ipow(double x, int n) {
  double y = 1.0;
  if (n == 0) return y;
  unsigned u = static_cast<unsigned>(n);
  if (n < 0) {
    u = 0u - u;
    x = 1.0 / x;
  }
  for (;;) {
    if (u & 1u) y *= x;
    u >>= 1;
    if (u == 0) break;
    x *= x;
  }
  return y;
}
