// A write that fails (a full device, a file-size limit) stops the run at
// once with status 1 and a line on standard error naming the file; the run
// never ends as if it had succeeded with its output cut.  The runs start
// with SIGXFSZ at its default (which kills the process): the program
// ignores it itself.  A stopped run leaves no scratch file and no
// temporary file, and a text file it was writing ends with a whole record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/patch_box_decks.hpp"
#include "tests/test_support.hpp"

namespace {

const char* const kDipole =
    "CM dipole\nCE\nGW 1 21 0 0 -0.24 0 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
    "EX 0 1 11 0 1.0\nXQ\nEN\n";

// A pattern whose plot records (a few kilobytes) are all that the run
// writes besides the report.
const char* const kPlottedPattern =
    "CM dipole pattern\nCE\nGW 1 21 0 0 -0.24 0 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
    "EX 0 1 11 0 1.0\nPL 3 1 0 3\nRP 0 361 1 1000 0 0 1 0\nEN\n";

struct WriteFault {
  const char* name;
  const char* deck;
  const char* report;       // answer to the output prompt
  RunOptions opts;
  const char* named;        // the file the message must name
};

void PrintTo(const WriteFault& f, std::ostream* os) { *os << f.name; }

// A Green's-function file written by a WG card.
const char* const kStored =
    "CM dipole stored\nCE\nGW 1 21 0 0 -0.24 0 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\nWG\nEN\n";

// 294 patches and a monopole: 594 unknowns, beyond the matrix area of the
// 500 build, which stores the matrix in blocks on the scratch units.
const std::string kOutOfCore = "CM box\nCE\n" + cube(7, 0, 0, 0.6) +
                               "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
                               "EX 0 1 1 0 1.0\nXQ\nEN\n";

RunOptions full_ngf() {
  RunOptions o;
  o.symlinks = {{"NGF2D.KAV", "/dev/full"}};
  return o;
}
RunOptions full_scratch() {
  RunOptions o;
  for (int u = 11; u <= 16; ++u) o.symlinks.push_back({"fort." + std::to_string(u), "/dev/full"});
  return o;
}

RunOptions full_plot() {
  RunOptions o;
  o.symlinks = {{"PLTDAT.KAV", "/dev/full"}};
  return o;
}
RunOptions full_console() {
  RunOptions o;
  o.stdout_path = "/dev/full";
  return o;
}
RunOptions size_limit(long long bytes) {
  RunOptions o;
  o.file_size_limit = bytes;
  return o;
}

const WriteFault kFaults[] = {
    {"report_on_full_device", kDipole, "/dev/full", {}, "ERROR WRITING /dev/full: "},
    {"plot_file_on_full_device", kPlottedPattern, "report.out", full_plot(),
     "ERROR WRITING PLTDAT.KAV: "},
    {"console_on_full_device", kDipole, "report.out", full_console(),
     "ERROR WRITING the console (standard output): "},
    {"report_beyond_file_size_limit", kDipole, "report.out", size_limit(2048),
     "ERROR WRITING report.out: "},
    // The report is a device, which the limit does not cover: only the
    // plot file reaches it.
    {"plot_file_beyond_file_size_limit", kPlottedPattern, "/dev/null", size_limit(1024),
     "ERROR WRITING PLTDAT.KAV: "},
    {"console_beyond_file_size_limit", kDipole, "/dev/null", size_limit(200),
     "ERROR WRITING the console (standard output): "},
    {"green_function_file_on_full_device", kStored, "report.out", full_ngf(),
     "ERROR WRITING NGF2D.KAV: "},
    {"green_function_file_beyond_file_size_limit", kStored, "/dev/null", size_limit(4096),
     "ERROR WRITING NGF2D.KAV: "},
    {"scratch_units_on_full_device", kOutOfCore.c_str(), "report.out", full_scratch(),
     "ERROR WRITING fort.1"},
    {"scratch_units_beyond_file_size_limit", kOutOfCore.c_str(), "/dev/null", size_limit(1 << 20),
     "ERROR WRITING fort.1"},
};

class WriteFailure : public ::testing::TestWithParam<WriteFault> {};

TEST_P(WriteFailure, StopsWithStatusOneNamingTheFile) {
  const WriteFault& f = GetParam();
  const DeckRun run = run_console_with(std::string("test.deck\n") + f.report + "\n", 500,
                                       {{"test.deck", f.deck}}, f.opts);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(f.named), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("THE RUN IS STOPPED"), std::string::npos) << run.err;
  // One line, the failed run's line, with the write error as its reason.
  EXPECT_EQ(run.err.rfind("kav2d: run stopped: ERROR WRITING ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  // The line's end says where the report is, that the report itself could
  // not be written, or (the console fails at its first prompt) that no
  // report was opened yet.
  const std::string named = f.named;
  const std::string end =
      named.rfind("ERROR WRITING " + std::string(f.report) + ":", 0) == 0
          ? "; the report could not be written\n"
      : named.rfind("ERROR WRITING the console", 0) == 0
          ? "; no report was opened\n"
          : "; the report is in " + std::string(f.report) + "\n";
  EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), end.size())), end) << run.err;
  // The run stopped where the write failed: the normal end never came.
  EXPECT_EQ(run.report.find("RUN TIME"), std::string::npos);
  std::error_code ec;
  for (const std::string& n : names_beginning(run.dir, "fort."))
    EXPECT_TRUE(std::filesystem::is_symlink(run.dir + "/" + n, ec)) << "scratch file " << n << " left";
  EXPECT_TRUE(names_beginning(run.dir, "NGF2D.KAV.").empty()) << "a temporary file was left";
  for (const char* text : {"report.out", "PLTDAT.KAV"}) {
    // A link to a device is not read (a full device reads as endless zeros).
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(run.dir + "/" + text, ec)))
      continue;
    const std::string t = read_file(run.dir + "/" + text);
    EXPECT_TRUE(t.empty() || t.back() == '\n') << text << " ends inside a record";
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFailure, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<WriteFault>& i) {
                           return std::string(i.param.name);
                         });

// A failed plot file is also reported in the report, which is still sound.
TEST(WriteFailure, PlotFileFailureIsNamedInTheReport) {
  const DeckRun run = run_console_with("test.deck\nreport.out\n", 500,
                                       {{"test.deck", kPlottedPattern}}, full_plot());
  EXPECT_EQ(run.status, 1);
  const auto l = run.lines();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back().rfind(" ERROR WRITING PLTDAT.KAV: ", 0), 0u) << l.back();
}

// Under a limit the report holds exactly what fitted: the run did not go on
// writing after the failure, and nothing past the limit was written.
TEST(WriteFailure, ReportIsCutAtTheLimitAndNotBeyond) {
  const DeckRun run = run_console_with("test.deck\nreport.out\n", 500, {{"test.deck", kDipole}},
                                       size_limit(2048));
  EXPECT_EQ(run.status, 1);
  EXPECT_LE(run.report.size(), 2048u);
  EXPECT_GT(run.report.size(), 1024u);
  ASSERT_FALSE(run.report.empty());
  EXPECT_EQ(run.report.back(), '\n') << "the report ends inside a record";
}

// The same decks without the faults run to their normal end: the checks
// stop only what really failed.
TEST(WriteFailure, SoundFilesRunToTheEnd) {
  const DeckRun run = run_console_with("test.deck\nreport.out\n", 500,
                                       {{"test.deck", kPlottedPattern}}, size_limit(1 << 20));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_NE(run.report.find("RUN TIME"), std::string::npos);
  EXPECT_FALSE(read_file(run.dir + "/PLTDAT.KAV").empty());
}

}  // namespace
