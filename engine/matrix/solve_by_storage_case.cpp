#include "engine/matrix/solve_by_storage_case.hpp"

#include <algorithm>

#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/out_of_core_lu.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "shared/record_file.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"
#include "shared/verify.hpp"

namespace {

// Call-site codes printed when a unit ends before the plan's records do.
constexpr int FILL_BLOCK_READ = 602;
constexpr int MODE_ROW_READ = 603;
constexpr int MODE_FACTOR_READ = 604;

// Out-of-core cases: the fill blocks on UNIT1 become, per mode k, NEQSEC
// records on UNIT2, each the mode-k slice of one equation row.  A single
// fill block is read once and stays in core for the later modes.
void regroup_modes(int NEQSEC, int NEQ, int NSECT, cplx* CMAT, int UNIT1, int UNIT2) {
  const MATSTO_t& M = MATSTO;
  scratch_rewind(UNIT2);
  for (int k = 1; k <= NSECT; ++k) {
    scratch_rewind(UNIT1);
    for (int b = 1; b <= M.NFBLK; ++b) {
      const int ncol = b == M.NFBLK ? M.NFLAST : M.NFCOL;
      if (!(M.NFBLK == 1 && k > 1))
        BLKGET(CMAT, UNIT1, 1, 2L * M.NFCOL * NEQ, 1, FILL_BLOCK_READ);
      for (int c = 1; c <= ncol; ++c)
        BLKPUT(CMAT + static_cast<long>(NEQ) * (c - 1), UNIT2, 2L * (k - 1) * NEQSEC + 1,
               2L * k * NEQSEC);
    }
  }
  scratch_rewind(UNIT1);
  scratch_rewind(UNIT2);
}

// The next `ncol` mode rows of UNIT2 into array columns 1..ncol of CMAT,
// leading dimension NEQSEC.
void read_mode_rows(int NEQSEC, int ncol, cplx* CMAT, int UNIT2) {
  for (int c = 1; c <= ncol; ++c)
    BLKGET(CMAT + static_cast<long>(NEQSEC) * (c - 1), UNIT2, 1, 2L * NEQSEC, 1, MODE_ROW_READ);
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
  if (NEQSEC <= 0) return;
  const MATSTO_t& M = MATSTO;
  const int NSECT = NEQ / NEQSEC;
  switch (M.MCASE) {
    case 1:
    case 2:
      for (int k = 1; k <= NSECT; ++k) {
        const long i0 = static_cast<long>(k - 1) * NEQSEC;
        LUDEC(NEQSEC, CMAT + i0, PIVIDX + i0, NEQ);
      }
      return;
    case 3:
      // The fill blocks are the factor blocks.
      BLKFAC(CMAT, NEQ, NSECT, SOLWK, UNIT1, UNIT2, UNIT3, UNIT4);
      BLKSWAP(CMAT, NEQ, NSECT, PIVIDX, SOLWK, UNIT2, UNIT3, UNIT4);
      return;
    case 4:
      // Each mode's matrix fits in core: one factor record per mode.
      regroup_modes(NEQSEC, NEQ, NSECT, CMAT, UNIT1, UNIT2);
      scratch_rewind(UNIT3);
      for (int k = 1; k <= NSECT; ++k) {
        read_mode_rows(NEQSEC, NEQSEC, CMAT, UNIT2);
        LUDEC(NEQSEC, CMAT, PIVIDX + static_cast<long>(k - 1) * NEQSEC, NEQSEC);
        BLKPUT(CMAT, UNIT3, 1, 2L * NEQSEC * NEQSEC);
      }
      scratch_rewind(UNIT2);
      scratch_rewind(UNIT3);
      return;
    case 5: {
      // Each mode's matrix in column blocks on UNIT1, then factored there.
      regroup_modes(NEQSEC, NEQ, NSECT, CMAT, UNIT1, UNIT2);
      const long words = static_cast<long>(M.NSCOL) * NEQSEC;
      for (int k = 1; k <= NSECT; ++k)
        for (int b = 1; b <= M.NSBLK; ++b) {
          const int ncol = b == M.NSBLK ? M.NSLAST : M.NSCOL;
          read_mode_rows(NEQSEC, ncol, CMAT, UNIT2);
          // The spare columns of a short last block carry nothing.
          std::fill(CMAT + static_cast<long>(NEQSEC) * ncol, CMAT + words, cplx(0.0, 0.0));
          BLKPUT(CMAT, UNIT1, 1, 2 * words);
        }
      scratch_rewind(UNIT1);
      BLKFAC(CMAT, NEQSEC, NSECT, SOLWK, UNIT1, UNIT2, UNIT3, UNIT4);
      BLKSWAP(CMAT, NEQSEC, NSECT, PIVIDX, SOLWK, UNIT2, UNIT3, UNIT4);
      return;
    }
    default:
      KAV_VERIFY(false, "a storage case of 1 to 5");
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

  const int MCASE = MATSTO.MCASE;
  if (MCASE > 2) {
    scratch_rewind(UNITF);
    scratch_rewind(UNITR);
  }
  for (int k = 1; k <= NSECT; ++k) {
    const long i0 = static_cast<long>(k - 1) * n;
    if (MCASE == 4) {
      BLKGET(AMAT, UNITF, 1, 2L * n * n, 1, MODE_FACTOR_READ);
      LUSOLV_many(n, AMAT, IPVT + i0, BVEC + i0, NEQ, NRHS, n);
    } else if (MCASE > 2) {
      BLKSUBS(AMAT, n, IPVT + i0, BVEC + i0, NEQ, NRHS, UNITF, UNITR);
    } else {
      LUSOLV_many(n, AMAT + i0, IPVT + i0, BVEC + i0, NEQ, NRHS, NEQ);
    }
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
