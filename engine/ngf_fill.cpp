// Fill of the blocks of unknowns added to a stored Green's-function
// structure.  The combined system is
//     | A  B | | x |   | b |     A  stored, factored (NEQ unknowns)
//     | C  D | | y | = | c |     y  new segments, new patch values, then
//                                   one unknown per joined stored segment
//                                   and two per joined stored patch.
// A stored segment that shares a junction with a new segment (or ends on
// a new patch) changes its basis function: its stored unknown is held at
// zero by a join equation (a single 1 in C) and a join unknown carries the
// coefficient of its new basis function.  A stored patch a new wire ends
// on is replaced by four new quarter patches; its two unknowns are held at
// zero the same way and its two equations get a free join unknown each
// (a 1 in B), which takes them out of the system.
#include "engine/ngf_fill.hpp"

#include <algorithm>

#include "engine/basis_functions.hpp"
#include "engine/block_io.hpp"
#include "engine/matrix_elements.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/matrix_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

// The counts of the combined system, fixed for one fill.
struct Sizes {
  int NSEGF, NSEG, NPATF, NPAT, NEQ, NEQ2, J0, J1, NNGFJS, NNGFJP;
};

Sizes sizes() {
  const STRCNT_t& S = STRCNT;
  Sizes z;
  z.NSEGF = S.NSEGF;
  z.NSEG = S.NSEG;
  z.NPATF = S.NPATF;
  z.NPAT = S.NPAT;
  z.NEQ = NETWRK.NEQ;
  z.NEQ2 = NETWRK.NEQ2;
  z.NNGFJS = SEGBAS.NNGFJS;
  z.NNGFJP = SEGBAS.NNGFJP;
  z.J0 = z.NEQ2 - z.NNGFJS - 2 * z.NNGFJP;
  z.J1 = z.NEQ2 - 2 * z.NNGFJP;
  return z;
}

// Pieces of basis functions renumbered to added unknowns: a piece of the
// basis of new segment c is unknown c - NSEGF, one of a joined stored
// segment c its join unknown J0 + JNCIDX(c).  With `keep_joined_only`,
// pieces of the other stored segments are dropped (they belong to the
// stored matrix).
void renumber_added(const Sizes& z, bool keep_joined_only) {
  SEGBAS_t& B = SEGBAS;
  int n = 0;
  for (int k = 1; k <= B.NBAS; ++k) {
    const int c = B.BASJ(k);
    int u;
    if (c > z.NSEGF) u = c - z.NSEGF;
    else if (SEGGEO.JNCIDX(c) != 0) u = z.J0 + SEGGEO.JNCIDX(c);
    else if (keep_joined_only) continue;
    else u = c;  // not reached for the basis of a new segment
    ++n;
    B.BASJ(n) = u;
    B.BASA(n) = B.BASA(k);
    B.BASB(n) = B.BASB(k);
    B.BASC(n) = B.BASC(k);
  }
  B.NBAS = n;
}

// Pieces renumbered to the columns of the combined system: new segments
// and joined stored segments go past NEQ (into D under the split mode),
// other stored segments keep their number (a column of C).
void renumber_global(const Sizes& z) {
  SEGBAS_t& B = SEGBAS;
  for (int k = 1; k <= B.NBAS; ++k) {
    const int c = B.BASJ(k);
    if (c > z.NSEGF) B.BASJ(k) = c + 2 * z.NPATF;
    else if (SEGGEO.JNCIDX(c) != 0) B.BASJ(k) = z.NEQ + z.J0 + SEGGEO.JNCIDX(c);
  }
}

