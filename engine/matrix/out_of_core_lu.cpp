#include "engine/matrix/out_of_core_lu.hpp"

#include <algorithm>
#include <utility>

#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/blocked_elimination.hpp"
#include "shared/fmt.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"
#include "shared/verify.hpp"

namespace {

// Call-site codes printed when a unit ends before the plan's blocks do.
constexpr int PIVOT_BLOCK_READ = 17;
constexpr int PARTNER_BLOCK_READ = 18;
constexpr int FORWARD_BLOCK_READ = 121;
constexpr int REVERSED_BLOCK_READ = 122;
constexpr int REVERSE_COPY_READ = 123;
constexpr int SKIP_MODE_READ = 125;

// Complex words of one block record: NSCOL columns of NORD elements.
long block_words(int NORD) { return static_cast<long>(MATSTO.NSCOL) * NORD; }

// The two halves of the work area as BLKGET/BLKPUT ranges of real words.
void get_first(cplx* AMAT, int unit, int NORD, int code) {
  BLKGET(AMAT, unit, 1, 2 * block_words(NORD), 1, code);
}
void put_first(const cplx* AMAT, int unit, int NORD) {
  BLKPUT(AMAT, unit, 1, 2 * block_words(NORD));
}
void get_second(cplx* AMAT, int unit, int NORD, int code) {
  const long w = block_words(NORD);
  BLKGET(AMAT, unit, 2 * w + 1, 4 * w, 1, code);
}
void put_second(const cplx* AMAT, int unit, int NORD) {
  const long w = block_words(NORD);
  BLKPUT(AMAT, unit, 2 * w + 1, 4 * w);
}

}  // namespace

void BLKFAC(cplx* AMAT, int NORD, int NSECT, int* IPVT2, int UNIT1, int UNIT2, int UNIT3,
            int UNIT4) {
  const int NSBLK = MATSTO.NSBLK;
  KAV_VERIFY(NSBLK >= 2, "an out-of-core partition has at least two blocks");
  scratch_rewind(UNIT1);
  scratch_rewind(UNIT2);
  double tfac = 0.0;
  for (int k = 1; k <= NSECT; ++k) {
    int* piv = IPVT2 + static_cast<long>(k - 1) * NORD;
    int in = UNIT1, out = UNIT3;
    // Pass i: block i is final after its step with block i + 1; the blocks
    // after it are brought up to date and go to the other work unit.
    for (int i = 1; i <= NSBLK - 1; ++i) {
      scratch_rewind(UNIT3);
      scratch_rewind(UNIT4);
      get_first(AMAT, in, NORD, PIVOT_BLOCK_READ);
      for (int j = i + 1; j <= NSBLK; ++j) {
        get_second(AMAT, in, NORD, PARTNER_BLOCK_READ);
        const double t0 = run_clock();
        BLKLU(AMAT, NORD, i, j, piv);
        tfac += run_clock() - t0;
        if (j == i + 1) put_first(AMAT, UNIT2, NORD);
        if (i == NSBLK - 1 && j == NSBLK) out = UNIT2;
        put_second(AMAT, out, NORD);
      }
      if (i % 2 == 1) {
        in = UNIT3;
        out = UNIT4;
      } else {
        in = UNIT4;
        out = UNIT3;
      }
    }
  }
  for (int u : {UNIT1, UNIT2, UNIT3, UNIT4}) scratch_rewind(u);
  WRITE(REPORT, FMT("(35H CP TIME TAKEN FOR FACTORIZATION = ,1P,E12.5)"), tfac);
}

// One step on the pair in the work area: block J gets block I's steps
// (a pure update), and on the factoring steps it is eliminated with its own
// steps too (block I as well on the first step).  Every element receives
// the updates of the column-by-column elimination in the same order, so the
// factors are LUDEC's whatever the blocks.
void BLKLU(cplx* AMAT, int NORD, int IBLK, int JBLK, int* IPVT2) {
  const MATSTO_t& M = MATSTO;
  const int NSCOL = M.NSCOL;
  const bool first = IBLK == 1 && JBLK == 2;
  const bool next = JBLK == IBLK + 1;
  const bool last = JBLK == M.NSBLK;
  const int r0 = (IBLK - 1) * NSCOL + 1;
  const int c1 = first ? 1 : NSCOL + 1;
  const int c2 = last ? NSCOL + M.NSLAST : 2 * NSCOL;
  // Array column c (row 1 first) holds step r0 - 1 + c.
  auto col = [&](int c) { return AMAT + static_cast<long>(NORD) * (c - 1); };

  // Block I's steps (rows r0 .. r0 + NSCOL - 1, multipliers in array
  // columns 1 .. NSCOL) applied to block J's columns c .. c2 at once: the
  // same operations per element in the same order as step after step.
  auto apply_block_i = [&](int c) {
    apply_steps(NORD, AMAT, NORD, r0, IBLK * NSCOL, IPVT2, col(c), NORD, c2 - c + 1);
  };

  if (!first && !next) {
    // Block J brought up to date with the steps of block I; its rows below
    // are not pivoted yet.
    apply_block_i(c1);
    return;
  }

  // Each column gets the earlier steps of the pair applied in order, as
  // LUDEC does in core, then its pivot is chosen by the largest squared
  // magnitude, ties to the later row.  On the first step block I is
  // eliminated first; then block J gets block I's steps at once and is
  // eliminated with its own.
  if (first) eliminate_panel(col(1), IPVT2, NORD, NORD, r0, r0 - 1 + NSCOL);
  apply_block_i(NSCOL + 1);
  eliminate_panel(col(NSCOL + 1), IPVT2, NORD, NORD, r0 + NSCOL, r0 - 1 + c2);
}

