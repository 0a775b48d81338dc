#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/matrix/storage_plan.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/report_capture.hpp"

namespace {

constexpr int kResrv = 25000000;  // complex words of the 5000 build

std::string i5(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%5d", v);
  std::string s = b;
  return s.size() > 5 ? std::string(5, '*') : s;
}

std::string file_storage_line(int nblk, int ncol, int nlast) {
  return " MATRIX FILE STORAGE -  NO. BLOCKS=" + i5(nblk) + " COLUMNS PER BLOCK=" + i5(ncol) +
         " COLUMNS IN LAST BLOCK=" + i5(nlast);
}

struct Plan {
  int mcase, nfblk, nfcol, nflast, nsblk, nscol, nslast, imat;
};

Plan plan_of() {
  const MATSTO_t& m = MATSTO;
  return {m.MCASE, m.NFBLK, m.NFCOL, m.NFLAST, m.NSBLK, m.NSCOL, m.NSLAST, m.IMAT};
}

}  // namespace

// The storage cases with the whole array of the 5000 build, without and
// with the reserve a WG card holds back (half the array).
TEST(StoragePlan, CasesOfTheLargestBuild) {
  reset_records(500);
  struct Case {
    int nrow, ncol, ngfrsv;
    Plan want;
    std::vector<std::string> report;
  };
  const int wg = kResrv / 2;
  const std::vector<Case> cases = {
      // whole matrix in core, no report line
      {5000, 5000, 0, {1, 1, 5000, 5000, -1, -1, -1, 25000000}, {}},
      // the same after a WG card: out of core, min(25e6/10000, 12.5e6/5000) = 2500
      {5000, 5000, wg, {3, 2, 2500, 2500, 2, 2500, 2500, 12500000},
       {"", "", file_storage_line(2, 2500, 2500)}},
      // 25e6/12000 = 2083 < 25e6/6000; 6000 - 2*2083 = 1834 in the last block
      {6000, 6000, 0, {3, 3, 2083, 1834, 3, 2083, 1834, 12498000},
       {"", "", file_storage_line(3, 2083, 1834)}},
      {4000, 4000, wg, {3, 2, 3125, 875, 2, 3125, 875, 12500000},
       {"", "", file_storage_line(2, 3125, 875)}},
      // three sections: fill blocks of 25e6/9000 = 2777 rows; sections fit
      {3000, 9000, 0, {4, 2, 2777, 223, 1, 3000, 3000, 9000000},
       {"", "", file_storage_line(2, 2777, 223), " SUBMATRICIES FIT IN CORE"}},
      // two sections of 6000: 36e6 > room, partitioned in 25e6/12000 = 2083
      {6000, 12000, 0, {5, 3, 2083, 1834, 3, 2083, 1834, 12498000},
       {"", "", file_storage_line(3, 2083, 1834),
        " SUBMATRIX PARTITIONING -  NO. BLOCKS=    3 COLUMNS PER BLOCK= 2083 COLUMNS IN LAST BLOCK= 1834"}},
      // two sections in core
      {2000, 4000, 0, {2, 1, 2000, 2000, -1, -1, -1, 8000000}, {}},
  };
  for (const Case& c : cases) {
    MATSTO = MATSTO_t{};
    MATSTO.NSBLK = MATSTO.NSCOL = MATSTO.NSLAST = -1;  // in-core plans leave them alone
    ReportCapture rep("plan");
    const int nsect = c.ncol / c.nrow;
    MATPLAN(c.nrow, c.ncol, kResrv, c.ngfrsv, (nsect & (nsect - 1)) == 0 ? 1 : 0);
    const Plan p = plan_of();
    SCOPED_TRACE(std::to_string(c.nrow) + "/" + std::to_string(c.ncol) + " reserve " +
                 std::to_string(c.ngfrsv));
    EXPECT_EQ(p.mcase, c.want.mcase);
    EXPECT_EQ(p.nfblk, c.want.nfblk);
    EXPECT_EQ(p.nfcol, c.want.nfcol);
    EXPECT_EQ(p.nflast, c.want.nflast);
    EXPECT_EQ(p.nsblk, c.want.nsblk);
    EXPECT_EQ(p.nscol, c.want.nscol);
    EXPECT_EQ(p.nslast, c.want.nslast);
    EXPECT_EQ(p.imat, c.want.imat);
    EXPECT_EQ(rep.lines(), c.report);
  }
}

// The WG reserve of a build is half its array: a structure that fills the
// 500 build exactly goes out of core once the reserve is held back.
TEST(StoragePlan, ReserveOfTheSmallBuild) {
  reset_records(500);
  MATPLAN(500, 500, IRESRV, 0, 0);
  EXPECT_EQ(MATSTO.MCASE, 1);
  MATPLAN(500, 500, IRESRV, NWGRSV, 0);
  EXPECT_EQ(MATSTO.MCASE, 3);
  EXPECT_EQ(MATSTO.NFCOL, 250);  // min(250000/1000, 125000/500)
  EXPECT_EQ(MATSTO.NFBLK, 2);
  EXPECT_EQ(MATSTO.NFLAST, 250);
}

