// Block records on the scratch units: their bytes on disk, the halves of the
// work area they address, the regrouping of B from row into column blocks,
// and every way a scratch record can fail, each a stop with status 1.
#include "engine/matrix/scratch_blocks.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/matrix/out_of_core_lu.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "shared/fmt.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/report_capture.hpp"

namespace {

std::vector<unsigned char> file_bytes(const std::string& name) {
  const std::string s = read_file(name);
  return {s.begin(), s.end()};
}

std::uint32_t count_at(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// A block record is a 4-byte little-endian byte count, 16 bytes per complex
// element (real part, then imaginary part, little-endian doubles) and the
// count again.  The word ranges 1..2c and 2c+1..4c address the two halves
// of the work area; NBLKS records are read one after the other into the
// same elements, so the last one read stays.
TEST(BlockRecords, BytesOnDiskAndTheHalvesOfTheWorkArea) {
  reset_records(500);
  ScratchDir dir;
  const int c = 3;
  std::vector<cplx> a(2 * c);
  for (int k = 0; k < 2 * c; ++k) a[k] = cplx(k + 1, -0.5 * (k + 1));
  BLKPUT(a.data(), 15, 1, 2 * c);          // elements 1..3
  BLKPUT(a.data(), 15, 2 * c + 1, 4 * c);  // elements 4..6
  scratch_rewind(15);

  const auto b = file_bytes("fort.15");
  ASSERT_EQ(b.size(), 2u * (8 + 16 * c));
  for (size_t rec : {size_t(0), size_t(8 + 16 * c)}) {
    EXPECT_EQ(count_at(b, rec), 16u * c);
    EXPECT_EQ(count_at(b, rec + 4 + 16 * c), 16u * c);
  }
  double first[2];
  std::memcpy(first, b.data() + 4, 16);
  EXPECT_EQ(first[0], 1.0);
  EXPECT_EQ(first[1], -0.5);
  std::memcpy(first, b.data() + 8 + 16 * c + 4, 16);
  EXPECT_EQ(first[0], 4.0);
  EXPECT_EQ(first[1], -2.0);

  std::vector<cplx> g(2 * c, cplx(0.0, 0.0));
  BLKGET(g.data(), 15, 2 * c + 1, 4 * c, 1, 1);  // record 1 into the second half
  for (int k = 0; k < c; ++k) {
    EXPECT_EQ(g[k], cplx(0.0, 0.0));
    EXPECT_EQ(g[c + k], a[k]);
  }
  scratch_rewind(15);
  BLKGET(g.data(), 15, 1, 2 * c, 2, 1);  // both records into the first half
  for (int k = 0; k < c; ++k) EXPECT_EQ(g[k], a[c + k]);
}

// B (NEQ x NEQ2) as row blocks on unit 14 becomes column blocks on unit 16:
// record jb holds columns coff+1 .. coff+nc, each all NEQ rows, whatever the
// two partitions, short last blocks included.  Both units are left rewound.
TEST(BlockRecords, RowBlocksOfBBecomeColumnBlocks) {
  struct Case {
    int neq, neq2, nbrrow, nbcrc;
  } cases[] = {{7, 5, 3, 2}, {6, 4, 6, 4}, {9, 7, 4, 3}, {5, 6, 2, 6}, {1, 1, 1, 1}};
  for (const Case& cs : cases) {
    SCOPED_TRACE("NEQ=" + std::to_string(cs.neq) + " NEQ2=" + std::to_string(cs.neq2) + " rows " +
                 std::to_string(cs.nbrrow) + " cols " + std::to_string(cs.nbcrc));
    reset_records(500);
    ScratchDir dir;
    MATSTO_t& M = MATSTO;
    M.NBRROW = cs.nbrrow;
    block_rule(cs.neq, cs.nbrrow, M.NBRBLK, M.NBRLST);
    M.NBCRC = cs.nbcrc;
    block_rule(cs.neq2, cs.nbcrc, M.NBCBLK, M.NBCLST);
    auto B = [](int i, int j) { return cplx(i, 100 + j); };
    // Row block of nr rows: for each added unknown in turn, its nr values.
    for (int ib = 1; ib <= M.NBRBLK; ++ib) {
      const int nr = ib == M.NBRBLK ? M.NBRLST : M.NBRROW, r0 = (ib - 1) * M.NBRROW;
      std::vector<cplx> rec;
      for (int j = 1; j <= cs.neq2; ++j)
        for (int i = 1; i <= nr; ++i) rec.push_back(B(r0 + i, j));
      BLKPUT(rec.data(), 14, 1, 2L * static_cast<long>(rec.size()));
    }
    std::vector<cplx> matb(static_cast<size_t>(cs.neq) * cs.nbcrc);
    std::vector<cplx> matc(static_cast<size_t>(cs.nbrrow) * cs.neq2);
    BLKXPO(matb.data(), matc.data(), cs.neq, cs.nbrrow, cs.neq2);

    std::vector<unsigned char> raw;
    for (int jb = 1; jb <= M.NBCBLK; ++jb) {
      const int nc = jb == M.NBCBLK ? M.NBCLST : M.NBCRC, c0 = (jb - 1) * M.NBCRC;
      ASSERT_TRUE(scratch_unit(16).read(raw)) << "column block " << jb;
      ASSERT_EQ(raw.size(), sizeof(cplx) * nc * cs.neq);
      std::vector<cplx> col(raw.size() / sizeof(cplx));
      std::memcpy(col.data(), raw.data(), raw.size());
      for (int j = 1; j <= nc; ++j)
        for (int i = 1; i <= cs.neq; ++i)
          EXPECT_EQ(col[(i - 1) + static_cast<size_t>(cs.neq) * (j - 1)], B(i, c0 + j));
    }
    EXPECT_FALSE(scratch_unit(16).read(raw));
    ASSERT_TRUE(scratch_unit(14).read(raw));  // unit 14 rewound, still whole
    EXPECT_EQ(raw.size(), sizeof(cplx) * (M.NBRBLK == 1 ? M.NBRLST : M.NBRROW) * cs.neq2);
  }
}

// Every failing scratch record ends the run at once with status 1 and a
// message naming its unit: the unit ends early (the EOF line with the
// caller's code), a record of another length, a frame whose counts
// disagree, a file cut inside a record, a write refused for a full disk or
// the file-size limit, a file that cannot be opened, and a factorisation
// whose work unit fills up halfway (no factorisation-time line follows).
TEST(BlockRecordsDeathTest, FailingRecordsStopTheRunNamingTheUnit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* line;  // the report's last line starts with this
  };
  std::vector<cplx> buf(64, cplx(0.25, -1.0));
  auto limit_file_size = [](rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);  // a refused write returns EFBIG instead
    rlimit r{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &r);
  };
  const Case cases[] = {
      {"unit ends", [&] { BLKGET(buf.data(), 11, 1, 8, 1, 602); },
       "  EOF ON UNIT 11  NBLKS=   1  NEOF=   602"},
      {"second of two records missing",
       [&] {
         BLKPUT(buf.data(), 13, 1, 8);
         scratch_rewind(13);
         BLKGET(buf.data(), 13, 1, 8, 2, 121);
       },
       "  EOF ON UNIT 13  NBLKS=   2  NEOF=   121"},
      {"record of another length",
       [&] {
         BLKPUT(buf.data(), 11, 1, 6);
         scratch_rewind(11);
         BLKGET(buf.data(), 11, 1, 8, 1, 17);
       },
       " ERROR - RECORD OF 48 BYTES ON SCRATCH UNIT 11 (fort.11), 64 EXPECTED  "
       "NEOF= 17"},
      {"counts disagree",
       [&] {
         BLKPUT(buf.data(), 12, 1, 8);
         std::FILE* f = std::fopen("fort.12", "r+b");
         std::fseek(f, 4 + 64, SEEK_SET);
         std::fputc(0x7f, f);
         std::fclose(f);
         scratch_rewind(12);
         BLKGET(buf.data(), 12, 1, 8, 1, 18);
       },
       " ERROR - DAMAGED RECORD ON SCRATCH UNIT 12 (fort.12)  NEOF= 18"},
      {"file cut inside a record",
       [&] {
         BLKPUT(buf.data(), 14, 1, 8);
         scratch_rewind(14);
         std::vector<unsigned char> rec;
         scratch_unit(14).read(rec);
         BLKPUT(buf.data(), 14, 1, 8);
         EXPECT_EQ(truncate("fort.14", 72 + 40), 0);
         scratch_rewind(14);
         BLKGET(buf.data(), 14, 1, 8, 2, 122);
       },
       " ERROR - DAMAGED RECORD ON SCRATCH UNIT 14 (fort.14)  NEOF= 122"},
      {"disk full",
       [&] {
         EXPECT_EQ(symlink("/dev/full", "fort.12"), 0);
         BLKPUT(buf.data(), 12, 1, 8);
       },
       " ERROR WRITING fort.12: No space left on device - THE RUN IS STOPPED"},
      {"file-size limit",
       [&] {
         BLKPUT(buf.data(), 16, 1, 8);
         limit_file_size(100);
         BLKPUT(buf.data(), 16, 1, 8);
       },
       " ERROR WRITING fort.16: File too large - THE RUN IS STOPPED"},
      {"file cannot be opened",
       [&] {
         mkdir("fort.13", 0755);
         BLKPUT(buf.data(), 13, 1, 8);
       },
       " CANNOT OPEN SCRATCH FILE fort.13"},
      {"work unit fills during the factorisation",
       [&] {
         const int n = 8;
         MATSTO.NSCOL = 2;
         block_rule(n, 2, MATSTO.NSBLK, MATSTO.NSLAST);
         std::vector<cplx> m(n * n);
         for (int i = 0; i < n * n; ++i) m[i] = cplx(1.0 + (i % 7), (i * i) % 5);
         for (int b = 0; b < MATSTO.NSBLK; ++b) BLKPUT(m.data() + 2 * n * b, 11, 1, 4 * n);
         // room for one block record and a half on each unit
         limit_file_size(3 * (8 + 16 * 2 * n) / 2);
         std::vector<int> piv(n);
         BLKFAC(CMAT.data(), n, 1, piv.data(), 11, 12, 13, 14);
       },
       " ERROR WRITING fort.13: File too large - THE RUN IS STOPPED"},
  };
  // A death test's child runs this body again up to its own case, so each
  // case has its own report file, and the reports are read after all ran.
  auto report = [](size_t i) { return test_scratch_path("report_" + std::to_string(i) + ".txt"); };
  const size_t ncases = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < ncases; ++i) {
    SCOPED_TRACE(cases[i].what);
    auto body = [&] {
      reset_records(500);
      ScratchDir dir;
      REPORT.open_write(report(i));
      cases[i].run();
      std::exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(1), "");
  }
  for (size_t i = 0; i < ncases; ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto lines = split_lines(read_file(report(i)));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(cases[i].line, 0), 0u) << lines.back();
    for (const auto& l : lines) EXPECT_EQ(l.find("CP TIME TAKEN"), std::string::npos);
  }
}
