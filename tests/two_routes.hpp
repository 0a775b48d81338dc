// The two routes of one physics for the stored-structure tests: a
// structure solved whole, and the same structure split into a part filled,
// factored and saved by one run (WG) and new parts added to it by a second
// run (GF).  The second route never refills or refactors the stored
// matrix, so any fault in the saved file, in the blocks of the added
// unknowns or in the join unknowns shows up as a difference in the input
// impedances, currents or patterns.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "tests/report_compare.hpp"
#include "tests/report_tables.hpp"

namespace two_routes {

using rtab::cplx;

// A run's scratch directory is removed once the test has used it (kept
// when the test has failed, for a look at it): the stored structures
// leave files of megabytes there.
inline void discard(const DeckRun& r) {
  if (r.dir.empty() || ::testing::Test::HasFailure()) return;
  const std::string cmd = "rm -rf '" + r.dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

struct Split {
  const char* name;
  std::string stored;      // geometry cards of the stored part
  std::string added;       // geometry cards of the parts added after GF
  std::string ge;          // the GE card
  std::string ground;      // ground card of the stored run (and the whole run)
  std::string stored_ctl;  // control cards of the stored run before WG (loads)
  std::string control;     // control cards of the second run
  int build = 500;
  // Geometry cards of the whole structure when they are not the stored
  // and the added cards one after the other (cards after GF act on the new
  // part only).
  std::string whole = "";
};

inline std::string whole_deck(const Split& s) {
  const std::string geometry = s.whole.empty() ? s.stored + s.added : s.whole;
  return "CM whole structure\nCE\n" + geometry + s.ge + s.ground + rtab::FREQ +
         s.stored_ctl + s.control + "EN\n";
}

inline std::string stored_deck(const Split& s) {
  return "CM stored part\nCE\n" + s.stored + s.ge + s.ground + rtab::FREQ + s.stored_ctl +
         "WG\nEN\n";
}

inline std::string added_deck(const Split& s) {
  return "CM parts added to the stored part\nCE\nGF\n" + s.added + s.ge + s.control + "EN\n";
}

// The two runs of the second route; the file of the first is handed to the
// second in its own scratch directory.
inline DeckRun second_route(const Split& s, DeckRun* writer = nullptr) {
  DeckRun w = run_deck(stored_deck(s), s.build);
  EXPECT_EQ(w.status, 0) << w.report;
  EXPECT_NE(w.report.find("NUMERICAL GREEN'S FUNCTION FILE ON TAPE 20"), std::string::npos)
      << w.report;
  const std::string file = read_file(w.dir + "/NGF2D.KAV");
  EXPECT_FALSE(file.empty());
  if (writer) *writer = w;
  else discard(w);
  return run_deck(added_deck(s), s.build, {{"NGF2D.KAV", file}});
}

// Both routes print the same tables to their last printed digit or so.  A
// structure of patches lit by a plane wave has no input or segment table;
// its pattern must be there.
inline void expect_same_results(const DeckRun& whole, const DeckRun& split) {
  const auto zw = rtab::input_impedances(whole), zs = rtab::input_impedances(split);
  ASSERT_EQ(zw.size(), zs.size()) << split.report;
  for (std::size_t i = 0; i < zw.size(); ++i)
    EXPECT_LT(rtab::rel(zs[i], zw[i]), 2e-5) << "input impedance " << i << ": " << zs[i]
                                             << " against " << zw[i];

  const auto cw = rtab::current_tables(whole), cs = rtab::current_tables(split);
  ASSERT_EQ(cw.size(), cs.size());

  for (std::size_t t = 0; t < cw.size(); ++t) {
    ASSERT_EQ(cw[t].size(), cs[t].size());
    double peak = 0;
    for (const auto& [seg, c] : cw[t]) peak = std::max(peak, std::abs(c));
    for (const auto& [seg, c] : cw[t]) {
      ASSERT_TRUE(cs[t].count(seg));
      // Printed with five significant digits (E12.4).
      EXPECT_LE(std::abs(cs[t].at(seg) - c), 2e-4 * std::abs(c) + 1e-5 * peak)
          << "current of segment " << seg << ": " << cs[t].at(seg) << " against " << c;
    }
  }

  const auto pw = patrep::pattern_lines(whole.lines()), ps = patrep::pattern_lines(split.lines());
  ASSERT_EQ(pw.size(), ps.size());
  // A voltage source gives an input impedance, a plane wave a pattern.
  ASSERT_FALSE(pw.empty() && zw.empty()) << "nothing to compare\n" << whole.report;
  double peak = 0;
  for (const auto& p : pw) peak = std::max({peak, p.em, p.fm});
  for (std::size_t i = 0; i < pw.size(); ++i) {
    EXPECT_EQ(pw[i].th, ps[i].th);
    EXPECT_EQ(pw[i].ph, ps[i].ph);
    if (pw[i].gt > -100) {
      EXPECT_NEAR(ps[i].gt, pw[i].gt, 0.011) << "gain at line " << i;
    }
    EXPECT_NEAR(ps[i].em, pw[i].em, 2e-5 * peak) << "E(theta) at line " << i;
    EXPECT_NEAR(ps[i].fm, pw[i].fm, 2e-5 * peak) << "E(phi) at line " << i;
  }
}

// Both runs print the same from the first record holding `first` up to the
// echo of the EN card (whose card number differs), digit for digit.
inline void expect_same_from(const DeckRun& a, const DeckRun& b, const std::string& first) {
  auto tail = [&](const std::string& r) {
    const auto from = r.find(first), to = r.rfind("***** DATA CARD NO.");
    EXPECT_NE(from, std::string::npos) << first;
    return from == std::string::npos ? std::string() : r.substr(from, to - from);
  };
  const auto d = compare_reports(tail(a.report), tail(b.report), ReportTolerance::exact());
  EXPECT_TRUE(d.same) << d.message();
}

inline const std::string PATTERN = "RP 0 5 3 1000 0 0 30 45\n";
inline const std::string GROUND_PATTERN = "RP 0 4 3 1000 0 0 25 45\n";

// Both routes of one split; the second run's report must show `shows`.
inline void check_split(const Split& s, const char* shows) {
  SCOPED_TRACE(s.name);
  const DeckRun whole = run_deck(whole_deck(s), s.build);
  ASSERT_EQ(whole.status, 0) << whole.report;
  const DeckRun split = second_route(s);
  ASSERT_EQ(split.status, 0) << split.report;
  EXPECT_NE(split.report.find(shows), std::string::npos) << split.report;
  expect_same_results(whole, split);
  discard(whole);
  discard(split);
}

}  // namespace two_routes
