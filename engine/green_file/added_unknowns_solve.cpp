#include "engine/green_file/added_unknowns_solve.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/out_of_core_lu.hpp"
#include "engine/matrix/lane_vectors.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/product_kernel.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/basis_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_buffer.hpp"
#include "shared/thread_pool.hpp"

namespace {

// Call-site codes printed when a scratch unit ends before the plan's
// blocks do.
constexpr int B_BLOCK_READ = 301;
constexpr int X_BLOCK_READ = 302;
constexpr int C_BLOCK_READ = 303;
constexpr int D_BLOCK_READ = 304;
constexpr int REDUCED_READ = 305;

// Work units of the solve's products with C and X.
constexpr int EQUATIONS = 8;
constexpr int ROWS = 256;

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

// Blocks of NEQ2 added unknowns or equations: count, size of block `blk`
// and the offset of its first one.
int block_size(int blk) { return blk == MATSTO.NBCBLK ? MATSTO.NBCLST : MATSTO.NBCRC; }
int block_offset(int blk) { return (blk - 1) * MATSTO.NBCRC; }

// The reduced matrix is factored out of core as a one-mode matrix of the
// added unknowns' blocks; the stored structure's plan is put back after.
class ReducedPlan {
 public:
  ReducedPlan() : saved_(MATSTO) {
    MATSTO.NSBLK = MATSTO.NBCBLK;
    MATSTO.NSCOL = MATSTO.NBCRC;
    MATSTO.NSLAST = MATSTO.NBCLST;
    MATSTO.MCASE = 3;
  }
  ~ReducedPlan() {
    MATSTO.NSBLK = saved_.NSBLK;
    MATSTO.NSCOL = saved_.NSCOL;
    MATSTO.NSLAST = saved_.NSLAST;
    MATSTO.MCASE = saved_.MCASE;
  }
  ReducedPlan(const ReducedPlan&) = delete;
  ReducedPlan& operator=(const ReducedPlan&) = delete;

 private:
  MATSTO_t saved_;
};

// D(x0 + j, i) -= s(i, j) for i = 1 .. nr and j = 1 .. nc, with s(i, j)
// the sum over k = 1 .. NEQ of C(k, i) X(k, j), each accumulated from zero
// in ascending k as one complex product (cr xr - ci xi, cr xi + ci xr)
// after another and then subtracted.  The sums of W columns j run side by
// side in the lanes of a vector (W = 8, 4 or 2 on the AVX-512, AVX2 and
// portable paths, the same bits on each), four rows i at a time; units of
// W columns by up to 32 rows are shared among the threads.
constexpr int PRODUCT_ROWS = 32;

// Rows i0 .. i1 - 1 of the block against columns j0 .. j0 + W - 1 of X
// (those below nc), X's columns packed per k into `pack` first: W real
// parts, then W imaginary parts (zero beyond nc).
template <class V>
[[gnu::always_inline]] inline void product_unit(int NEQ, int NEQ2, int i0, int i1, int j0, int nc,
                                                int x0, const cplx* MATC, const cplx* X,
                                                cplx* MATD, double* pack) {
  constexpr int W = sizeof(V) / sizeof(double);
  const int nj = std::min(W, nc - j0);
  for (long k = 0; k < NEQ; ++k)
    for (int w = 0; w < W; ++w) {
      const cplx v = w < nj ? X[k + static_cast<long>(NEQ) * (j0 + w)] : cplx(0, 0);
      pack[2 * W * k + w] = v.real();
      pack[2 * W * k + W + w] = v.imag();
    }
  for (int i = i0; i < i1; i += 4) {
    const int r = std::min(4, i1 - i);
    const double* c[4];
    for (int a = 0; a < r; ++a)
      c[a] = reinterpret_cast<const double*>(MATC + static_cast<long>(NEQ) * (i + a));
    V sr[4], si[4];
    switch (r) {
      case 4:
        lane_dot_rows<V, 4>(NEQ, c, pack, sr, si);
        break;
      case 3:
        lane_dot_rows<V, 3>(NEQ, c, pack, sr, si);
        break;
      case 2:
        lane_dot_rows<V, 2>(NEQ, c, pack, sr, si);
        break;
      default:
        lane_dot_rows<V, 1>(NEQ, c, pack, sr, si);
        break;
    }
    for (int a = 0; a < r; ++a) {
      double tr[W], ti[W];
      std::memcpy(tr, &sr[a], sizeof(V));
      std::memcpy(ti, &si[a], sizeof(V));
      cplx* d = MATD + static_cast<long>(NEQ2) * (i + a) + x0 + j0;
      for (int w = 0; w < nj; ++w) d[w] -= cplx(tr[w], ti[w]);
    }
  }
}

typedef void ProductUnit(int, int, int, int, int, int, int, const cplx*, const cplx*, cplx*,
                         double*);
__attribute__((target("avx512f"), optimize("no-tree-vectorize"))) void product_avx512(
    int NEQ, int NEQ2, int i0, int i1, int j0, int nc, int x0, const cplx* MATC, const cplx* X,
    cplx* MATD, double* pack) {
  product_unit<v8d>(NEQ, NEQ2, i0, i1, j0, nc, x0, MATC, X, MATD, pack);
}
__attribute__((target("avx2"), optimize("no-tree-vectorize"))) void product_avx2(
    int NEQ, int NEQ2, int i0, int i1, int j0, int nc, int x0, const cplx* MATC, const cplx* X,
    cplx* MATD, double* pack) {
  product_unit<v4d>(NEQ, NEQ2, i0, i1, j0, nc, x0, MATC, X, MATD, pack);
}
__attribute__((optimize("no-tree-vectorize"))) void product_portable(
    int NEQ, int NEQ2, int i0, int i1, int j0, int nc, int x0, const cplx* MATC, const cplx* X,
    cplx* MATD, double* pack) {
  product_unit<v2d>(NEQ, NEQ2, i0, i1, j0, nc, x0, MATC, X, MATD, pack);
}

void subtract_products(int NEQ, int NEQ2, int nr, int nc, int x0, const cplx* MATC,
                       const cplx* X, cplx* MATD) {
  ProductUnit* unit = product_portable;
  switch (product_path()) {
    case ProductPath::avx512:
      unit = product_avx512;
      break;
    case ProductPath::avx2:
      unit = product_avx2;
      break;
    default: break;
  }
  const int W = vector_lanes();
  const int groups = (nc + W - 1) / W, blocks = (nr + PRODUCT_ROWS - 1) / PRODUCT_ROWS;
  parallel_for(groups * blocks, [&](int u) {
    thread_local constinit ThreadBuffer<double> packed;
    double* const pack = packed.get(2L * W * std::max(NEQ, 1));
    const int i0 = (u % blocks) * PRODUCT_ROWS, j0 = (u / blocks) * W;
    unit(NEQ, NEQ2, i0, std::min(nr, i0 + PRODUCT_ROWS), j0, nc, x0, MATC, X, MATD, pack);
  });
}

}  // namespace