void BLKSWAP(cplx* AMAT, int NORD, int NSECT, int* IPVT, const int* IPVT2, int UNITA, int UNITB,
             int UNITC) {
  const MATSTO_t& M = MATSTO;
  auto el = [&](int i, int c) -> cplx& { return AMAT[(i - 1) + static_cast<long>(NORD) * (c - 1)]; };
  for (int u : {UNITA, UNITB, UNITC}) scratch_rewind(u);
  for (int k = 1; k <= NSECT; ++k) {
    const long off = static_cast<long>(k - 1) * NORD;
    // The multipliers of a column are in the row order of their own step:
    // the interchanges of the later steps are applied to them here.
    for (int b = 1; b <= M.NSBLK; ++b) {
      get_first(AMAT, UNITA, NORD, FORWARD_BLOCK_READ);
      const int g0 = (b - 1) * M.NSCOL;
      for (int i = g0 + 2; i <= NORD - 1; ++i) {
        const int p = IPVT2[off + i - 1];
        if (p == i) continue;
        const int nc = std::min(i - g0 - 1, M.NSCOL);
        for (int c = 1; c <= nc; ++c) std::swap(el(i, c), el(p, c));
      }
      put_first(AMAT, UNITB, NORD);
    }
    // The same blocks, last first, for the back substitution.
    for (int b = 1; b <= M.NSBLK; ++b) {
      for (int n = 0; n < (b > 1 ? 2 : 1); ++n)
        if (!scratch_backspace(UNITB))
          stop_with_message("ERROR - CANNOT STEP BACK ON SCRATCH UNIT " + std::to_string(UNITB));
      get_first(AMAT, UNITB, NORD, REVERSE_COPY_READ);
      put_first(AMAT, UNITC, NORD);
    }
    int* perm = IPVT + off;
    for (int i = 1; i <= NORD; ++i) perm[i - 1] = i;
    for (int i = 1; i <= NORD; ++i) std::swap(perm[i - 1], perm[IPVT2[off + i - 1] - 1]);
    // Leave UNITB after this matrix's blocks, where the next one's go.
    if (NSECT != 1 && M.NSBLK > 1)
      BLKGET(AMAT, UNITB, 1, 2 * block_words(NORD), M.NSBLK - 1, SKIP_MODE_READ);
  }
  for (int u : {UNITA, UNITB, UNITC}) scratch_rewind(u);
}

// With M = A^T = P^T L U:  U^T y = b (forward, U^T lower triangular),
// L^T z = y (back, unit upper), x = P^T z.  The blocks are read once for all
// right-hand sides.
void BLKSUBS(cplx* AMAT, int NORD, const int* IPVT, cplx* BVEC, int NLDV, int NRHS, int UNITF,
             int UNITR) {
  const MATSTO_t& M = MATSTO;
  auto el = [&](int i, int c) { return AMAT[(i - 1) + static_cast<long>(NORD) * (c - 1)]; };
  auto rhs = [&](int r) { return BVEC + static_cast<long>(NLDV) * (r - 1) - 1; };  // [i]

  for (int b = 1; b <= M.NSBLK; ++b) {
    get_first(AMAT, UNITF, NORD, FORWARD_BLOCK_READ);
    const int nc = b == M.NSBLK ? M.NSLAST : M.NSCOL;
    // The right-hand sides side by side on the threads, each as alone.
    parallel_for(NRHS, [&](int r) {
      cplx* x = rhs(r + 1);
      for (int c = 1; c <= nc; ++c) {
        const int i = (b - 1) * M.NSCOL + c;
        cplx s(0.0, 0.0);
        for (int k = 1; k <= i - 1; ++k) s += el(k, c) * x[k];
        x[i] = scaled_div(x[i] - s, el(i, c));
      }
    });
  }

  int i = NORD + 1;
  for (int b = 1; b <= M.NSBLK; ++b) {
    get_first(AMAT, UNITR, NORD, REVERSED_BLOCK_READ);
    const int nc = b == 1 ? M.NSLAST : M.NSCOL;
    parallel_for(NRHS, [&](int r) {
      cplx* x = rhs(r + 1);
      int ii = i;
      for (int c = nc; c >= 1; --c) {
        --ii;
        cplx s(0.0, 0.0);
        for (int k = ii + 1; k <= NORD; ++k) s += el(k, c) * x[k];
        x[ii] = x[ii] - s;
      }
    });
    i -= nc;
  }

  cplx* w = WKCPX.data();
  for (int r = 1; r <= NRHS; ++r) {
    cplx* x = rhs(r);
    for (int k = 1; k <= NORD; ++k) w[IPVT[k - 1] - 1] = x[k];
    for (int k = 1; k <= NORD; ++k) x[k] = w[k - 1];
  }
}