// Sources of new segment j on the equations of the new segments s1..s2 and
// of the new patch values q1..q2 (array column pc), rows of D held
// transposed with the block's first equation in array column 1; its load
// on its own equation when that lies in the block (added equations c0 + 1
// .. c0 + nr).
void new_segment_into_D(const Sizes& z, int j, int s1, int s2, int q1, int q2, int pc,
                        cplx* MATD, int NLDD, int c0, int nr) {
  const SEGBAS_t& B = SEGBAS;
  TRIO(j);
  renumber_added(z, false);
  if (s1 <= s2) ZWIRWI(j, s1, s2, MATD, NLDD, MATD, NLDD, 1);
  if (q1 <= q2) ZPATWI(j, q1, q2, MATD + static_cast<long>(NLDD) * (pc - 1), NLDD, MATD, NLDD, 1);
  const int e = j - z.NSEGF;
  if (LOADZ.NLOADC != 0 && e > c0 && e <= c0 + nr)
    for (int k = 1; k <= B.NBAS; ++k)
      MATD[static_cast<long>(NLDD) * (e - c0 - 1) + (B.BASJ(k) - 1)] -=
          (B.BASA(k) + B.BASC(k)) * LOADZ.LOADIMP(j);
}

// Load of segment j on its own equation (local row `row` of a block held
// in the normal layout): minus the load times the current of each piece at
// the segment centre, A + C.
void subtract_loads_normal(cplx* MAT, int LD, int row, int j) {
  const SEGBAS_t& B = SEGBAS;
  for (int k = 1; k <= B.NBAS; ++k)
    MAT[(row - 1) + static_cast<long>(LD) * (B.BASJ(k) - 1)] -=
        (B.BASA(k) + B.BASC(k)) * LOADZ.LOADIMP(j);
}

}  // namespace

