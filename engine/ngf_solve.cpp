#include "engine/ngf_solve.hpp"

#include "engine/lu.hpp"
#include "engine/symmetric_solve.hpp"
#include "shared/basis_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

[[noreturn]] void file_storage_stop() {
  stop_with_message("ERROR - FILE STORAGE FOR NEW MATRIX SECTIONS IS NOT AVAILABLE IN THIS BUILD");
}

// Natural order (all segments, then all patch values) to the order of the
// combined system (stored segments, stored patch values, new segments, new
// patch values), through WKCPX; `back` does the reverse.  Needed only when
// there are both new segments and stored patches.
void combined_order(cplx* b, int NSEGF, int NSEG, int NPATF, bool back) {
  const int nnew = NSEG - NSEGF, npv = 2 * NPATF;
  cplx* w = WKCPX.data();
  for (int i = 0; i < nnew + npv; ++i) w[i] = b[NSEGF + i];
  if (!back) {
    for (int i = 0; i < npv; ++i) b[NSEGF + i] = w[nnew + i];
    for (int i = 0; i < nnew; ++i) b[NSEGF + npv + i] = w[i];
  } else {
    for (int i = 0; i < nnew; ++i) b[NSEGF + i] = w[npv + i];
    for (int i = 0; i < npv; ++i) b[NSEG + i] = w[i];
  }
}

}  // namespace

// Block elimination: with X = A^-1 B, the added unknowns solve
// (D - C X) y = c - C A^-1 b and then x = A^-1 b - X y.
void NGFFAC(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* MATX, int* PIVIDX, int* SOLWK,
            int NSEGC, int NSEGF, int NPATC, int NPATF, int NEQ, int NEQ2) {
  if (NEQ2 == 0) return;
  if (MATSTO.ICASX != 1) file_storage_stop();
  // X = A^-1 B over every column of B at once, in place.
  SYMSLV(MATA, PIVIDX, MATX, NEQ, NEQ2, NSEGC, NSEGF, NPATC, NPATF, 13, 13);
  // D(i, j) -= sum over k of C(i, k) X(k, j); C and D are held with one
  // array column per added equation i.
  for (int i = 1; i <= NEQ2; ++i) {
    const cplx* c = MATC + static_cast<long>(NEQ) * (i - 1);
    cplx* d = MATD + static_cast<long>(NEQ2) * (i - 1);
    for (int j = 1; j <= NEQ2; ++j) {
      const cplx* x = MATB + static_cast<long>(NEQ) * (j - 1);
      cplx s(0, 0);
      for (int k = 0; k < NEQ; ++k) s += c[k] * x[k];
      d[j - 1] -= s;
    }
  }
  LUDEC(NEQ2, MATD, PIVIDX + NEQ, NEQ2);
}

void NGFSLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int* IPVT, int NSEGC,
            int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ, int NEQ2) {
  // Factors read from a Green's-function file keep both halves on unit 13.
  const int unitr = MATSTO.ICASX > 0 ? 13 : 14;
  if (NEQ2 <= 0) {
    SYMSLV(MATA, IPVT, BVEC, NEQ, 1, NSEGC, NSEG, NPATC, NPAT, 13, unitr);
    return;
  }
  if (MATSTO.ICASX != 1) file_storage_stop();
  const bool reorder = NSEGF != NSEG && NPATF != 0;
  if (reorder) combined_order(BVEC, NSEGF, NSEG, NPATF, false);
  // The join equations have no excitation.
  const int njoin = SEGBAS.NNGFJS + 2 * SEGBAS.NNGFJP;
  for (int i = NEQ + NEQ2 - njoin; i < NEQ + NEQ2; ++i) BVEC[i] = cplx(0, 0);

  SYMSLV(MATA, IPVT, BVEC, NEQ, 1, NSEGC, NSEGF, NPATC, NPATF, 13, unitr);
  cplx* const y = BVEC + NEQ;
  for (int j = 1; j <= NEQ2; ++j) {
    const cplx* c = MATC + static_cast<long>(NEQ) * (j - 1);
    cplx s(0, 0);
    for (int i = 0; i < NEQ; ++i) s += c[i] * BVEC[i];
    y[j - 1] -= s;
  }
  LUSOLV(NEQ2, MATD, IPVT + NEQ, y, NEQ2);
  for (int i = 0; i < NEQ; ++i) {
    cplx s(0, 0);
    for (int j = 0; j < NEQ2; ++j) s += MATB[i + static_cast<long>(NEQ) * j] * y[j];
    BVEC[i] -= s;
  }
  if (reorder) combined_order(BVEC, NSEGF, NSEG, NPATF, true);
  // A joined stored segment carries the coefficient of its new basis.
  const int J0 = NEQ2 - njoin;
  for (int k = 1; k <= SEGBAS.NNGFJS; ++k) BVEC[SEGBAS.NGFJSG(k) - 1] = y[J0 + k - 1];
}