TEST(BlockRule, CountsAndLastBlock) {
  struct Case { int n, c, nblk, nlast; };
  for (Case k : {Case{6000, 2083, 3, 1834}, Case{10, 10, 1, 10}, Case{11, 10, 2, 1},
                 Case{1, 5, 1, 1}, Case{3000, 1275, 3, 450}}) {
    int nb = 0, nl = 0;
    block_rule(k.n, k.c, nb, nl);
    EXPECT_EQ(nb, k.nblk) << k.n << "/" << k.c;
    EXPECT_EQ(nl, k.nlast) << k.n << "/" << k.c;
  }
}

TEST(SectionTransform, PlaneSymmetryTables) {
  reset_records(500);
  MATPLAN(10, 20, kResrv, 0, 1);
  EXPECT_EQ(MATSTO.MCASE, 2);
  EXPECT_EQ(SYMROT(1, 1), cplx(1, 0));
  EXPECT_EQ(SYMROT(1, 2), cplx(1, 0));
  EXPECT_EQ(SYMROT(2, 1), cplx(1, 0));
  EXPECT_EQ(SYMROT(2, 2), cplx(-1, 0));

  MATPLAN(10, 40, kResrv, 0, 1);
  const int want4[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
  for (int k = 1; k <= 4; ++k)
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(SYMROT(k, m), cplx(want4[k - 1][m - 1], 0)) << k << m;

  // Eight sections: the rows are mutually orthogonal +-1 vectors.
  MATPLAN(10, 80, kResrv, 0, 1);
  for (int k = 1; k <= 8; ++k)
    for (int l = 1; l <= 8; ++l) {
      cplx s = 0;
      for (int m = 1; m <= 8; ++m) s += SYMROT(k, m) * SYMROT(l, m);
      EXPECT_EQ(s, cplx(k == l ? 8 : 0, 0));
    }
}

TEST(SectionTransform, RotationalTables) {
  reset_records(500);
  MATPLAN(10, 30, kResrv, 0, -1);
  const double h = std::sqrt(3.0) / 2;
  EXPECT_NEAR(SYMROT(2, 2).real(), -0.5, 1e-10);
  EXPECT_NEAR(SYMROT(2, 2).imag(), h, 1e-10);
  EXPECT_NEAR(SYMROT(3, 3).real(), -0.5, 1e-10);
  EXPECT_NEAR(SYMROT(3, 3).imag(), h, 1e-10);  // angle 4*2pi/3
  EXPECT_NEAR(SYMROT(2, 3).real(), -0.5, 1e-10);
  EXPECT_NEAR(SYMROT(2, 3).imag(), -h, 1e-10);
  EXPECT_EQ(SYMROT(2, 3), SYMROT(3, 2));
  // Six sections: the table is the discrete Fourier matrix.
  MATPLAN(4, 24, kResrv, 0, 0);
  for (int k = 2; k <= 6; ++k)
    for (int m = 2; m <= 6; ++m) {
      const double th = 2 * M_PI * (k - 1) * (m - 1) / 6;
      EXPECT_NEAR(SYMROT(k, m).real(), std::cos(th), 1e-9);
      EXPECT_NEAR(SYMROT(k, m).imag(), std::sin(th), 1e-9);
    }
}

// Errors end the run with a nonzero status after their record.
TEST(StoragePlanDeathTest, ErrorsStopTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* tag;
    int nrow, ncol, resrv, isymf;
    std::vector<std::string> report;  // expected when the writer is linked
  };
  const std::vector<Case> cases = {
      // too small for even one out-of-core column: IRESRV/(2*60) = 0
      {"err_small", 60, 60, 100, 0, {" ERROR - INSUFFICIENT STORAGE FOR MATRIX   60   60"}},
      // numbers beyond the I5 fields come out as asterisks
      {"err_stars", 200000, 200000, 250000, 0,
       {" ERROR - INSUFFICIENT STORAGE FOR MATRIX**********"}},
      // sections with symmetry, out of core: fill blocks of IRESRV/NCOL = 0
      {"err_sect", 300, 600, 500, 1,
       {" ERROR - INSUFFICIENT STORAGE FOR MATRIX  300  600"}},
      {"err_sym", 3, 10, kResrv, 1, {" SYMMETRY ERROR - NROW,NCOL=    3   10"}},
      {"err_plane3", 3, 9, kResrv, 1, {}},
      {"err_rot17", 2, 34, kResrv, -1, {}},
  };
  for (const Case& c : cases) {
    const std::string path = test_scratch_path("report_" + std::string(c.tag) + ".txt");
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
          reset_records(500);
          REPORT.open_write(path);
          MATPLAN(c.nrow, c.ncol, c.resrv, 0, c.isymf);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "")
        << c.tag;
    if (!c.report.empty()) {
      EXPECT_EQ(split_lines(read_file(path)), c.report) << c.tag;
    } else if (c.report.empty()) {
      EXPECT_EQ(split_lines(read_file(path)).size(), 1u) << c.tag;  // our own line
    }
  }
}