void FILLNG(cplx* MATB, cplx* MATC, cplx* MATD, int NLDB, int NLDC, int NLDD, double APXRNG,
            int EKMODE) {
  const MATSTO_t& M = MATSTO;
  const Sizes z = sizes();
  const SEGBAS_t& B = SEGBAS;
  SRCELM.ELAPX = APXRNG;
  SRCELM.ELEK = EKMODE;
  const int split = z.NNGFJS > 0 ? 2 : 1;
  const bool new_patches = z.NPAT > z.NPATF;
  const int newseg = z.NSEG - z.NSEGF;  // added unknowns before the new patches
  const bool files = M.ICASX != 1;
  const bool blocks = M.ICASX > 2;  // B, C and D only a block at a time

  if (files)
    for (int u : {12, 14, 15}) scratch_rewind(u);
  // Single blocks are cleared once; blocks on files one by one below.
  if (!blocks) {
    std::fill(MATB, MATB + static_cast<long>(NLDB) * z.NEQ2, cplx(0, 0));
    std::fill(MATC, MATC + static_cast<long>(NLDC) * z.NEQ2, cplx(0, 0));
    std::fill(MATD, MATD + static_cast<long>(NLDD) * z.NEQ2, cplx(0, 0));
  }
  auto colB = [&](int c) { return MATB + static_cast<long>(NLDB) * (c - 1); };
  auto colC = [&](int c) { return MATC + static_cast<long>(NLDC) * (c - 1); };
  auto colD = [&](int c) { return MATD + static_cast<long>(NLDD) * (c - 1); };

  // Phase 1: the stored equations, rows of B, by row blocks.
  for (int blk = 1; blk <= M.NBRBLK; ++blk) {
    const int nr = blk == M.NBRBLK ? M.NBRLST : M.NBRROW;
    const int r0 = (blk - 1) * M.NBRROW;
    const int r1 = r0 + 1, rw2 = std::min(r0 + nr, z.NSEGF);
    const int p1 = std::max(r0 + 1 - z.NSEGF, 1), p2 = r0 + nr - z.NSEGF;
    const int pc = r1 <= z.NSEGF ? z.NSEGF - r1 + 2 : 1;
    cplx* const patB = MATB + (pc - 1);
    auto in_block = [&](int row) { return row > r0 && row <= r0 + nr; };
    if (blocks) std::fill(MATB, MATB + static_cast<long>(NLDB) * z.NEQ2, cplx(0, 0));

    // New segment sources.
    for (int j = z.NSEGF + 1; j <= z.NSEG; ++j) {
      TRIO(j);
      renumber_added(z, false);
      if (r1 <= rw2) ZWIRWI(j, r1, rw2, MATB, NLDB, MATB, NLDB, 0);
      if (p1 <= p2) ZPATWI(j, p1, p2, patB, NLDB, MATB, NLDB, 0);
      // All rows of D at once while D is in core.
      if (!blocks)
        new_segment_into_D(z, j, z.NSEGF + 1, z.NSEG, 2 * z.NPATF + 1, 2 * z.NPAT, newseg + 1,
                           MATD, NLDD, 0, z.NEQ2);
    }

    // Sources of the new basis functions of the joined stored segments.
    for (int k = 1; k <= z.NNGFJS; ++k) {
      const int js = B.NGFJSG(k);
      TRIO(js);
      renumber_added(z, true);
      if (r1 <= rw2) {
        ZWIRWI(js, r1, rw2, MATB, NLDB, MATB, NLDB, 0);
        ZWIRPA(js, k, r1, rw2, MATB, MATB, 0, NLDB, -1);
      }
      if (p1 <= p2) ZPATWI(js, p1, p2, patB, NLDB, MATB, NLDB, 0);
      if (LOADZ.LDNGF != 0 && in_block(js)) subtract_loads_normal(MATB, NLDB, js - r0, js);
      // The pieces of the join basis on stored segments outside the list.
      TBF(js, 1);
      const int npieces = B.NBAS;
      int pj[MAXBAS];
      double pa[MAXBAS], pb[MAXBAS], pcf[MAXBAS];
      for (int n = 1; n <= npieces; ++n) {
        pj[n - 1] = B.BASJ(n);
        pa[n - 1] = B.BASA(n);
        pb[n - 1] = B.BASB(n);
        pcf[n - 1] = B.BASC(n);
      }
      for (int n = 0; n < npieces; ++n) {
        const int cs = pj[n];
        if (cs > z.NSEGF || SEGGEO.JNCIDX(cs) != 0) continue;
        SEGBAS.NBAS = 1;
        SEGBAS.BASJ(1) = z.J0 + k;
        SEGBAS.BASA(1) = pa[n];
        SEGBAS.BASB(1) = pb[n];
        SEGBAS.BASC(1) = pcf[n];
        if (r1 <= rw2) ZWIRWI(cs, r1, rw2, MATB, NLDB, MATB, NLDB, 0);
        if (p1 <= p2) ZPATWI(cs, p1, p2, patB, NLDB, MATB, NLDB, 0);
        if (LOADZ.LDNGF != 0 && in_block(cs)) subtract_loads_normal(MATB, NLDB, cs - r0, cs);
      }
    }

    // Joined stored patches: their equations are taken by the join unknowns.
    for (int k = 1; k <= z.NNGFJP; ++k) {
      const int p = B.NGFJPA(k);
      const int e1 = z.NSEGF + 2 * p - 1, e2 = e1 + 1;
      if (in_block(e1)) colB(z.J1 + 2 * k - 1)[e1 - r0 - 1] = cplx(1, 0);
      if (in_block(e2)) colB(z.J1 + 2 * k)[e2 - r0 - 1] = cplx(1, 0);
    }

    // New patch sources.
    if (new_patches) {
      if (r1 <= rw2)
        ZWIRPA(z.NPATF + 1, z.NPAT, r1, rw2, colB(newseg + 1), MATB, z.NSEGF, NLDB, 0);
      if (p1 <= p2) ZPATPA(z.NPATF + 1, z.NPAT, p1, p2, patB + static_cast<long>(NLDB) * newseg, NLDB, 0);
    }

    // One record per row block: for each added unknown its nr values.
    if (files) {
      // A short last block is packed to leading dimension nr in place.
      if (nr < NLDB)
        for (int c = 2; c <= z.NEQ2; ++c)
          std::copy(colB(c), colB(c) + nr, MATB + static_cast<long>(nr) * (c - 1));
      BLKPUT(MATB, 14, 1, 2L * nr * z.NEQ2);
    }
  }

  // Phase 2: the added equations, columns of C and D, by blocks.
  for (int blk = 1; blk <= M.NBCBLK; ++blk) {
    const int nr = blk == M.NBCBLK ? M.NBCLST : M.NBCRC;
    const int c0 = (blk - 1) * M.NBCRC;
    const int g1 = z.NEQ + c0 + 1, g2 = z.NEQ + c0 + nr;
    const int s1 = g1 - 2 * z.NPATF, s2 = std::min(g2 - 2 * z.NPATF, z.NSEG);
    const int q1 = std::max(g1 - z.NSEG, 2 * z.NPATF + 1), q2 = std::min(g2 - z.NSEG, 2 * z.NPAT);
    const int pc = s1 <= s2 ? (z.NEQ + z.NSEG - z.NSEGF) - g1 + 2 : 1;
    auto in_block = [&](int e) { return e > c0 && e <= c0 + nr; };
    if (blocks) {
      std::fill(MATC, MATC + static_cast<long>(NLDC) * nr, cplx(0, 0));
      std::fill(MATD, MATD + static_cast<long>(NLDD) * nr, cplx(0, 0));
      for (int j = z.NSEGF + 1; j <= z.NSEG; ++j)
        new_segment_into_D(z, j, s1, s2, q1, q2, pc, MATD, NLDD, c0, nr);
    }

    // New patch sources on the new equations.
    if (new_patches) {
      if (s1 <= s2) ZWIRPA(z.NPATF + 1, z.NPAT, s1, s2, MATD + newseg, MATD, z.NSEGF, NLDD, 1);
      if (q1 <= q2) ZPATPA(z.NPATF + 1, z.NPAT, q1, q2, colD(pc) + newseg, NLDD, 1);
    }

    // Stored segment sources.
    for (int j = 1; j <= z.NSEGF; ++j) {
      TRIO(j);
      if (z.NNGFJS > 0) renumber_global(z);
      if (s1 <= s2) ZWIRWI(j, s1, s2, MATC, NLDC, MATD, NLDD, split);
      if (q1 <= q2) ZPATWI(j, q1, q2, colC(pc), NLDC, colD(pc), NLDD, split);
    }

    // Join equations: the replaced stored unknowns are zero.
    for (int k = 1; k <= z.NNGFJS; ++k)
      if (in_block(z.J0 + k)) colC(z.J0 + k - c0)[B.NGFJSG(k) - 1] = cplx(1, 0);
    for (int k = 1; k <= z.NNGFJP; ++k) {
      const int p = B.NGFJPA(k);
      if (in_block(z.J1 + 2 * k - 1)) colC(z.J1 + 2 * k - 1 - c0)[z.NSEGF + 2 * p - 2] = cplx(1, 0);
      if (in_block(z.J1 + 2 * k)) colC(z.J1 + 2 * k - c0)[z.NSEGF + 2 * p - 1] = cplx(1, 0);
    }

    // Stored patch sources.
    if (z.NPATF > 0) {
      if (s1 <= s2) ZWIRPA(1, z.NPATF, s1, s2, MATC + z.NSEGF, MATC, 0, NLDC, 1);
      if (q1 <= q2) ZPATPA(1, z.NPATF, q1, q2, colC(pc) + z.NSEGF, NLDC, 1);
    }

    if (files) {
      BLKPUT(MATD, 12, 1, 2L * nr * NLDD);
      BLKPUT(MATC, 15, 1, 2L * nr * NLDC);
    }
  }
  if (files)
    for (int u : {12, 14, 15}) scratch_rewind(u);
}
