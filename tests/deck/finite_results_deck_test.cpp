// The property every run keeps (checked by the test support on every deck
// run of the suite): a report with NaN or Infinity never comes with exit
// status 0.  Here it is held over every bundled deck, and over decks whose
// matrices are singular or nearly so.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

std::vector<std::string> decks_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 5 && n.substr(n.size() - 5) == ".deck") out.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FiniteResults, EveryBundledDeckRunsToItsEndWithFiniteNumbers) {
  const std::string src = KAV2D_SOURCE_DIR;
  auto decks = decks_in(src + "/examples");
  const auto refs = decks_in(src + "/tests/deck/reference");
  decks.insert(decks.end(), refs.begin(), refs.end());
  ASSERT_GE(decks.size(), 10u);
  for (const std::string& path : decks) {
    const DeckRun run = run_deck(read_file(path), 5000);
    EXPECT_EQ(run.status, 0) << path << "\n" << run.err;
    EXPECT_NE(run.report.find("RUN TIME"), std::string::npos) << path;
  }
}

// The same wire given twice, and a wire doubled by a patch-free copy: the
// matrices are singular but for rounding.  Whatever the factorisation
// makes of them, the run either reports finite numbers or stops.
TEST(FiniteResults, DuplicatedStructuresNeverReportNonFiniteNumbersAsSuccess) {
  for (const char* geometry :
       {"GW 1 1 0 0 -0.25 0 0 0.25 0.001\nGW 2 1 0 0 -0.25 0 0 0.25 0.001\n",
        "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGW 2 11 0 0 -0.25 0 0 0.25 0.001\n",
        "GW 1 5 0 0 -0.25 0 0 0.25 0.001\nGW 2 5 0 0 0.25 0 0 -0.25 0.001\n"}) {
    const DeckRun run = run_deck(std::string("CE\n") + geometry +
                                     "GE 0\nFR 0 1 0 0 299.8\nEX 0 1 1 0 1 0\nRP 0 3 1 1000 0 0 45 0\nEN\n",
                                 500);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
  }
}

}  // namespace

#include "tests/non_finite_rule.hpp"

namespace {

// The rule the property check applies: a zero port's quotients may stand,
// nothing else.
TEST(FiniteResults, OnlyAZeroPortsQuotientsMayBeNonFinite) {
  const std::string zero_port =
      "     1     1-0.00000E+00-0.00000E+00 0.00000E+00 0.00000E+00         NaN         NaN"
      "         NaN         NaN-0.00000E+00";
  const std::string open_port =
      "     1     3 1.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00    Infinity         NaN"
      " 0.00000E+00 0.00000E+00 0.00000E+00";
  const std::string live_port =
      "     1     3 1.00000E+00 0.00000E+00         NaN         NaN         NaN         NaN"
      "         NaN         NaN         NaN";
  EXPECT_EQ(non_finite_rule::first_offence(zero_port + "\n" + open_port + "\n"), "");
  EXPECT_EQ(non_finite_rule::first_offence(zero_port + "\n" + live_port + "\n"), live_port);
  EXPECT_EQ(non_finite_rule::first_offence(" INPUT POWER   =   Infinity WATTS\n"),
            " INPUT POWER   =   Infinity WATTS");
}

}  // namespace
