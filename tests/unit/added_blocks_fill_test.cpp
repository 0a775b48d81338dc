// The blocks of the unknowns added to a stored Green's function are
// filled on several threads, rows shared among them and the sources
// inside: B, C and D (in core, and on the scratch units block by block)
// must be those of the loop with the sources outside, to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fields/basis_functions.hpp"
#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "engine/green_file/added_blocks_fill.hpp"
#include "engine/ground/segment_ground_correction.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/matrix_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/geometry_test_util.hpp"

namespace {


// Sources of new segment j on the equations of the new segments s1..s2 and
// of the new patch values q1..q2 (array column pc), rows of D held
// transposed with the block's first equation in array column 1; its load
// on its own equation when that lies in the block (added equations c0 + 1
// .. c0 + nr).
void new_segment_into_D(const AddedSizes& z, int j, int s1, int s2, int q1, int q2, int pc,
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

// The fill on one thread, sources outside, rows inside.
void fill_by_sources(cplx* MATB, cplx* MATC, cplx* MATD, int NLDB, int NLDC, int NLDD, double APXRNG,
            int EKMODE) {
  const MATSTO_t& M = MATSTO;
  const AddedSizes z = added_sizes();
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

// Where the added blocks stand in CMAT.
struct {
  int LOCB = 1, LOCC = 1, LOCD = 1, LOCX = 1;
} plan;

struct GfCase {
  const char* name;
  std::string stored;  // cards of the stored run up to its frequency (geometry, GE, ground)
  std::string added;   // geometry cards after GF, with the GE card
  bool loads;
  int ekmode;
  // Ground tables no ground gives (a damaged file): the integrals along the
  // segments reach their step limit, and the report gets the first hundred
  // warnings in the order of the loop over sources and a count of the rest.
  bool damaged_tables = false;
};

// B, C and D as a fill leaves them: the areas in core and the records of
// units 12, 14 and 15; and the report it writes.
struct Filled {
  std::vector<cplx> core;
  std::string files[3];
  std::string report;
};

// The stored structure read back from NGF2D.KAV after GF with the added parts, its
// ground and loads set as a frequency step sets them, and the added
// blocks planned in `room` complex words beyond the stored matrix (0: all
// of the build's reserve).
void set_up(const GfCase& c, long room) {
  geomtest::run_geomin("GF\n" + c.added, 500);
  ASSERT_NE(MATSTO.IMAT, 0) << c.name;
  const STRCNT_t& S = STRCNT;
  NETWRK.NEQ = S.NSEGF + 2 * S.NPATF;
  NETWRK.NEQ2 = (S.NSEG - S.NSEGF) + 2 * (S.NPAT - S.NPATF) + SEGBAS.NNGFJS + 2 * SEGBAS.NNGFJP;
  ASSERT_GT(NETWRK.NEQ2, 0) << c.name;
  const cplx eps(10.0, -1.8);
  GNDPAR.GNDZR = 1.0 / std::sqrt(eps);
  GNDPAR.GNDFR = GNDPAR.IGTYP == 2 ? (eps - 1.0) / (eps + 1.0) : cplx(1.0, 0.0);
  SWAVE.SWZR = GNDPAR.GNDZR;
  SWAVE.SWZR2 = GNDPAR.GNDZR * GNDPAR.GNDZR;
  LOADZ.NLOADC = c.loads ? 1 : 0;
  LOADZ.LDNGF = c.loads ? 1 : 0;
  for (int i = 1; i <= S.NSEG; ++i)
    LOADZ.LOADIMP(i) = c.loads ? cplx(20.0 + i, -3.0 * i) : cplx(0.0, 0.0);
  const long reserve = room > 0 ? MATSTO.IMAT + room : IRESRV;
  NGFPLAN(NETWRK.NEQ, NETWRK.NEQ2, static_cast<int>(reserve), plan.LOCB, plan.LOCC,
          plan.LOCD, plan.LOCX);
}

template <class Fill>
Filled fill_with(Fill fill, int ekmode, const KernelRecords& before) {
  const MATSTO_t& M = MATSTO;
  const long first = plan.LOCB, last = plan.LOCD + static_cast<long>(NETWRK.NEQ2) * NETWRK.NEQ2;
  std::fill(CMAT.at(first), CMAT.at(first) + (last - first), cplx(7.0, -7.0));
  before.restore();
  empty_gridint_cache();
  const std::string path = test_scratch_path("added_blocks_report.txt");
  EXPECT_TRUE(REPORT.open_write(path));
  fill(CMAT.at(plan.LOCB), CMAT.at(plan.LOCC), CMAT.at(plan.LOCD), M.NBRROW, NETWRK.NEQ,
       NETWRK.NEQ2, 0.3, ekmode);
  write_warning_counts();
  REPORT.close();
  Filled f;
  f.report = read_file(path);
  std::remove(path.c_str());
  f.core.assign(CMAT.at(first), CMAT.at(first) + (last - first));
  if (M.ICASX != 1) {
    const int units[3] = {12, 14, 15};
    for (int k = 0; k < 3; ++k) f.files[k] = read_file("fort." + std::to_string(units[k]));
  }
  return f;
}

}  // namespace

TEST(AddedUnknownsOrder, BlocksFilledAsByTheLoopOverSources) {
  const GfCase cases[] = {
      {"wire joined to a stored wire and a wire near it, loads",
       "GW 1 12 0 0 -0.25 0 0 0.05 0.001\nGW 4 5 0.05 0.1 -0.2 0.05 0.2 0.2 0.002\nGE 0\n",
       "GW 2 5 0 0 0.05 0 0 0.3 0.001\nGW 3 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGE 0\n", true, 0},
      {"extended kernel, wires at a junction of stored wires",
       "GW 1 5 -0.2 0 0 0 0 0 0.003\nGW 2 5 0 0 0 0.2 0 0 0.003\nGE 0\n",
       "GW 3 5 0 0 0 0 0 0.2 0.003\nGW 4 7 0.1 0.1 -0.1 0.1 0.1 0.2 0.002\nGE 0\n", false, 1},
      {"monopole on a stored plate over a reflecting ground, new patches, loads",
       "SM 3 3 -0.3 -0.3 0.2 0.3 -0.3 0.2\nSC 0 0 0.3 0.3 0.2\nGW 7 3 0.25 0.25 0.3 0.25 0.25 0.5 0.001\n"
       "GE 0\nGN 0 0 0 0 10 0.01\n",
       "GW 1 6 0 0 0.2 0 0 0.44 0.001\nGW 2 4 0.3 0.1 0.0 0.3 0.1 0.3 0.001\n"
       "SM 1 1 -0.1 0.4 0.1 0.1 0.4 0.1\nSC 0 0 0.1 0.6 0.1\nGE 0\n", true, 0},
      {"stored wires and patches in four rotated sections over a perfect ground",
       "GW 1 4 0.3 0 0.1 0.3 0 0.3 0.001\nSM 2 2 0.05 0.05 0.1 0.25 0.05 0.1\nSC 0 0 0.25 0.25 0.1\n"
       "GR 0 4\nGE 1\nGN 1\n",
       "GW 5 5 0 0 0.15 0 0 0.4 0.001\nGW 6 2 0.3 0 0.3 0.3 0 0.4 0.001\nGE 1\n", true, 0},
      {"wires joined over a Sommerfeld ground",
       "GW 1 9 -0.25 0 0.1 0.25 0 0.1 0.001\nGE 0\nGN 2 0 0 0 10 0.01\n",
       "GW 2 9 -0.24 0.1 0.1 0.24 0.1 0.1 0.001\nGW 3 3 0.25 0 0.1 0.25 0 0.25 0.001\nGE 0\n",
       false, 0},
      {"fewer wires joined over a Sommerfeld ground from damaged tables",
       "GW 1 3 -0.15 0 0.1 0.15 0 0.1 0.001\nGE 0\nGN 2 0 0 0 10 0.01\n",
       "GW 2 2 -0.1 0.1 0.1 0.1 0.1 0.1 0.001\nGW 3 1 0.15 0 0.1 0.15 0 0.2 0.001\nGE 0\n",
       true, 0, true},
  };
  bool seen[5] = {};
  for (const GfCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DeckRun w = run_deck("CM stored\nCE\n" + c.stored + "FR 0 1 0 0 299.8\nWG\nEN\n", 500);
    ASSERT_EQ(w.status, 0) << w.report;
    const std::string file = read_file(w.dir + "/NGF2D.KAV");
    // In core, then on files in blocks of about a third and a seventh of
    // the added unknowns (the reduced matrix in core or in blocks).
    for (int share : {0, 3, 7}) {
      if (c.damaged_tables && share > 0) break;
      ScratchDir scratch;
      {
        std::FILE* f = std::fopen("NGF2D.KAV", "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
      }
      const std::string report = test_scratch_path("added_blocks_report.txt");
      ASSERT_TRUE(REPORT.open_write(report));
      reset_records(500);
      long room = 0;
      if (share > 0) {
        // Enough for the case to plan; the blocks follow from it.
        geomtest::run_geomin("GF\n" + c.added, 500);
        const int neq = STRCNT.NSEGF + 2 * STRCNT.NPATF;
        const int neq2 = (STRCNT.NSEG - STRCNT.NSEGF) + 2 * (STRCNT.NPAT - STRCNT.NPATF) +
                         SEGBAS.NNGFJS + 2 * SEGBAS.NNGFJP;
        room = (2L * neq + neq2) * std::max(1, neq2 / share);
      }
      set_up(c, room);
      if (::testing::Test::HasFatalFailure()) return;
      REPORT.close();
      std::remove(report.c_str());
      // One point of the third grid, which the integrals of this structure
      // cross now and then.
      if (c.damaged_tables)
        for (int q = 1; q <= 4; ++q) GRIDTAB.at(3, 2, 2, q) = std::nan("");
      seen[MATSTO.ICASX] = true;
      SCOPED_TRACE("ICASX " + std::to_string(MATSTO.ICASX) + ", " + std::to_string(MATSTO.NBRBLK) +
                   " row blocks of B, " + std::to_string(MATSTO.NBCBLK) + " blocks of C and D");
      const KernelRecords before = KernelRecords::save();
      const Filled ref = fill_with(fill_by_sources, c.ekmode, before);
      for (int threads : {1, 3, 0}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        set_thread_count(threads);
        const Filled got = fill_with(FILLNG, c.ekmode, before);
        EXPECT_TRUE(got.core.size() == ref.core.size() &&
                    std::memcmp(got.core.data(), ref.core.data(), ref.core.size() * sizeof(cplx)) == 0)
            << "B, C and D in core";
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(got.files[k] == ref.files[k]) << "unit " << k;
        EXPECT_EQ(got.report, ref.report);
      }
      set_thread_count(0);
      if (c.damaged_tables) {
        EXPECT_NE(ref.report.find(" ROM2 -- STEP SIZE LIMITED AT Z ="), std::string::npos);
        EXPECT_NE(ref.report.find("MORE ROM2 STEP SIZE LIMITED WARNINGS WERE NOT WRITTEN"),
                  std::string::npos);
      }
    }
  }
  EXPECT_TRUE(seen[1] && seen[3] && seen[4]) << "the cases must cover ICASX 1, 3 and 4";
}
