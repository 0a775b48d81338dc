#include "engine/matrix/matrix_fill.hpp"

#include <algorithm>
#include <vector>

#include "engine/fields/basis_functions.hpp"
#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/thread_pool.hpp"

namespace {

// The basis function of every source segment, its entries numbered by
// matrix column: entries first .. first+count-1 of the lists.
struct BasisTable {
  std::vector<int> first, count, col;
  std::vector<double> a, b, c;

  void add_current() {
    first.push_back(static_cast<int>(col.size()));
    count.push_back(SEGBAS.NBAS);
    for (int k = 1; k <= SEGBAS.NBAS; ++k) {
      col.push_back(SEGBAS.BASJ(k));
      a.push_back(SEGBAS.BASA(k));
      b.push_back(SEGBAS.BASB(k));
      c.push_back(SEGBAS.BASC(k));
    }
  }
  // Make source j's basis function the current one (SEGBAS).
  void load(int j) const {
    const int f = first[j - 1], n = count[j - 1];
    SEGBAS.NBAS = n;
    for (int k = 1; k <= n; ++k) {
      SEGBAS.BASJ(k) = col[f + k - 1];
      SEGBAS.BASA(k) = a[f + k - 1];
      SEGBAS.BASB(k) = b[f + k - 1];
      SEGBAS.BASC(k) = c[f + k - 1];
    }
  }
};

// Place of a unit's report records in the order of the loop over sources
// (source j on equation row r), then of the loop over the patch sections
// (section s, its segment rows before its patch rows).
long long source_key(int j, int r) { return (1LL << 60) | (static_cast<long long>(j) << 24) | r; }
long long section_key(int s, int patch_rows, int r) {
  return (2LL << 60) | (static_cast<long long>(s) << 30) | (static_cast<long long>(patch_rows) << 28) |
         r;
}

}  // namespace

// Moment-method matrix of the structure: for every equation row of the
// first symmetric section (tangential E at each segment centre, tangential
// H at each patch centre) the coefficient of every unknown current, one
// array column per equation.  Segment loads enter as -Z_L times the basis
// current at the loaded segment's centre.
//
// The equation rows are filled one by one (a pair of patch rows, which
// share their magnetic field, together), each by every source in turn:
// each element receives the same additions in the same order as in a loop
// with the sources outside, and the rows are shared among the threads.
// The rows of the wire-patch junctions keep a quarter count from row to
// row when a junction's quarters are not all in one section's patch
// range; those sections are then filled after the rows, in row order.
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

  // Basis functions with per-section unknown numbering: each section's
  // segments, then its patch unknowns.
  BasisTable basis;
  for (int j = 1; j <= NSEG; ++j) {
    TRIO(j);
    for (int k = 1; k <= SEGBAS.NBAS; ++k) {
      const int s = SEGBAS.BASJ(k);
      SEGBAS.BASJ(k) = s + ((s - 1) / NSEGC) * 2 * NPATC;
    }
    basis.add_current();
  }
  const KernelRecords start = KernelRecords::save();
  KernelRecords last = start;

  for (int b = 1; b <= M.NFBLK; ++b) {
    const int ncol = b == M.NFBLK ? M.NFLAST : M.NFCOL;
    const int r1 = (b - 1) * M.NFCOL + 1;
    const int r2 = r1 + ncol - 1;
    const int rw2 = std::min(r2, NSEGC);
    const int p1 = std::max(r1 - NSEGC, 1);
    const int p2 = r2 - NSEGC;
    // A short last block on file is cleared to its full length, so that its
    // spare columns carry nothing from the block before.
    if (on_file && ncol < M.NFCOL)
      std::fill(column(ncol + 1), column(M.NFCOL + 1), cplx(0.0, 0.0));

    bool serial_sections = false;
    if (NPAT > 0 && r1 <= rw2)
      for (int s = 1; s <= NSECT; ++s)
        serial_sections |= quarters_cross_rows((s - 1) * NPATC + 1, s * NPATC, r1, rw2);

    // Units: the segment rows one by one, then the patch rows in pairs
    // (2q-1, 2q), each as [first, last] in equation numbering.
    std::vector<std::pair<int, int>> units;
    for (int I = r1; I <= rw2; ++I) units.push_back({I, I});
    for (int p = p1; p <= p2; p = (p % 2 == 1 ? p + 2 : p + 1))
      units.push_back({NSEGC + p, NSEGC + std::min(p % 2 == 1 ? p + 1 : p, p2)});

    const int nunits = static_cast<int>(units.size());
    parallel_for(nunits, [&](int u) {
      start.restore();
      const int e1 = units[u].first, e2 = units[u].second;
      const int c1 = e1 - r1 + 1;
      std::fill(column(c1), column(c1) + static_cast<long>(NLDM) * (e2 - e1 + 1),
                cplx(0.0, 0.0));
      const bool wire_row = e1 <= NSEGC;
      const int q1 = e1 - NSEGC, q2 = e2 - NSEGC;  // patch rows

      for (int j = 1; j <= NSEG; ++j) {
        set_output_key(source_key(j, e1));
        basis.load(j);
        if (wire_row) {
          ZWIRWI(j, e1, e1, column(c1), NLDM, column(c1), NLDM, 1);
          if (LOADZ.NLOADC != 0 && j == e1)
            for (int k = 1; k <= SEGBAS.NBAS; ++k)
              column(c1)[SEGBAS.BASJ(k) - 1] -= (SEGBAS.BASA(k) + SEGBAS.BASC(k)) * LOADZ.LOADIMP(j);
        } else {
          ZPATWI(j, q1, q2, column(c1), NLDM, column(c1), NLDM, 1);
        }
      }

      if (NPAT > 0 && !serial_sections)
        for (int s = 1; s <= NSECT; ++s) {
          const int pf = (s - 1) * NPATC + 1, pl = s * NPATC;
          const long u0 = static_cast<long>(s - 1) * NEQSEC + NSEGC + 1;
          set_output_key(section_key(s, wire_row ? 0 : 1, e1));
          if (wire_row)
            ZWIRPA(pf, pl, e1, e1, column(c1) + (u0 - 1), column(c1), 0, NLDM, 1);
          else
            ZPATPA(pf, pl, q1, q2, column(c1) + (u0 - 1), NLDM, 1);
        }

      if (NSECT > 1 && !serial_sections)
        for (int c = c1; c <= c1 + e2 - e1; ++c) combine_modes(column(c), NEQSEC, NSECT);
      if (b == M.NFBLK && u == nunits - 1) last = KernelRecords::save();
    });
    last.restore();

    if (serial_sections) {
      const int pc = r1 <= NSEGC ? NSEGC - r1 + 2 : 1;
      for (int s = 1; s <= NSECT; ++s) {
        const int pf = (s - 1) * NPATC + 1, pl = s * NPATC;
        const long u0 = static_cast<long>(s - 1) * NEQSEC + NSEGC + 1;
        if (r1 <= rw2) ZWIRPA(pf, pl, r1, rw2, CMAT + (u0 - 1), CMAT, 0, NLDM, 1);
        if (p1 <= p2) ZPATPA(pf, pl, p1, p2, column(pc) + (u0 - 1), NLDM, 1);
      }
      if (NSECT > 1)
        parallel_for(ncol, [&](int c) { combine_modes(column(c + 1), NEQSEC, NSECT); });
    }

    if (on_file) BLKPUT(CMAT, 11, 1, 2L * M.NFCOL * NLDM);
  }
  if (on_file) scratch_rewind(11);
}
