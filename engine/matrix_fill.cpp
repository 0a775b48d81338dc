#include "engine/matrix_fill.hpp"

#include "shared/matrix_records.hpp"
#include "shared/records.hpp"

void combine_modes(cplx* col, int NEQSEC, int NSECT) {
  cplx* v = WKCPX.data();
  for (int i = 0; i < NEQSEC; ++i) {
    for (int m = 1; m <= NSECT; ++m) v[m - 1] = col[static_cast<long>(m - 1) * NEQSEC + i];
    cplx s = v[0];
    for (int m = 2; m <= NSECT; ++m) s += v[m - 1];
    col[i] = s;
    for (int k = 2; k <= NSECT; ++k) {
      cplx t = v[0];
      for (int m = 2; m <= NSECT; ++m) t += SYMROT(k, m) * v[m - 1];
      col[static_cast<long>(k - 1) * NEQSEC + i] = t;
    }
  }
}