// The blocks of unknowns added to a stored structure, in the 5000 build.
TEST(AddedUnknownPlan, CasesAndBlocks) {
  struct Case {
    const char* name;
    int mcase, imat, neq, neq2;
    int icasx, nbrblk, nbrrow, nbrlst, nbcblk, nbcrc, nbclst, locb;
  };
  const Case cases[] = {
      // everything fits behind the stored matrix
      {"in core", 1, 1000000, 1000, 500, 1, 1, 1000, 1000, 1, 500, 500, 1000001},
      // free 12,750,000 < 2*10,500,000 + 9,000,000; D fits in it: NBCRC = free/(2 NEQ + NEQ2)
      // = 1275, B rows (free - 3500*1275)/3000 = 2762
      {"files, D in core", 1, 12250000, 3500, 3000, 3, 2, 2762, 738, 3, 1275, 450, 12250001},
      // stored matrix on files (12,500,000 words in core): 2*4000*2000 + 4e6 = 20e6 is more
      // than the 12,500,000 left but not than the whole array, and B (8e6) fits in what is left
      {"in core, stored matrix on files", 3, 12500000, 4000, 2000, 2, 1, 4000, 4000, 1, 2000,
       2000, 1},
      // D = 6000^2 = 36e6 beyond the free 15e6: factored in blocks of
      // min(15e6/(2000+6000), 15e6/12000) = 1250
      {"files, D in blocks", 1, 10000000, 1000, 6000, 4, 1, 1000, 1000, 5, 1250, 1000, 10000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_records(500);
    ReportCapture rep(std::string("ngfplan_") + std::to_string(c.icasx));
    MATSTO.MCASE = c.mcase;
    MATSTO.IMAT = c.imat;
    int locb = 0, locc = 0, locd = 0, locx = 0;
    NGFPLAN(c.neq, c.neq2, kResrv, locb, locc, locd, locx);
    const MATSTO_t& m = MATSTO;
    EXPECT_EQ(m.ICASX, c.icasx);
    EXPECT_EQ((std::vector<int>{m.NBRBLK, m.NBRROW, m.NBRLST, m.NBCBLK, m.NBCRC, m.NBCLST}),
              (std::vector<int>{c.nbrblk, c.nbrrow, c.nbrlst, c.nbcblk, c.nbcrc, c.nbclst}));
    EXPECT_EQ(locb, c.locb);
    // C and D follow B, each after the block of B (and C) that is in core.
    const long long bsize = static_cast<long long>(c.neq) * c.nbcrc;
    EXPECT_EQ(locc, locb + bsize);
    EXPECT_EQ(locd, locc + bsize);
    EXPECT_EQ(locx, c.imat + 1);
    EXPECT_LE(locd - 1 + static_cast<long long>(c.neq2) * c.nbcrc, kResrv);
    const auto l = rep.lines();
    ASSERT_GE(l.size(), 3u);
    char i4[8];
    std::snprintf(i4, sizeof i4, "%4d", c.neq2);
    EXPECT_EQ(l[2], std::string(" N.G.F. - NUMBER OF NEW UNKNOWNS IS") + i4);
    EXPECT_EQ(l.size(), c.icasx == 1 ? 3u : 6u);
  }
}

TEST(AddedUnknownPlan, NothingAddedIsTheFirstCase) {
  reset_records(500);
  ReportCapture rep("ngfplan_empty");
  MATSTO.MCASE = 1;
  MATSTO.IMAT = 400;
  int locb = 0, locc = 0, locd = 0, locx = 0;
  NGFPLAN(20, 0, kResrv, locb, locc, locd, locx);
  EXPECT_EQ(MATSTO.ICASX, 1);
  EXPECT_EQ(rep.lines(), (std::vector<std::string>{"", "", " N.G.F. - NUMBER OF NEW UNKNOWNS IS   0"}));
}

TEST(AddedUnknownPlanDeathTest, TooSmallStopsWithTheFieldsOfItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = test_scratch_path("report_ngfplan_error.txt");
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        reset_records(500);
        REPORT.open_write(path);
        MATSTO.MCASE = 1;
        MATSTO.IMAT = kResrv - 10;
        int loc[4] = {};
        NGFPLAN(5, 3, kResrv, loc[0], loc[1], loc[2], loc[3]);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // IRESRV and IMAT do not fit their I5 fields.
  EXPECT_EQ(split_lines(read_file(path)),
            (std::vector<std::string>{
                " ERROR - INSUFFICIENT STORAGE FOR INTERACTION MATRICIES  IRESRV,IMAT,NEQ,NEQ2 "
                "=**********    5    3"}));
}
