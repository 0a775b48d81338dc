// Loading of a segment source into the kernel call record for the field
// routine tests.
#pragma once
#include <array>

#include "shared/kernel_records.hpp"

// A segment of length len and radius rad centred at c along the unit vector
// d, with both ends free for the extended kernel.
inline void load_segment_source(const std::array<double, 3>& c, const std::array<double, 3>& d,
                                double len, double rad) {
  SRCELM.ELLEN = len;
  SRCELM.ELRAD = rad;
  SRCELM.ELX = c[0];
  SRCELM.ELY = c[1];
  SRCELM.ELZ = c[2];
  SRCELM.ELCX = d[0];
  SRCELM.ELCY = d[1];
  SRCELM.ELCZ = d[2];
  SRCELM.ELEND1 = SRCELM.ELEND2 = 1;
}
