// Output that could grow without bound is bounded, and output cut to a
// store says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

// A 0.5 m dipole at 1e8 MHz is 1.7e5 wavelengths long: the integrals near
// the field points hit their step-size limit hundreds of thousands of
// times.  The report keeps the first hundred warnings and one count line
// before the run time, and stays small.
TEST(RunawayOutput, RepeatedStepSizeWarningsAreCounted) {
  const DeckRun run = run_deck(
      "CE\nGW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 1e8\nEX 0 1 6 0 1 0\n"
      "NH 0 1 1 1 0.01 0 0.01 0 0 0\nNE 0 1 1 1 0.0011 0 0.01 0 0 0\nEN\n",
      500);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto l = run.lines();
  EXPECT_EQ(starting_with(l, " STEP SIZE LIMITED AT Z=").size(), 100u);
  const std::string tail = " MORE STEP SIZE LIMITED WARNINGS WERE NOT WRITTEN";
  std::vector<std::string> count;
  for (const std::string& s : l)
    if (s.find(tail) != std::string::npos) count.push_back(s);
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0].rfind(" ***** ", 0), 0u);
  EXPECT_EQ(count[0].substr(count[0].size() - tail.size()), tail);
  EXPECT_GT(std::stol(count[0].substr(7)), 100000L);
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[l.size() - 3], count[0]);
  EXPECT_EQ(l.back().rfind(" RUN TIME =", 0), 0u);
  EXPECT_LT(run.report.size(), 64u * 1024u);
}

// 37 x 73 directions: the 500 build stores 2,000 gains of the normalised
// table, the 5000 build all 2,701.  The smaller table is the larger one's
// first 2,000 entries, and a line says that it was cut.
TEST(RunawayOutput, NormalisedGainTableCutToItsStoreSaysSo) {
  const std::string deck =
      "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n"
      "RP 0 37 73 1510 0 0 5 5\nEN\n";
  const DeckRun small = run_deck(deck, 500), large = run_deck(deck, 5000);
  ASSERT_EQ(small.status, 0);
  ASSERT_EQ(large.status, 0);
  const std::string cut = " ***** NORMALIZED GAIN TABLE CUT TO ITS STORE: 2000 OF 2701 DIRECTIONS";
  EXPECT_EQ(starting_with(small.lines(), cut).size(), 1u);
  EXPECT_EQ(large.report.find("CUT TO ITS STORE"), std::string::npos);
  // The table rows: three entries per line, the first column runs 1..R.
  auto table = [](const DeckRun& r) {
    const auto l = r.lines();
    std::size_t i = 0;
    while (i < l.size() && l[i].find("NORMALIZED GAIN - - - -") == std::string::npos) ++i;
    std::vector<std::string> rows;
    for (i += 8; i < l.size() && l[i].size() > 20 && l[i].find("*****") == std::string::npos; ++i)
      rows.push_back(l[i]);
    return rows;
  };
  const auto ts = table(small), tl = table(large);
  EXPECT_EQ(ts.size(), 667u);  // 2000 entries in three columns
  EXPECT_EQ(tl.size(), 901u);  // 2701 entries
  // The first column holds entries 1..R of each table: the same directions
  // and gains while both tables have them.
  ASSERT_FALSE(ts.empty());
  ASSERT_FALSE(tl.empty());
  EXPECT_EQ(ts[0].substr(0, 30), tl[0].substr(0, 30));
  EXPECT_EQ(ts[100].substr(0, 30), tl[100].substr(0, 30));
}

}  // namespace
