// An interrupt (SIGINT) or a termination request (SIGTERM) stops a run in
// order: the report ends with its whole records and one line saying why,
// standard error has the one line of a stopped run, the scratch files and
// a half-written Green's-function file are gone, and the status is 128
// plus the signal's number.  The runs start with the default signal
// dispositions: the handling is the program's own.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/patch_box_decks.hpp"
#include "tests/record_frames.hpp"
#include "tests/test_support.hpp"

namespace {

// 486 patches and a monopole, 978 unknowns: out of core in the 500 build,
// whose matrix is factored in blocks through the scratch units.  Two
// hundred frequencies take the run far beyond the moment it is signalled.
const std::string kBox = "CM box\nCE\n" + cube(9, 0, 0, 0.6) +
                         "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\n";
const std::string kLongRun = kBox + "FR 0 200 0 0 250 0.5\nEX 0 1 1 0 1.0\nXQ\nEN\n";

// What every interrupted run must show.
void expect_orderly_stop(const DeckRun& r, int sig, const char* name) {
  ASSERT_EQ(r.signal_sent, sig) << "the run ended before it was signalled: " << r.err;
  EXPECT_EQ(r.status, 128 + sig) << r.err;
  const std::string line = " RUN INTERRUPTED BY SIGNAL " + std::to_string(sig) + " (" + name + ")";
  ASSERT_FALSE(r.report.empty());
  EXPECT_EQ(r.report.back(), '\n') << "the report ends inside a record";
  const auto l = r.lines();
  EXPECT_EQ(l.back(), line);
  EXPECT_EQ(find_lines(l, "RUN INTERRUPTED").size(), 1u);
  EXPECT_EQ(r.report.find("RUN TIME"), std::string::npos);
  EXPECT_EQ(r.err, failure_line(line)) << r.err;
  EXPECT_TRUE(names_beginning(r.dir, "fort.").empty()) << "scratch files were left";
}

struct Interrupt {
  int sig;
  const char* name;
};

class InterruptedRun : public ::testing::TestWithParam<Interrupt> {};

// Signalled once the fill has written a megabyte of its first frequency's
// blocks: the run was well under way, in its out-of-core loops.
TEST_P(InterruptedRun, OutOfCoreRunStopsInOrder) {
  const Interrupt& s = GetParam();
  RunOptions o;
  o.signal_number = s.sig;
  o.signal_file = "fort.11";
  o.signal_bytes = 1 << 20;
  const DeckRun r = run_console_with("input.deck\nreport.out\n", 500, {{"input.deck", kLongRun}}, o);
  expect_orderly_stop(r, s.sig, s.name);
  // The run had reached its first frequency's matrix.
  EXPECT_NE(r.report.find("FREQUENCY="), std::string::npos) << r.report;
}

// Signalled while the Green's-function file is being written under its
// temporary name.  Whenever the signal lands, what stays under the file's
// name is either the old file byte for byte or the whole new one, which a
// later run reads; never a mixture, and no temporary file.
TEST_P(InterruptedRun, GreenFunctionFileIsOldOrWholeNew) {
  const Interrupt& s = GetParam();
  const DeckRun first = run_deck("CM small\nCE\nGW 1 8 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
                                 "FR 0 1 0 0 299.8\nWG\nEN\n");
  ASSERT_EQ(first.status, 0) << first.report;
  const std::string old = read_file(first.dir + "/NGF2D.KAV");
  ASSERT_FALSE(old.empty());
  RunOptions o;
  o.signal_number = s.sig;
  o.signal_file = "NGF2D.KAV.";
  const DeckRun r = run_console_with(
      "input.deck\nreport.out\n", 500,
      {{"input.deck", kBox + "FR 0 1 0 0 299.8\nWG\nEX 0 1 1 0 1.0\nXQ\nEN\n"}, {"NGF2D.KAV", old}},
      o);
  ASSERT_EQ(r.signal_sent, s.sig) << "no temporary file was seen: " << r.status << r.err;
  EXPECT_TRUE(names_beginning(r.dir, "NGF2D.KAV.").empty()) << "a temporary file was left";
  const std::string now = read_file(r.dir + "/NGF2D.KAV");
  if (r.status == 128 + s.sig && now == old) {
    expect_orderly_stop(r, s.sig, s.name);
    return;
  }
  // The signal came after the new file had taken the old one's place: the
  // run stops at its next safe point, or ends normally after the last one.
  EXPECT_TRUE(r.status == 128 + s.sig || r.status == 0) << r.status << r.err;
  if (r.status != 0) expect_orderly_stop(r, s.sig, s.name);
  ASSERT_NE(now, old);
  EXPECT_EQ(recfile::get32(now, 4), 6u) << "NSEG of the new file";
  const DeckRun g = run_deck("CM read back\nCE\nGF\nGE 0\nEX 0 1 1 0 1.0\nXQ\nEN\n", 500,
                             {{"NGF2D.KAV", now}});
  EXPECT_EQ(g.status, 0) << g.report;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(Interrupt{SIGTERM, "SIGTERM"}, Interrupt{SIGINT, "SIGINT"}),
                         [](const ::testing::TestParamInfo<Interrupt>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