// Block elimination: with X = A^-1 B, the added unknowns solve
// (D - C X) y = c - C A^-1 b and then x = A^-1 b - X y.
void NGFFAC(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* MATX, int* PIVIDX, int* SOLWK,
            int NSEGC, int NSEGF, int NPATC, int NPATF, int NEQ, int NEQ2) {
  if (NEQ2 == 0) return;
  const int ICASX = MATSTO.ICASX;
  const int nblk = MATSTO.NBCBLK;

  // X = A^-1 B by column blocks.
  int bunit = 14;
  if (ICASX > 2) {
    BLKXPO(MATB, MATC, NEQ, MATSTO.NBRROW, NEQ2);
    bunit = 16;
  } else if (ICASX == 2) {
    scratch_rewind(14);
  }
  for (int blk = 1; blk <= nblk; ++blk) {
    const int nc = block_size(blk);
    if (ICASX > 1) BLKGET(MATX, bunit, 1, 2L * nc * NEQ, 1, B_BLOCK_READ);
    SYMSLV(MATA, PIVIDX, MATX, NEQ, nc, NSEGC, NSEGF, NPATC, NPATF, 13, 13);
    if (ICASX == 2) scratch_rewind(14);
    if (ICASX > 1) BLKPUT(MATX, 14, 1, 2L * nc * NEQ);
  }
  if (ICASX != 1)
    for (int u : {11, 12, 15, bunit}) scratch_rewind(u);

  // D' = D - C X: D(i, x0 + j) -= sum over k of C(i, k) X(k, j); C and D
  // are held with one array column per added equation i.
  for (int rblk = 1; rblk <= nblk; ++rblk) {
    const int nr = block_size(rblk);
    if (ICASX != 1) {
      BLKGET(MATC, 15, 1, 2L * nr * NEQ, 1, C_BLOCK_READ);
      BLKGET(MATD, 12, 1, 2L * nr * NEQ2, 1, D_BLOCK_READ);
      scratch_rewind(14);
    }
    for (int xblk = 1; xblk <= nblk; ++xblk) {
      const int nc = block_size(xblk), x0 = block_offset(xblk);
      if (ICASX > 1) BLKGET(MATB, 14, 1, 2L * nc * NEQ, 1, X_BLOCK_READ);
      const cplx* X = ICASX > 1 ? MATB : MATB + static_cast<long>(NEQ) * x0;
      subtract_products(NEQ, NEQ2, nr, nc, x0, MATC, X, MATD);
    }
    if (ICASX > 1) BLKPUT(MATD, 11, 1, 2L * MATSTO.NBCRC * NEQ2);
  }
  if (ICASX != 1)
    for (int u : {11, 12, 14, 15}) scratch_rewind(u);

  // Factor D' with the pivot entries from NEQ + 1.
  if (ICASX == 1) {
    LUDEC(NEQ2, MATD, PIVIDX + NEQ, NEQ2);
  } else if (ICASX <= 3) {
    // The rows of D' one after the other, each the first nr columns of its
    // full-length record.
    for (int blk = 1; blk <= nblk; ++blk)
      scratch_read(11, MATB + static_cast<long>(NEQ2) * block_offset(blk),
                   16ULL * block_size(blk) * NEQ2, REDUCED_READ, 1, true);
    scratch_rewind(11);
    LUDEC(NEQ2, MATB, PIVIDX + NEQ, NEQ2);
    BLKPUT(MATB, 11, 1, 2L * NEQ2 * NEQ2);
    scratch_rewind(11);
  } else {
    const ReducedPlan reduced;
    BLKFAC(MATB, NEQ2, 1, SOLWK + NEQ, 11, 12, 16, 11);
    BLKSWAP(MATB, NEQ2, 1, PIVIDX + NEQ, SOLWK + NEQ, 12, 11, 16);
  }
}

void NGFSLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int* IPVT, int NSEGC,
            int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ, int NEQ2) {
  NGFSLV_many(MATA, MATB, MATC, MATD, BVEC, 1, IPVT, NSEGC, NSEGF, NSEG, NPATC, NPATF, NPAT, NEQ,
              NEQ2);
}

void NGFSLV_many(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int NRHS, int* IPVT,
                 int NSEGC, int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ,
                 int NEQ2) {
  if (NRHS <= 0) return;
  const int ICASX = MATSTO.ICASX;
  // Factors read from a Green's-function file keep both halves on unit 13.
  const int unitr = ICASX > 0 ? 13 : 14;
  if (NEQ2 <= 0) {
    SYMSLV(MATA, IPVT, BVEC, NEQ, NRHS, NSEGC, NSEG, NPATC, NPAT, 13, unitr);
    return;
  }
  const int nblk = MATSTO.NBCBLK;
  const long ld = static_cast<long>(NEQ) + NEQ2;
  auto column = [&](int r) { return BVEC + ld * r; };
  const bool reorder = NSEGF != NSEG && NPATF != 0;
  // The join equations have no excitation.
  const int njoin = SEGBAS.NNGFJS + 2 * SEGBAS.NNGFJP;
  for (int r = 0; r < NRHS; ++r) {
    cplx* b = column(r);
    if (reorder) combined_order(b, NSEGF, NSEG, NPATF, false);
    for (long i = ld - njoin; i < ld; ++i) b[i] = cplx(0, 0);
  }

  // The stored unknowns of the columns side by side (leading dimension
  // NEQ) for SYMSLV, their added unknowns y apart (leading dimension NEQ2);
  // one column is both already.
  std::vector<cplx> added;
  cplx* Y = BVEC + NEQ;
  if (NRHS > 1) {
    added.resize(static_cast<std::size_t>(NEQ2) * NRHS);
    Y = added.data();
    for (int r = 0; r < NRHS; ++r)
      std::memcpy(Y + static_cast<long>(NEQ2) * r, column(r) + NEQ, sizeof(cplx) * NEQ2);
    for (int r = 1; r < NRHS; ++r)
      std::memmove(BVEC + static_cast<long>(NEQ) * r, column(r), sizeof(cplx) * NEQ);
  }
  auto x = [&](int r) { return BVEC + static_cast<long>(NEQ) * r; };
  auto y = [&](int r) { return Y + static_cast<long>(NEQ2) * r; };

  SYMSLV(MATA, IPVT, BVEC, NEQ, NRHS, NSEGC, NSEGF, NPATC, NPATF, 13, unitr);

  for (int blk = 1; blk <= nblk; ++blk) {
    const int nr = block_size(blk), c0 = block_offset(blk);
    if (ICASX > 1) BLKGET(MATC, 15, 1, 2L * nr * NEQ, 1, C_BLOCK_READ);
    const cplx* C = ICASX > 1 ? MATC : MATC + static_cast<long>(NEQ) * c0;
    // Units of a column and up to EQUATIONS equations of the block.
    const int per = (nr - 1) / EQUATIONS + 1;
    parallel_for(NRHS * per, [&](int u) {
      const int r = u / per, j1 = (u % per) * EQUATIONS + 1;
      const cplx* b = x(r);
      cplx* yr = y(r);
      for (int j = j1; j <= std::min(nr, j1 + EQUATIONS - 1); ++j) {
        const cplx* c = C + static_cast<long>(NEQ) * (j - 1);
        cplx s(0, 0);
        for (int i = 0; i < NEQ; ++i) s += c[i] * b[i];
        yr[c0 + j - 1] -= s;
      }
    });
  }
  if (ICASX > 1) scratch_rewind(15);

  if (ICASX <= 1) {
    parallel_for(NRHS, [&](int r) { LUSOLV(NEQ2, MATD, IPVT + NEQ, y(r), NEQ2); });
  } else if (ICASX <= 3) {
    BLKGET(MATB, 11, 1, 2L * NEQ2 * NEQ2, 1, REDUCED_READ);
    scratch_rewind(11);
    parallel_for(NRHS, [&](int r) { LUSOLV(NEQ2, MATB, IPVT + NEQ, y(r), NEQ2); });
  } else {
    const ReducedPlan reduced;
    scratch_rewind(11);
    scratch_rewind(16);
    BLKSUBS(MATB, NEQ2, IPVT + NEQ, Y, NEQ2, NRHS, 11, 16);
    scratch_rewind(11);
    scratch_rewind(16);
  }

  for (int blk = 1; blk <= nblk; ++blk) {
    const int nc = block_size(blk), x0 = block_offset(blk);
    if (ICASX > 1) BLKGET(MATB, 14, 1, 2L * nc * NEQ, 1, X_BLOCK_READ);
    const cplx* X = ICASX > 1 ? MATB : MATB + static_cast<long>(NEQ) * x0;
    // Units of a column and up to ROWS rows; the sums of the rows run side
    // by side down the columns of X, each in ascending j from zero.
    const int per = NEQ > 0 ? (NEQ - 1) / ROWS + 1 : 0;
    parallel_for(NRHS * per, [&](int u) {
      const int r = u / per, i0 = (u % per) * ROWS, n = std::min(ROWS, NEQ - i0);
      cplx* b = x(r) + i0;
      const cplx* yr = y(r);
      cplx s[ROWS];
      std::fill(s, s + n, cplx(0, 0));
      for (int j = 0; j < nc; ++j) {
        const cplx* col = X + i0 + static_cast<long>(NEQ) * j;
        const cplx yj = yr[x0 + j];
        for (int i = 0; i < n; ++i) s[i] += col[i] * yj;
      }
      for (int i = 0; i < n; ++i) b[i] -= s[i];
    });
  }
  if (ICASX > 1) scratch_rewind(14);

  if (NRHS > 1) {
    for (int r = NRHS - 1; r >= 1; --r)
      std::memmove(column(r), BVEC + static_cast<long>(NEQ) * r, sizeof(cplx) * NEQ);
    for (int r = 0; r < NRHS; ++r)
      std::memcpy(column(r) + NEQ, Y + static_cast<long>(NEQ2) * r, sizeof(cplx) * NEQ2);
  }
  // A joined stored segment carries the coefficient of its new basis.
  const int J0 = NEQ2 - njoin;
  for (int r = 0; r < NRHS; ++r) {
    cplx* b = column(r);
    if (reorder) combined_order(b, NSEGF, NSEG, NPATF, true);
    for (int k = 1; k <= SEGBAS.NNGFJS; ++k) b[SEGBAS.NGFJSG(k) - 1] = b[NEQ + J0 + k - 1];
  }
}

namespace {
// The in-core solve of a batch passes over the factors once and shares
// the batch among the threads in groups of eight columns: 128 columns
// keep every thread busy.
constexpr long MOST_COLUMNS = 128;
long batch_limit = MOST_COLUMNS;
}  // namespace

void set_solve_batch_limit(int n) {
  batch_limit = n < 1 ? MOST_COLUMNS : std::min<long>(n, MOST_COLUMNS);
}

int solve_batch_size(int copies) {
  const long neq = NETWRK.NEQ, neq2 = std::max(NETWRK.NEQ2, 0);
  // A column in each of the caller's copies, its added values apart, and
  // the solver's own copy of it.
  const long bytes =
      static_cast<long>(sizeof(cplx)) * ((neq + neq2) * std::max(copies, 1) + neq2 + neq);
  const long budget = 4L << 20;
  return static_cast<int>(std::clamp(budget / std::max(bytes, 1L), 1L, batch_limit));
}
