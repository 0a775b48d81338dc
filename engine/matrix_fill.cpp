#include "engine/matrix_fill.hpp"

#include <algorithm>

#include "engine/basis_functions.hpp"
#include "engine/block_io.hpp"
#include "engine/matrix_elements.hpp"
#include "engine/symmetric_solve.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"

// Moment-method matrix of the structure: for every equation row of the
// first symmetric section (tangential E at each segment centre, tangential
// H at each patch centre) the coefficient of every unknown current, one
// array column per equation.  Segment loads enter as -Z_L times the basis
// current at the loaded segment's centre.
void FILLZ(int NLDM, cplx* CMAT, double APXRNG, int EKMODE) {
  const MATSTO_t& M = MATSTO;
  const int NSEG = STRCNT.NSEG, NPAT = STRCNT.NPAT;
  const int NSEGC = STRCNT.NSEGC, NPATC = STRCNT.NPATC;
  const int NEQSEC = NSEGC + 2 * NPATC;
  if (NEQSEC <= 0) return;  // no structure
  const int NSECT = (NSEG + 2 * NPAT) / NEQSEC;
  // Out of core (MCASE 3 to 5) every block goes to unit 11 as one record of
  // the full block length as soon as it is filled.
  const bool on_file = M.MCASE > 2;
  if (on_file) scratch_rewind(11);
  SRCELM.ELAPX = APXRNG;
  SRCELM.ELEK = EKMODE;

  auto column = [&](int c) { return CMAT + static_cast<long>(NLDM) * (c - 1); };

  for (int b = 1; b <= M.NFBLK; ++b) {
    const int ncol = b == M.NFBLK ? M.NFLAST : M.NFCOL;
    // A short last block on file is cleared to its full length, so that its
    // spare columns carry nothing from the block before.
    std::fill(CMAT, CMAT + static_cast<long>(NLDM) * (on_file ? M.NFCOL : ncol), cplx(0.0, 0.0));

    const int r1 = (b - 1) * M.NFCOL + 1;
    const int r2 = r1 + ncol - 1;
    const int rw2 = std::min(r2, NSEGC);
    const int p1 = std::max(r1 - NSEGC, 1);
    const int p2 = r2 - NSEGC;
    const int pc = r1 <= NSEGC ? NSEGC - r1 + 2 : 1;

    for (int j = 1; j <= NSEG; ++j) {
      TRIO(j);
      // Per-section unknown numbering: each section's segments, then its
      // patch unknowns.
      for (int k = 1; k <= SEGBAS.NBAS; ++k) {
        const int s = SEGBAS.BASJ(k);
        SEGBAS.BASJ(k) = s + ((s - 1) / NSEGC) * 2 * NPATC;
      }
      if (r1 <= rw2) ZWIRWI(j, r1, rw2, CMAT, NLDM, CMAT, NLDM, 1);
      if (p1 <= p2) ZPATWI(j, p1, p2, column(pc), NLDM, CMAT, NLDM, 1);
      if (LOADZ.NLOADC != 0 && j <= NSEGC) {
        const int c = j - (b - 1) * M.NFCOL;
        if (c >= 1 && c <= ncol)
          for (int k = 1; k <= SEGBAS.NBAS; ++k)
            column(c)[SEGBAS.BASJ(k) - 1] -=
                (SEGBAS.BASA(k) + SEGBAS.BASC(k)) * LOADZ.LOADIMP(j);
      }
    }

    if (NPAT > 0)
      for (int s = 1; s <= NSECT; ++s) {
        const int pf = (s - 1) * NPATC + 1, pl = s * NPATC;
        const long u0 = static_cast<long>(s - 1) * NEQSEC + NSEGC + 1;
        if (r1 <= rw2) ZWIRPA(pf, pl, r1, rw2, CMAT + (u0 - 1), CMAT, 0, NLDM, 1);
        if (p1 <= p2) ZPATPA(pf, pl, p1, p2, column(pc) + (u0 - 1), NLDM, 1);
      }

    if (NSECT > 1)
      for (int c = 1; c <= ncol; ++c) combine_modes(column(c), NEQSEC, NSECT);

    if (on_file) BLKPUT(CMAT, 11, 1, 2L * M.NFCOL * NLDM);
  }
  if (on_file) scratch_rewind(11);
}
