// A patch structure of about 2000 unknowns out of core in kav2d-1500 (its
// matrix array holds 2.25 million of the 4.2 million matrix elements) and
// in core in kav2d-5000: the same report to every printed digit, and the
// small build's peak resident memory under the whole matrix, since only
// two column blocks are in core at a time.  The tables of kav2d-500
// hold at most 500 patches, 1000 unknowns: that build cannot take it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "tests/patch_box_decks.hpp"
#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

TEST(LargeOutOfCore, TwoThousandUnknownsInTwoBlocksOfMemory) {
  // 13 x 13 patches a face, the one under the wire split in four: 1017
  // patches and 6 segments, 2040 unknowns.
  const std::string deck = "CM Leaning monopole on a closed box of 1014 patches\nCE\n" +
                           cube(13, 0, 0, 0.6) + "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\n" +
                           kBoxDeckTail;
  const int n = 2040;
  // First the small build, so that the largest child process measured so
  // far is its own.
  const DeckRun small = run_deck(deck, 1500);
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  const double peak = ru.ru_maxrss * 1024.0;
  const DeckRun big = run_deck(deck, 5000);
  ASSERT_EQ(small.status, 0) << small.report;
  ASSERT_EQ(big.status, 0) << big.report;
  ASSERT_NE(small.report.find(" MATRIX FILE STORAGE -  NO. BLOCKS=    4 COLUMNS PER BLOCK=  551"),
            std::string::npos)
      << small.report;
  ASSERT_NE(big.report.find("POWER BUDGET"), std::string::npos);
  const auto d =
      compare_reports(big.report, without_storage_lines(small.report), ReportTolerance::exact());
  EXPECT_TRUE(d.same) << d.message();
  // What the bound protects: the out-of-core plan never holds the whole
  // matrix.  Had it done so, the fill would have touched every page of
  // 16 n^2 bytes (67 MB), so the peak would pass that.  Two blocks of 551
  // columns are 36 MB and the rest of the run (the 1500 build's tables,
  // code, libraries) about 7 MB, 43 MB on 1 to 15 threads; the 24 MB left
  // under the bound are room for what varies with the machine: a stack and
  // a malloc arena per thread (some hundred KB each that are touched), and
  // the allocator keeping freed memory.  The bound tells the plan from a
  // whole matrix in core, not two blocks from three.
  const double whole = 16.0 * n * n, two_blocks = 2 * 16.0 * 551 * n;
  EXPECT_LT(peak, whole) << "peak " << peak / 1e6 << " MB";
  if (!::testing::Test::HasFailure()) {
    remove_run_dir(small);
    remove_run_dir(big);
  }
  std::printf(
      "kav2d-1500, %d unknowns out of core: peak resident memory %.1f MB (two blocks %.1f "
      "MB, whole matrix %.1f MB)\n",
      n, peak / 1e6, two_blocks / 1e6, whole / 1e6);
}
