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
#include "engine/green_file/added_blocks_fill.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/fields/basis_functions.hpp"
#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/matrix_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"

AddedSizes added_sizes() {
  const STRCNT_t& S = STRCNT;
  AddedSizes z;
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

void renumber_added(const AddedSizes& z, bool keep_joined_only) {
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

void renumber_global(const AddedSizes& z) {
  SEGBAS_t& B = SEGBAS;
  for (int k = 1; k <= B.NBAS; ++k) {
    const int c = B.BASJ(k);
    if (c > z.NSEGF) B.BASJ(k) = c + 2 * z.NPATF;
    else if (SEGGEO.JNCIDX(c) != 0) B.BASJ(k) = z.NEQ + z.J0 + SEGGEO.JNCIDX(c);
  }
}

namespace {

// Load of segment j on its own equation (local row `row` of a block held
// in the normal layout): minus the load times the current of each piece at
// the segment centre, A + C.
void subtract_loads_normal(cplx* MAT, int LD, int row, int j) {
  const SEGBAS_t& B = SEGBAS;
  for (int k = 1; k <= B.NBAS; ++k)
    MAT[(row - 1) + static_cast<long>(LD) * (B.BASJ(k) - 1)] -=
        (B.BASA(k) + B.BASC(k)) * LOADZ.LOADIMP(j);
}

// A basis function as TRIO or TBF left it, renumbered, kept to be made
// the current one (SEGBAS) again.
struct Basis {
  int n = 0;
  int j[MAXBAS] = {};
  double a[MAXBAS] = {}, b[MAXBAS] = {}, c[MAXBAS] = {};
  static Basis current() {
    Basis f;
    f.n = SEGBAS.NBAS;
    for (int k = 1; k <= f.n; ++k) {
      f.j[k - 1] = SEGBAS.BASJ(k);
      f.a[k - 1] = SEGBAS.BASA(k);
      f.b[k - 1] = SEGBAS.BASB(k);
      f.c[k - 1] = SEGBAS.BASC(k);
    }
    return f;
  }
  void load() const {
    SEGBAS.NBAS = n;
    for (int k = 1; k <= n; ++k) {
      SEGBAS.BASJ(k) = j[k - 1];
      SEGBAS.BASA(k) = a[k - 1];
      SEGBAS.BASB(k) = b[k - 1];
      SEGBAS.BASC(k) = c[k - 1];
    }
  }
};

// A joined stored segment as a source: its basis with the pieces on new
// and joined segments, then each piece of its join basis on another
// stored segment (that segment and a one-piece basis of its join unknown).
struct JoinSource {
  int js;
  Basis basis;
  std::vector<std::pair<int, Basis>> pieces;
};

// The basis functions of every source of the fill, numbered as the fill
// uses them.
struct Sources {
  std::vector<Basis> added;   // new segments NSEGF + 1 .. NSEG
  std::vector<JoinSource> joins;
  std::vector<Basis> stored;  // stored segments 1 .. NSEGF
};

Sources table_sources(const AddedSizes& z) {
  Sources t;
  for (int j = z.NSEGF + 1; j <= z.NSEG; ++j) {
    TRIO(j);
    renumber_added(z, false);
    t.added.push_back(Basis::current());
  }
  for (int k = 1; k <= z.NNGFJS; ++k) {
    JoinSource s;
    s.js = SEGBAS.NGFJSG(k);
    TRIO(s.js);
    renumber_added(z, true);
    s.basis = Basis::current();
    TBF(s.js, 1);
    const Basis join = Basis::current();
    for (int n = 0; n < join.n; ++n) {
      const int cs = join.j[n];
      if (cs > z.NSEGF || SEGGEO.JNCIDX(cs) != 0) continue;
      Basis one;
      one.n = 1;
      one.j[0] = z.J0 + k;
      one.a[0] = join.a[n];
      one.b[0] = join.b[n];
      one.c[0] = join.c[n];
      s.pieces.push_back({cs, one});
    }
    t.joins.push_back(s);
  }
  for (int j = 1; j <= z.NSEGF; ++j) {
    TRIO(j);
    if (z.NNGFJS > 0) renumber_global(z);
    t.stored.push_back(Basis::current());
  }
  return t;
}

// Equation rows a..b of one kind, the work of one thread at a time: the
// segment equations and the patch equations of the stored structure (rows
// of B), of the new segments and of the new patches (rows of C and D).
// Segment rows are numbered as segments, patch rows as patch equations
// (row 2p - 1 tested with t2, 2p with t1).
enum class RowKind { stored_wire, stored_patch, new_wire, new_patch };
struct Rows {
  RowKind kind;
  int a, b;
};

// Units of about an eighth of a thread's share of the rows (the rows of
// one call of an element routine, fewer calls the larger), patch units
// starting at the first row or at an odd row (the two rows of a patch
// share their field).
void add_units(std::vector<Rows>& units, RowKind kind, int i1, int i2) {
  const bool patch = kind == RowKind::stored_patch || kind == RowKind::new_patch;
  int size = std::max(1, (i2 - i1 + 1) / (8 * thread_count()));
  if (patch) size += size % 2;
  for (int a = i1; a <= i2;) {
    int b = a + size - 1;
    if (patch && a % 2 == 0) --b;
    b = std::min(std::max(b, a), i2);
    units.push_back({kind, a, b});
    a = b + 1;
  }
}

// The element-routine calls of a unit are numbered in the order of the
// loop over sources; a unit's report records go to the place of the call
// that writes them and of the unit's first row, which is where the loop
// on one thread writes them.
struct CallOrder {
  long long n = 0;
  int first;
  bool next(bool mine) {
    ++n;
    if (mine) set_output_key((n << 28) | first);
    return mine;
  }
};

}  // namespace

// The stored equations (rows of B) are shared among the threads in units
// of a few rows, each filled by every source in the order of the loop
// with the sources outside, so that every element receives the same
// additions in the same order; likewise the added equations (columns of C
// and D).  A call of ZWIRPA whose junction quarters run on from one row
// into the next is made for all its rows at once, after the sources
// before it and before those after it, with the ZPATPA call that follows
// it.
void FILLNG(cplx* MATB, cplx* MATC, cplx* MATD, int NLDB, int NLDC, int NLDD, double APXRNG,
            int EKMODE) {
  const MATSTO_t& M = MATSTO;
  const AddedSizes z = added_sizes();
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

  const Sources src = table_sources(z);
  const KernelRecords start = KernelRecords::save();
  KernelRecords last = start;
  // One pass of units over the threads; the records of its last unit are
  // the ones the calling thread keeps.
  auto pass = [&](const std::vector<Rows>& units, const auto& body) {
    const int n = static_cast<int>(units.size());
    parallel_for(n, [&](int u) {
      start.restore();
      body(units[u]);
      if (u == n - 1) last = KernelRecords::save();
    });
    last.restore();
  };

  // Phase 1: the stored equations, rows of B, by row blocks; while D is in
  // core its rows are filled by the new segments here too.
  for (int blk = 1; blk <= M.NBRBLK; ++blk) {
    const int nr = blk == M.NBRBLK ? M.NBRLST : M.NBRROW;
    const int r0 = (blk - 1) * M.NBRROW;
    const int r1 = r0 + 1, rw2 = std::min(r0 + nr, z.NSEGF);
    const int p1 = std::max(r0 + 1 - z.NSEGF, 1), p2 = r0 + nr - z.NSEGF;
    const int pc = r1 <= z.NSEGF ? z.NSEGF - r1 + 2 : 1;
    cplx* const patB = MATB + (pc - 1);
    if (blocks) std::fill(MATB, MATB + static_cast<long>(NLDB) * z.NEQ2, cplx(0, 0));
    const bool serial_patches =
        new_patches && r1 <= rw2 && quarters_cross_rows(z.NPATF + 1, z.NPAT, r1, rw2);

    std::vector<Rows> units;
    add_units(units, RowKind::stored_wire, r1, rw2);
    add_units(units, RowKind::stored_patch, p1, p2);
    if (!blocks) {
      add_units(units, RowKind::new_wire, z.NSEGF + 1, z.NSEG);
      if (new_patches) add_units(units, RowKind::new_patch, 2 * z.NPATF + 1, 2 * z.NPAT);
    }

    pass(units, [&](const Rows& w) {
      const int a = w.a, b = w.b;
      const bool bw = w.kind == RowKind::stored_wire, bp = w.kind == RowKind::stored_patch;
      const bool dw = w.kind == RowKind::new_wire, dp = w.kind == RowKind::new_patch;
      auto has = [&](int row) { return row >= a && row <= b; };
      // The unit's first row in its block.
      cplx* const Bw = bw ? MATB + (a - r1) : nullptr;
      cplx* const Bp = bp ? patB + (a - p1) : nullptr;
      cplx* const Dw = dw ? colD(a - z.NSEGF) : nullptr;
      cplx* const Dp = dp ? colD(newseg + a - 2 * z.NPATF) : nullptr;
      CallOrder call{0, a};

      // New segment sources.
      for (int j = z.NSEGF + 1; j <= z.NSEG; ++j) {
        src.added[j - z.NSEGF - 1].load();
        if (call.next(bw)) ZWIRWI(j, a, b, Bw, NLDB, Bw, NLDB, 0);
        if (call.next(bp)) ZPATWI(j, a, b, Bp, NLDB, MATB, NLDB, 0);
        // All rows of D at once while D is in core.
        if (!blocks) {
          if (call.next(dw)) ZWIRWI(j, a, b, Dw, NLDD, Dw, NLDD, 1);
          if (call.next(dp)) ZPATWI(j, a, b, Dp, NLDD, MATD, NLDD, 1);
          if (dw && LOADZ.NLOADC != 0 && has(j))
            for (int k = 1; k <= SEGBAS.NBAS; ++k)
              colD(j - z.NSEGF)[SEGBAS.BASJ(k) - 1] -= (SEGBAS.BASA(k) + SEGBAS.BASC(k)) * LOADZ.LOADIMP(j);
        }
      }

      // Sources of the new basis functions of the joined stored segments.
      for (int k = 1; k <= z.NNGFJS; ++k) {
        const JoinSource& s = src.joins[k - 1];
        const int js = s.js;
        s.basis.load();
        if (call.next(bw)) ZWIRWI(js, a, b, Bw, NLDB, Bw, NLDB, 0);
        if (call.next(bw)) ZWIRPA(js, k, a, b, Bw, Bw, 0, NLDB, -1);
        if (call.next(bp)) ZPATWI(js, a, b, Bp, NLDB, MATB, NLDB, 0);
        if (bw && LOADZ.LDNGF != 0 && has(js)) subtract_loads_normal(MATB, NLDB, js - r0, js);
        // The pieces of the join basis on stored segments outside the list.
        for (const auto& [cs, piece] : s.pieces) {
          piece.load();
          if (call.next(bw)) ZWIRWI(cs, a, b, Bw, NLDB, Bw, NLDB, 0);
          if (call.next(bp)) ZPATWI(cs, a, b, Bp, NLDB, MATB, NLDB, 0);
          if (bw && LOADZ.LDNGF != 0 && has(cs)) subtract_loads_normal(MATB, NLDB, cs - r0, cs);
        }
      }

      // Joined stored patches: their equations are taken by the join unknowns.
      if (bp)
        for (int k = 1; k <= z.NNGFJP; ++k) {
          const int p = SEGBAS.NGFJPA(k);
          if (has(2 * p - 1)) colB(z.J1 + 2 * k - 1)[z.NSEGF + 2 * p - 1 - r0 - 1] = cplx(1, 0);
          if (has(2 * p)) colB(z.J1 + 2 * k)[z.NSEGF + 2 * p - r0 - 1] = cplx(1, 0);
        }

      // New patch sources.
      if (new_patches && !serial_patches) {
        if (call.next(bw)) ZWIRPA(z.NPATF + 1, z.NPAT, a, b, colB(newseg + 1) + (a - r1), Bw, z.NSEGF, NLDB, 0);
        if (call.next(bp)) ZPATPA(z.NPATF + 1, z.NPAT, a, b, Bp + static_cast<long>(NLDB) * newseg, NLDB, 0);
      }
    });
    if (serial_patches) {
      start.restore();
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
    }

    std::vector<Rows> units;
    add_units(units, RowKind::new_wire, s1, s2);
    add_units(units, RowKind::new_patch, q1, q2);

    // The steps of the loop over sources: 1 the new segments (while D is
    // on files), 2 the new patches, 3 the stored segments, 4 the stored
    // patches; steps 2 and 4 on one thread when their rows depend on one
    // another.
    const bool steps[5] = {false, blocks, new_patches, true, z.NPATF > 0};
    const bool serial[5] = {
        false, false, new_patches && s1 <= s2 && quarters_cross_rows(z.NPATF + 1, z.NPAT, s1, s2),
        false, z.NPATF > 0 && s1 <= s2 && quarters_cross_rows(1, z.NPATF, s1, s2)};
    auto shared_steps = [&](int from, int to) {
      pass(units, [&](const Rows& w) {
        const int a = w.a, b = w.b;
        const bool dw = w.kind == RowKind::new_wire, dp = !dw;
        const int col = dw ? a - z.NSEGF - c0 : newseg + a - 2 * z.NPATF - c0;
        cplx* const Dc = colD(col);
        cplx* const Cc = colC(col);
        CallOrder call{0, a};
        auto run = [&](int step) { return steps[step] && step >= from && step <= to; };
        if (run(1))
          for (int j = z.NSEGF + 1; j <= z.NSEG; ++j) {
            src.added[j - z.NSEGF - 1].load();
            if (call.next(dw)) ZWIRWI(j, a, b, Dc, NLDD, Dc, NLDD, 1);
            if (call.next(dp)) ZPATWI(j, a, b, Dc, NLDD, MATD, NLDD, 1);
            if (dw && LOADZ.NLOADC != 0 && j >= a && j <= b)
              for (int k = 1; k <= SEGBAS.NBAS; ++k)
                colD(j - z.NSEGF - c0)[SEGBAS.BASJ(k) - 1] -= (SEGBAS.BASA(k) + SEGBAS.BASC(k)) * LOADZ.LOADIMP(j);
          }
        if (run(2)) {
          if (call.next(dw)) ZWIRPA(z.NPATF + 1, z.NPAT, a, b, Dc + newseg, Dc, z.NSEGF, NLDD, 1);
          if (call.next(dp)) ZPATPA(z.NPATF + 1, z.NPAT, a, b, Dc + newseg, NLDD, 1);
        }
        if (run(3))
          for (int j = 1; j <= z.NSEGF; ++j) {
            src.stored[j - 1].load();
            if (call.next(dw)) ZWIRWI(j, a, b, Cc, NLDC, Dc, NLDD, split);
            if (call.next(dp)) ZPATWI(j, a, b, Cc, NLDC, Dc, NLDD, split);
          }
        if (run(4)) {
          if (call.next(dw)) ZWIRPA(1, z.NPATF, a, b, Cc + z.NSEGF, Cc, 0, NLDC, 1);
          if (call.next(dp)) ZPATPA(1, z.NPATF, a, b, Cc + z.NSEGF, NLDC, 1);
        }
      });
    };
    int from = 1;
    for (int step = 1; step <= 4; ++step) {
      if (!steps[step] || !serial[step]) continue;
      shared_steps(from, step - 1);
      start.restore();
      if (step == 2) {
        ZWIRPA(z.NPATF + 1, z.NPAT, s1, s2, MATD + newseg, MATD, z.NSEGF, NLDD, 1);
        if (q1 <= q2) ZPATPA(z.NPATF + 1, z.NPAT, q1, q2, colD(pc) + newseg, NLDD, 1);
      } else {
        ZWIRPA(1, z.NPATF, s1, s2, MATC + z.NSEGF, MATC, 0, NLDC, 1);
        if (q1 <= q2) ZPATPA(1, z.NPATF, q1, q2, colC(pc) + z.NSEGF, NLDC, 1);
      }
      from = step + 1;
    }
    if (from <= 4) shared_steps(from, 4);

    // Join equations: the replaced stored unknowns are zero.
    for (int k = 1; k <= z.NNGFJS; ++k)
      if (in_block(z.J0 + k)) colC(z.J0 + k - c0)[SEGBAS.NGFJSG(k) - 1] = cplx(1, 0);
    for (int k = 1; k <= z.NNGFJP; ++k) {
      const int p = SEGBAS.NGFJPA(k);
      if (in_block(z.J1 + 2 * k - 1)) colC(z.J1 + 2 * k - 1 - c0)[z.NSEGF + 2 * p - 2] = cplx(1, 0);
      if (in_block(z.J1 + 2 * k)) colC(z.J1 + 2 * k - c0)[z.NSEGF + 2 * p - 1] = cplx(1, 0);
    }

    if (files) {
      BLKPUT(MATD, 12, 1, 2L * nr * NLDD);
      BLKPUT(MATC, 15, 1, 2L * nr * NLDC);
    }
  }
  if (files)
    for (int u : {12, 14, 15}) scratch_rewind(u);
}
