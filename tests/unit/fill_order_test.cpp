// The fill works through the equation rows one by one, each by every
// source in turn, on several threads.  Every element must receive the same
// additions in the same order as in the loop with the sources outside and
// the rows inside, so the matrix is the same to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fields/basis_functions.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "shared/thread_pool.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/geometry_test_util.hpp"

namespace {

// The fill with the sources outside: for each source segment its basis
// function, its field on every segment row and every patch row, its load;
// then the patch sources section by section.
void fill_by_sources(int NLDM, cplx* CMAT, double APXRNG, int EKMODE) {
  const MATSTO_t& M = MATSTO;
  const int NSEG = STRCNT.NSEG, NPAT = STRCNT.NPAT;
  const int NSEGC = STRCNT.NSEGC, NPATC = STRCNT.NPATC;
  // One symmetric section holds NSEGC segment unknowns followed by two for each of its NPATC
  // patches. Only one section's equations are filled, but against the sources of all NSECT
  // sections.
  const int NEQSEC = NSEGC + 2 * NPATC;
  const int NSECT = (NSEG + 2 * NPAT) / NEQSEC;
  SRCELM.ELAPX = APXRNG;
  SRCELM.ELEK = EKMODE;
  // Takes a 1-based column, which holds one equation, with the source unknowns running down it.
  // The product is widened to long so that a large matrix does not overflow int.
  auto column = [&](int c) { return CMAT + static_cast<long>(NLDM) * (c - 1); };
  for (int b = 1; b <= M.NFBLK; ++b) {
    const int ncol = b == M.NFBLK ? M.NFLAST : M.NFCOL;
    std::fill(CMAT, CMAT + static_cast<long>(NLDM) * ncol, cplx(0.0, 0.0));
    const int r1 = (b - 1) * M.NFCOL + 1, r2 = r1 + ncol - 1;
    // Splits the block's equations into segment rows r1..rw2 and patch rows p1..p2, the latter
    // counted from the first patch equation; pc is the column where they start. With NSEGC 5,
    // NPATC 4 and a block of equations 1 to 13, rw2 is 5, p1..p2 is 1..8 and pc is 6. Without
    // patches p2 falls below p1 and the patch calls are skipped.
    const int rw2 = std::min(r2, NSEGC), p1 = std::max(r1 - NSEGC, 1), p2 = r2 - NSEGC;
    const int pc = r1 <= NSEGC ? NSEGC - r1 + 2 : 1;
    for (int j = 1; j <= NSEG; ++j) {
      TRIO(j);
      for (int k = 1; k <= SEGBAS.NBAS; ++k) {
        const int s = SEGBAS.BASJ(k);
        // Turns a segment number into its unknown's index by stepping over the patch unknowns of
        // the earlier sections. With NSEGC 3 and NPATC 4, segment 5 becomes 5 + 1 * 8 = 13, the
        // second unknown of section 2. This must come before the field and load additions, which
        // use the new indices.
        SEGBAS.BASJ(k) = s + ((s - 1) / NSEGC) * 2 * NPATC;
      }
      if (r1 <= rw2) ZWIRWI(j, r1, rw2, CMAT, NLDM, CMAT, NLDM, 1);
      if (p1 <= p2) ZPATWI(j, p1, p2, column(pc), NLDM, CMAT, NLDM, 1);
      if (LOADZ.NLOADC != 0 && j <= NSEGC) {
        const int c = j - (b - 1) * M.NFCOL;
        // The load belongs to segment j's own equation, so it is added only if that column lies in
        // this block. At the segment centre the sine term vanishes, which leaves A + C as the
        // current through the load.
        if (c >= 1 && c <= ncol)
          for (int k = 1; k <= SEGBAS.NBAS; ++k)
            column(c)[SEGBAS.BASJ(k) - 1] -= (SEGBAS.BASA(k) + SEGBAS.BASC(k)) * LOADZ.LOADIMP(j);
      }
    }
    if (NPAT > 0)
      for (int s = 1; s <= NSECT; ++s) {
        const int pf = (s - 1) * NPATC + 1, pl = s * NPATC;
        // First patch unknown of section s: with NSEGC 3 and NPATC 4, section 2 has patches 5 to 8
        // and u0 = 11 + 3 + 1 = 15.
        const long u0 = static_cast<long>(s - 1) * NEQSEC + NSEGC + 1;
        if (r1 <= rw2) ZWIRPA(pf, pl, r1, rw2, CMAT + (u0 - 1), CMAT, 0, NLDM, 1);
        if (p1 <= p2) ZPATPA(pf, pl, p1, p2, column(pc) + (u0 - 1), NLDM, 1);
      }
    // Has to wait until all segment and patch sources are added, because it works on complete
    // columns across the sections.
    if (NSECT > 1)
      for (int c = 1; c <= ncol; ++c) combine_modes(column(c), NEQSEC, NSECT);
  }
}

struct FillCase {
  const char* name;
  std::string geometry;  // cards up to GE
  int ignd, igtyp;       // ground: 1 free space; 2 with type 1 perfect, 0 reflection coefficients
  bool loads;
  int ekmode;
};

// Fills the matrix with the reference loop, keeps a copy, then has FILLZ fill the same storage at
// several thread settings and compares the bytes.
void expect_same_matrix(const FillCase& c) {
  geomtest::run_geomin(c.geometry);
  SEGGEO.WAVLEN = 1.0;
  GNDPAR.IGND = c.ignd;
  GNDPAR.IGTYP = c.igtyp;
  GNDPAR.GNDFR = cplx(1.0, 0.0);
  GNDPAR.GNDZR = 1.0 / std::sqrt(cplx(12.0, -6.0));
  LOADZ.NLOADC = c.loads ? 1 : 0;
  // Each segment gets a different impedance, 21 - 3j for the first and 22 - 6j for the second, so
  // a load put on the wrong segment changes the matrix.
  for (int i = 1; i <= STRCNT.NSEG; ++i)
    LOADZ.LOADIMP(i) = c.loads ? cplx(20.0 + i, -3.0 * i) : cplx(0.0, 0.0);
  const int neq = STRCNT.NSEG + 2 * STRCNT.NPAT, neqsec = STRCNT.NSEGC + 2 * STRCNT.NPATC;
  // An empty structure would make the byte comparison pass without testing anything.
  ASSERT_GT(neq, 0) << c.name;
  MATSTO.IMAT = 0;
  MATPLAN(neqsec, neq, IRESRV, 0, STRCNT.ISYMF);
  // The reference loop starts each block at the beginning of CMAT, so the whole matrix is there to
  // compare only if it fits in one block.
  ASSERT_EQ(MATSTO.NFBLK, 1) << c.name;
  const long size = static_cast<long>(neq) * neqsec;
  fill_by_sources(neq, CMAT.data(), 1.0, c.ekmode);
  const std::vector<cplx> ref(CMAT.data(), CMAT.data() + size);
  for (int threads : {1, 4, 0}) {
    set_thread_count(threads);
    // Overwrites the reference values, so an element FILLZ fails to clear or set cannot match by
    // being left over.
    std::fill(CMAT.data(), CMAT.data() + size, cplx(7.0, 7.0));
    FILLZ(neq, CMAT.data(), 1.0, c.ekmode);
    // A byte comparison is stricter than ==: it also tells 0.0 from -0.0.
    EXPECT_EQ(0, std::memcmp(CMAT.data(), ref.data(), size * sizeof(cplx)))
        << c.name << ", threads " << threads;
  }
  set_thread_count(0);
}

// A closed box of six faces, 2 by 2 patches each, with its top at z = 0. The wire starts at (0.15,
// 0.15, 0), the centre of a top patch, so it joins the surface there. The GE card is left for the
// case to append.
const std::string kBoxWithMonopole =
    "SM 2 2 -0.3 -0.3 0 0.3 -0.3 0\nSC 0 0 0.3 0.3 0\n"
    "SM 2 2 -0.3 -0.3 -0.6 -0.3 0.3 -0.6\nSC 0 0 0.3 0.3 -0.6\n"
    "SM 2 2 0.3 -0.3 -0.6 0.3 0.3 -0.6\nSC 0 0 0.3 0.3 0\n"
    "SM 2 2 -0.3 -0.3 -0.6 -0.3 -0.3 0\nSC 0 0 -0.3 0.3 0\n"
    "SM 2 2 -0.3 0.3 -0.6 -0.3 0.3 0\nSC 0 0 0.3 0.3 0\n"
    "SM 2 2 -0.3 -0.3 -0.6 0.3 -0.3 -0.6\nSC 0 0 0.3 -0.3 0\n"
    "GW 1 5 0.15 0.15 0 0.15 0.15 0.24 0.001\n";

}  // namespace

