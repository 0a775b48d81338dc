// Control-card decks through the real executables: the DATA CARD echo, EN
// and the end of the deck, faulty labels and card errors, NX, and the
// frequency records of stepped requests.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

namespace {

// The head already closes the geometry with GE, so whatever a test appends is read as control
// cards and the echo count starts at 1 with the first appended card.
const std::string kHead = "CM control cards\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE\n";

// Records from the first DATA CARD echo on.
std::vector<std::string> from_first_card(const DeckRun& r) {
  // Returns an empty vector when no card was echoed, so callers must assert the size before
  // indexing the result.
  auto lines = r.lines();
  auto at = find_lines(lines, " ***** DATA CARD NO.");
  if (at.empty()) return {};
  return std::vector<std::string>(lines.begin() + at[0], lines.end());
}

// The six real fields of an echo whose card gives no real numbers, each 13 columns wide; the four
// integers belong to the literal placed before it.
const std::string kZeros =
    "  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00";

}  // namespace

// The lower-case label is echoed as EN, and the FR card behind it must leave no trace: four
// records are two echoes, a blank and the run time.
TEST(ControlDeck, EnEndsTheRunWithItsTime) {
  DeckRun r = run_deck(kHead + "PT -1\nen\nFR 0 1\n");
  EXPECT_EQ(r.status, 0);
  auto got = from_first_card(r);
  ASSERT_EQ(got.size(), 4u) << r.report;
  EXPECT_EQ(got[0], " ***** DATA CARD NO.  1   PT  -1     0     0     0" + kZeros);
  EXPECT_EQ(got[1], " ***** DATA CARD NO.  2   EN   0     0     0     0" + kZeros);
  EXPECT_EQ(got[2], "");
  // The pattern accepts any number of blanks, so this length is what fixes the layout: 11
  // characters up to the equals sign, then a number right-justified in 10.
  ASSERT_EQ(got[3].size(), 21u);
  EXPECT_TRUE(std::regex_match(got[3], std::regex(" RUN TIME = +[0-9]+\\.[0-9]{3}"))) << got[3];
  EXPECT_EQ(r.err, "");
}

// The deck holds a single control card, yet a second echo is expected: running out of input
// produces an EN card with zero fields and its own number.
TEST(ControlDeck, EndOfDeckActsAsEn) {
  DeckRun r = run_deck(kHead + "FR 0 1 0 0 7.5\n");
  EXPECT_EQ(r.status, 0);
  auto got = from_first_card(r);
  ASSERT_EQ(got.size(), 4u) << r.report;
  EXPECT_EQ(got[0],
            " ***** DATA CARD NO.  1   FR   0     1     0     0  7.50000E+00  0.00000E+00  "
            "0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00");
  EXPECT_EQ(got[1], " ***** DATA CARD NO.  2   EN   0     0     0     0" + kZeros);
  EXPECT_EQ(got[3].substr(0, 11), " RUN TIME =");
}

TEST(ControlDeck, FaultyLabelAfterGeometry) {
  DeckRun r = run_deck(kHead + "EX 0 1 3 0 1\nGW 2 1 0 0 0 1 0 0 .001\nEN\n");
  EXPECT_EQ(r.status, 1);
  auto got = from_first_card(r);
  ASSERT_EQ(got.size(), 6u) << r.report;
  EXPECT_EQ(got[1],
            " ***** DATA CARD NO.  2   GW   2     1     0     0  0.00000E+00  1.00000E+00  "
            "0.00000E+00  0.00000E+00  1.00000E-03  0.00000E+00");
  EXPECT_EQ(got[5], "          FAULTY DATA CARD LABEL AFTER GEOMETRY SECTION");
  EXPECT_EQ(r.err, failure_line(got[5]));
}

TEST(ControlDeck, CardErrorInTheControlSection) {
  DeckRun r = run_deck(kHead + "fr 0 5.0 0 0 10\nEN\n");
  EXPECT_EQ(r.status, 1);
  // The failure line names the card error, not the card's text after it;
  // the stop line follows.
  EXPECT_EQ(r.err, failure_line("***** CARD ERROR - INVALID NUMBER AT INTEGER POSITION 2") +
                       "STOP CARD ERROR statement executed\n");
  auto lines = r.lines();
  ASSERT_GE(lines.size(), 4u);
  std::string text = "FR 0 5.0 0 0 10";
  text.resize(80, ' ');
  const std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "", "", " ***** CARD ERROR - INVALID NUMBER AT INTEGER POSITION 2",
                      " ***** TEXT -->  " + text}));
  EXPECT_TRUE(find_lines(lines, " ***** DATA CARD NO.").empty());
}

