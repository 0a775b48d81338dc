#include "engine/symmetric_solve.hpp"

#include "engine/lu.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

[[noreturn]] void out_of_core_stop() {
  stop_with_message("OUT-OF-CORE MATRIX FACTORISATION IS NOT AVAILABLE IN THIS VERSION");
}

// Natural order (all segments, then all patch values) to per-section order
// (each section's segments followed by its patch values), through WKCPX;
// `back` does the reverse.
void reorder(cplx* b, int NSECT, int NSEGC, int NSEGT, int NPATC, bool back) {
  const long neq = static_cast<long>(NSEGT) + 2L * NPATC * NSECT;
  cplx* w = WKCPX.data();
  for (long i = 0; i < neq; ++i) w[i] = b[i];
  long pos = 0;  // position in per-section order
  for (int k = 1; k <= NSECT; ++k) {
    const long seg0 = static_cast<long>(k - 1) * NSEGC;
    for (int i = 0; i < NSEGC; ++i, ++pos) {
      if (back)
        b[seg0 + i] = w[pos];
      else
        b[pos] = w[seg0 + i];
    }
    const long pat0 = NSEGT + static_cast<long>(k - 1) * 2 * NPATC;
    for (int i = 0; i < 2 * NPATC; ++i, ++pos) {
      if (back)
        b[pat0 + i] = w[pos];
      else
        b[pos] = w[pat0 + i];
    }
  }
}

// Section values to symmetric modes at every position i of a section:
// mode k = (1/NSECT) * sum over m of conj(T(k, m)) v(m), T = SYMROT with
// row and column 1 taken as ones; the inverse of combine_modes.
void to_modes(cplx* b, int n, int NSECT) {
  const double rinv = 1.0 / NSECT;
  cplx v[MAXSECT];
  for (int i = 0; i < n; ++i) {
    for (int m = 1; m <= NSECT; ++m) v[m - 1] = b[static_cast<long>(m - 1) * n + i];
    cplx s = v[0];
    for (int m = 2; m <= NSECT; ++m) s += v[m - 1];
    b[i] = s * rinv;
    for (int k = 2; k <= NSECT; ++k) {
      cplx t = v[0];
      for (int m = 2; m <= NSECT; ++m) t += std::conj(SYMROT(k, m)) * v[m - 1];
      b[static_cast<long>(k - 1) * n + i] = t * rinv;
    }
  }
}

}  // namespace

// Each symmetric mode is an independent system of order NEQSEC: in core
// the factors of mode k replace its diagonal block, rows (k-1)*NEQSEC + 1
// onwards of the first NEQSEC array columns.
void SYMFAC(int NEQSEC, int NEQ, cplx* CMAT, int* PIVIDX, int* SOLWK, int UNIT1, int UNIT2,
            int UNIT3, int UNIT4) {
  if (MATSTO.MCASE > 2) out_of_core_stop();
  if (NEQSEC <= 0) return;
  const int NSECT = NEQ / NEQSEC;
  for (int k = 1; k <= NSECT; ++k) {
    const long i0 = static_cast<long>(k - 1) * NEQSEC;
    LUDEC(NEQSEC, CMAT + i0, PIVIDX + i0, NEQ);
  }
}

void SYMSLV(cplx* AMAT, const int* IPVT, cplx* BVEC, int NEQ, int NRHS, int NSEGC, int NSEGT,
            int NPATC, int NPATT, int UNITF, int UNITR) {
  const int n = NSEGC + 2 * NPATC;
  if (n <= 0) return;
  const int NSECT = NEQ / n;
  const bool mixed = NSEGT != 0 && NPATT != 0;
  auto rhs = [&](int r) { return BVEC + static_cast<long>(r - 1) * NEQ; };

  if (NSECT > 1)
    for (int r = 1; r <= NRHS; ++r) {
      if (mixed) reorder(rhs(r), NSECT, NSEGC, NSEGT, NPATC, false);
      to_modes(rhs(r), n, NSECT);
    }

  if (MATSTO.MCASE > 2) out_of_core_stop();
  for (int k = 1; k <= NSECT; ++k) {
    const long i0 = static_cast<long>(k - 1) * n;
    for (int r = 1; r <= NRHS; ++r) LUSOLV(n, AMAT + i0, IPVT + i0, rhs(r) + i0, NEQ);
  }

  if (NSECT > 1)
    for (int r = 1; r <= NRHS; ++r) {
      combine_modes(rhs(r), n, NSECT);
      if (mixed) reorder(rhs(r), NSECT, NSEGC, NSEGT, NPATC, true);
    }
}

void combine_modes(cplx* col, int NEQSEC, int NSECT) {
  cplx v[MAXSECT];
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