TEST(FillOrder, SameMatrixAsTheLoopOverSources) {
  const FillCase cases[] = {
      {"bent wires with loads", "GW 1 7 0 0 -0.3 0 0 0.3 0.002\nGW 2 5 0 0 0.3 0.25 0.1 0.45 0.001\nGE 0\n",
       1, 0, true, 0},
      {"bent wires, extended kernel", "GW 1 7 0 0 -0.3 0 0 0.3 0.002\nGW 2 5 0 0 0.3 0.25 0.1 0.45 0.002\nGE 0\n",
       1, 0, false, 1},
      {"monopole on a perfect ground", "GW 1 9 0 0 0 0.05 0 0.25 0.001\nGW 2 4 0.2 0 0.1 0.2 0.3 0.1 0.001\nGE 1\n",
       2, 1, true, 0},
      {"wires over a finite ground", "GW 1 9 0 0 0.1 0.05 0 0.35 0.001\nGW 2 4 0.2 0 0.1 0.2 0.3 0.1 0.001\nGE 0\n",
       2, 0, false, 0},
      {"plane symmetry", "GW 1 4 0.05 0.1 0.1 0.2 0.3 0.25 0.001\nGX 0 111\nGE 0\n", 1, 0, true, 0},
      {"rotational symmetry", "GW 1 3 0.2 0 -0.1 0.25 0.05 0.2 0.001\nGR 0 5\nGE 0\n", 1, 0, true, 0},
      {"patches with a wire joined", kBoxWithMonopole + "GE 0\n", 1, 0, true, 0},
      {"patches and wire over a ground", "SM 2 2 -0.2 -0.2 0.3 0.2 -0.2 0.3\nSC 0 0 0.2 0.2 0.3\n"
       "GW 1 4 0.1 0.1 0.3 0.1 0.1 0.55 0.001\nGE 0\n", 2, 1, false, 0},
      {"patches in symmetric sections", "SM 2 2 0.05 0.05 0.2 0.3 0.05 0.2\nSC 0 0 0.3 0.3 0.2\n"
       "GW 1 3 0.1125 0.1125 0.2 0.3 0.2 0.45 0.001\nGX 0 110\nGE 0\n", 1, 0, false, 0},
  };
  // A failed ASSERT leaves only the helper, so the remaining cases still run.
  for (const FillCase& c : cases) expect_same_matrix(c);
}