TEST(ControlDeck, EchoNumberPast999PrintsAsterisks) {
  std::string deck = kHead;
  for (int k = 0; k < 1000; ++k) deck += "PT -1\n";
  DeckRun r = run_deck(deck + "EN\n");
  EXPECT_EQ(r.status, 0);
  auto got = from_first_card(r);
  // 1000 PT cards and EN give 1001 echoes, followed by the blank and the run time. Index k holds
  // card k+1, so got[999] is card 1000, the first too wide for three columns.
  ASSERT_EQ(got.size(), 1001u + 2u);
  EXPECT_EQ(got[998], " ***** DATA CARD NO.999   PT  -1     0     0     0" + kZeros);
  EXPECT_EQ(got[999], " ***** DATA CARD NO.***   PT  -1     0     0     0" + kZeros);
  EXPECT_EQ(got[1000], " ***** DATA CARD NO.***   EN   0     0     0     0" + kZeros);
}

TEST(ControlDeck, NxStartsTheNextStructure) {
  DeckRun r = run_deck(kHead + "PT -1\nNX\nCM second structure\nCE\n"
                       "GW 7 3 0 0 0 0 0 1 0.01\nGE\nPT -1\nEN\n");
  EXPECT_EQ(r.status, 0);
  auto lines = r.lines();
  EXPECT_EQ(find_lines(lines, "VORANTIC (KAV-2D)").size(), 2u);
  auto echoes = find_lines(lines, " ***** DATA CARD NO.");
  ASSERT_EQ(echoes.size(), 4u);
  // The echo numbers start again with the new structure.
  EXPECT_EQ(lines[echoes[1]].substr(0, 29), " ***** DATA CARD NO.  2   NX ");
  EXPECT_EQ(lines[echoes[2]].substr(0, 29), " ***** DATA CARD NO.  1   PT ");
  EXPECT_EQ(lines[echoes[3]].substr(0, 29), " ***** DATA CARD NO.  2   EN ");
}

TEST(ControlDeck, FirstFrequencyOfARequest) {
  // The environment section of each ground the driver sets up itself.
  struct Case {
    std::string ground;
    std::vector<std::string> env;
  };
  const std::string c40 = std::string(40, ' ');
  const Case cases[] = {
      {"", {std::string(44, ' ') + "FREE SPACE"}},
      {"GN 1\n", {std::string(42, ' ') + "PERFECT GROUND"}},
      {"GN 0 0 0 0 4 -18\n",
       {c40 + "FINITE GROUND.  REFLECTION COEFFICIENT APPROXIMATION",
        c40 + "RELATIVE DIELECTRIC CONST.=  4.000", c40 + "CONDUCTIVITY= 1.001E-02 MHOS/METER",
        c40 + "COMPLEX DIELECTRIC CONSTANT= 4.00000E+00-1.80000E+01"}},
  };
  for (const Case& c : cases) {
    DeckRun r = run_deck(kHead + c.ground + "FR 0 1 0 0 10\nEX 0 1 3 0 1\nXQ\nEN\n");
    auto lines = r.lines();
    auto f = find_lines(lines, "FREQUENCY=");
    ASSERT_EQ(f.size(), 1u) << r.report;
    EXPECT_EQ(lines[f[0]], std::string(36, ' ') + "FREQUENCY= 1.0000E+01 MHZ");
    EXPECT_EQ(lines[f[0] + 1], std::string(36, ' ') + "WAVELENGTH= 2.9980E+01 METERS");
    auto e = find_lines(lines, "- - - ANTENNA ENVIRONMENT - - -");
    ASSERT_EQ(e.size(), 1u);
    // The expected text starts two records below the heading, so this bound must hold before the
    // iterators are formed, or they could run past the end.
    ASSERT_GT(lines.size(), e[0] + 1 + c.env.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + e[0] + 2,
                                       lines.begin() + e[0] + 2 + c.env.size()),
              c.env)
        << c.ground;
    EXPECT_EQ(find_lines(lines, "THIS STRUCTURE IS NOT LOADED").size(), 1u);
  }
}

TEST(ControlDeck, SteppedFrequencies) {
  // A 10 m wire in 5 segments: segment 5 is centred 4 m above the origin
  // and 2 m long.  The currents table lists both in wavelengths of each
  // frequency of the request.
  struct Case {
    const char* fr;
    double mhz[3];
    std::vector<std::string> text;
  };
  // The first FR integer selects the stepping: 1 multiplies by the increment, 10, 20, 40, while 0
  // adds it, 10, 12, 14.
  const Case cases[] = {
      {"FR 1 3 0 0 10 2\n", {10, 20, 40}, {" 1.0000E+01", " 2.0000E+01", " 4.0000E+01"}},
      {"FR 0 3 0 0 10 2\n", {10, 12, 14}, {" 1.0000E+01", " 1.2000E+01", " 1.4000E+01"}},
  };
  const std::string deck = "CM stepped\nCE\nGW 1 5 0 0 -5 0 0 5 0.01\nGE\n";
  for (const Case& c : cases) {
    DeckRun r = run_deck(deck + c.fr + "EX 0 1 3 0 1\nXQ\nEN\n");
    EXPECT_EQ(r.status, 0);
    auto lines = r.lines();
    auto f = find_lines(lines, "FREQUENCY=");
    ASSERT_EQ(f.size(), 3u) << r.report;
    // A single XQ must yield one currents table per frequency, which lets index k pair a table
    // with its frequency record.
    auto cur = find_lines(lines, "- - - CURRENTS AND LOCATION - - -");
    ASSERT_EQ(cur.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(lines[f[k]], std::string(36, ' ') + "FREQUENCY=" + c.text[k] + " MHZ");
      // Segment 5 is the last row of the table (header, blank, distances,
      // two blanks, two heading records, rows 1..5).
      std::istringstream row(lines[cur[k] + 11]);
      int seg = 0, tag = 0;
      double x, y, z, len;
      row >> seg >> tag >> x >> y >> z >> len;
      ASSERT_EQ(seg, 5) << lines[cur[k] + 11];
      const double wl = double(299.8f) / c.mhz[k];
      // Multiplying by the wavelength turns the printed value back into metres. At 10 MHz the
      // wavelength is 29.98 m, so 4 m prints as about 0.1334. The tolerance is half a unit of the
      // fourth decimal, scaled likewise to about 1.5 mm; the length is held to the fifth decimal.
      EXPECT_NEAR(z * wl, 4.0, 0.00005 * wl) << c.fr << k;
      EXPECT_NEAR(len * wl, 2.0, 0.000005 * wl) << c.fr << k;
    }
  }
}

// PT with a tag counts positions among the segments of that tag; PQ with
// tag 0 counts absolute segment numbers; PT -1 prints no currents but the
// loss of a load is still in the budget.
TEST(ControlDeck, PrintSelectionsFollowTagsAndPositions) {
  const std::string head =
      "CM selections\nCE\nGW 1 9 0 0 -0.25 0 0 0.25 0.001\nGW 2 5 1 0 -0.25 1 0 0.25 0.001\n"
      "GE 0\nFR 0 1 0 0 299.8\nLD 0 1 5 5 50\nEX 0 1 5 0 1.0\n";
  auto run = run_deck(head + "PT 0 2 2 3\nPQ 0 0 3 4\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  const auto cur = rtab::current_tables(run);
  ASSERT_EQ(cur.size(), 1u);
  ASSERT_EQ(cur[0].size(), 2u);
  EXPECT_EQ(cur[0].count(11), 1u);  // wire 2 holds segments 10..14
  EXPECT_EQ(cur[0].count(12), 1u);
  // The tag column (I5 after the segment number) of segment 11's line.
  int tag = 0;
  for (const auto& s : run.lines())
    if (s.size() >= 93 && std::atoi(s.substr(1, 5).c_str()) == 11) tag = std::atoi(s.substr(6, 5).c_str());
  EXPECT_EQ(tag, 2);
  const auto chg = rtab::segment_tables(run, "CHARGE DENSITIES");
  ASSERT_EQ(chg.size(), 1u);
  ASSERT_EQ(chg[0].size(), 2u);
  EXPECT_EQ(chg[0].count(3), 1u);
  EXPECT_EQ(chg[0].count(4), 1u);

  auto quiet = run_deck(head + "PT -1\nXQ\nEN\n");
  ASSERT_EQ(quiet.status, 0) << quiet.report;
  EXPECT_EQ(quiet.report.find("CURRENTS AND LOCATION"), std::string::npos);
  EXPECT_EQ(quiet.report.find("CHARGE DENSITIES"), std::string::npos);
  auto l = quiet.lines();
  const int in = find_from(l, "ANTENNA INPUT PARAMETERS");
  ASSERT_GE(in, 0);
  const std::string& feed = l[in + 4];
  const double imag = std::abs(rtab::cplx(num(feed, 36, 12), num(feed, 48, 12)));
  const int loss = find_from(l, "STRUCTURE LOSS=");
  ASSERT_GE(loss, 0);
  const double p = std::strtod(l[loss].substr(l[loss].find('=') + 1).c_str(), nullptr);
  EXPECT_NEAR(p / (0.5 * imag * imag * 50), 1, 1e-3);
}
