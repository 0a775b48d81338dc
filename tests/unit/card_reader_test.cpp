// The card reader on prepared decks: field splitting, conversions, the end
// of the deck, and every card error with its two report records and the
// stop line on standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/card_reader.hpp"
#include "shared/fmt.hpp"
#include "tests/test_support.hpp"

namespace {

// Writes the text in binary mode, so that a "\r" or a missing last newline reaches the reader
// unchanged. The unnamed stream is destroyed at the end of its statement, which puts the text on
// disk before open_deck runs.
void use_deck(const std::string& text) {
  std::string p = test_scratch_path("deck");
  std::ofstream(p, std::ios::binary) << text;
  ASSERT_TRUE(open_deck(p));
}

struct Ctrl {
  std::string mnem;
  int i[4];
  double f[6];
};

// Takes the next card of the open deck, so repeated calls walk through it. CTCARD fills two
// characters with no terminating null, hence the assign with an explicit length.
Ctrl read_ctrl() {
  Ctrl c{};
  char m[2];
  CTCARD(2, m, c.i[0], c.i[1], c.i[2], c.i[3], c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]);
  c.mnem.assign(m, 2);
  return c;
}

// Two integers and seven reals, nine fields against the ten of a control card; the error cases for
// too many fields rest on this difference.
struct Geom {
  std::string mnem;
  int i[2];
  double f[7];
};

Geom read_geom() {
  Geom g{};
  char m[2];
  GMCARD(2, m, g.i[0], g.i[1], g.f[0], g.f[1], g.f[2], g.f[3], g.f[4], g.f[5], g.f[6]);
  g.mnem.assign(m, 2);
  return g;
}

// Blank-fills to the 80 columns of a card, and would cut anything longer.
std::string pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

}  // namespace

TEST(CAPS, ShiftsEveryCodeAbove95) {
  const char src[] = "gw!`{~az AZ09_\xe1";
  char dst[sizeof src];
  int n = 0;
  // The count 15 leaves out the terminating null. '_' is code 95 and stays, while '`' at 96 is the
  // first to lose 32 and becomes '@' at 64.
  CAPS(src, dst, n, 15, 15);
  EXPECT_EQ(n, 15);
  // 'g'->'G', '!' stays, '`'(96)->'@', '{'->'[', '~'->'^', 0xE1 -> 0xC1.
  EXPECT_EQ(std::string(dst, 15), std::string("GW!@[^AZ AZ09_\xc1"));
}

// A comma followed by a blank is one separator: were it two, "5, 0" would yield an extra field and
// the 1 and .001 would move out of place.
TEST(CardReader, GeometryCardFields) {
  use_deck("gw 1,5, 0 0 0 0 0 1 .001\n");
  Geom g = read_geom();
  EXPECT_EQ(g.mnem, "GW");
  EXPECT_EQ(g.i[0], 1);
  EXPECT_EQ(g.i[1], 5);
  const double want[7] = {0, 0, 0, 0, 0, 1, 0.001};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(g.f[k], want[k]) << k;
}

TEST(CardReader, ControlCardCases) {
  struct Case {
    const char* card;
    const char* mnem;
    int i[4];
    double f[6];
  };
  // Values left out of a row are zero, so the rows also check that absent fields read as zero.
  // They cover runs of commas taken as one separator, "5." accepted as an integer, "1.5-3" as an
  // exponent without its letter, and "!" opening a comment after column 2.
  const Case cases[] = {
      {"EX 0 1 1 0 1.0 ! feed 7 8 9 10 11 12", "EX", {0, 1, 1, 0}, {1.0}},
      {"FR 0 5", "FR", {0, 5, 0, 0}, {}},
      {"EN", "EN", {}, {}},
      {"", "  ", {}, {}},
      {"!X 3", "!X", {3, 0, 0, 0}, {}},  // "!" in columns 1-2 is mnemonic
      {"X! 3", "X!", {3, 0, 0, 0}, {}},
      {"RP 5. +3 -2 0 7 2E3 1.5-3 -4.5+2 2.5D1 .5", "RP", {5, 3, -2, 0},
       {7.0, 2000.0, 0.0015, -450.0, 25.0, 0.5}},
      {"PT,,,1,,2,,,3 ,4,,3.25", "PT", {1, 2, 3, 4}, {3.25}},
      {"NE 0 1 1 1 0 0 1.E-3 1.e+2", "NE", {0, 1, 1, 1}, {0, 0, 1e-3, 100}},
      {"KH 0 0 0 0 1.5!comment", "KH", {}, {1.5}},
      {"GN 2 0 0 0 4 .001\r", "GN", {2, 0, 0, 0}, {4, 0.001}},
  };
  for (const Case& c : cases) {
    use_deck(std::string(c.card) + "\n");
    Ctrl r = read_ctrl();
    EXPECT_EQ(r.mnem, c.mnem) << c.card;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.i[k], c.i[k]) << c.card << " I" << k + 1;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.f[k], c.f[k]) << c.card << " F" << k + 1;
  }
}

TEST(CardReader, LongRecordIsCutAtColumn80) {
  // Field 2 starts at column 79 ("12") and goes on past column 80.
  std::string card = "FR 1" + std::string(74, ' ') + "123456";
  // 4 + 74 characters put the first digit of "123456" in column 79, so only "12" lies within the
  // card.
  ASSERT_EQ(card.size(), 84u);
  use_deck(card + "\n");
  Ctrl r = read_ctrl();
  EXPECT_EQ(r.i[0], 1);
  EXPECT_EQ(r.i[1], 12);
}

// A deck that runs out behaves as if its closing card were there: EN for the control reader, GE
// for the geometry reader.
TEST(CardReader, EndOfDeckActsAsEnAndGe) {
  use_deck("FR 0 1 0 0 10\n");
  Ctrl a = read_ctrl();
  EXPECT_EQ(a.mnem, "FR");
  Ctrl b = read_ctrl();
  EXPECT_EQ(b.mnem, "EN");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(b.i[k], 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(b.f[k], 0.0);
  use_deck("");
  Geom g = read_geom();
  EXPECT_EQ(g.mnem, "GE");
  for (int k = 0; k < 2; ++k) EXPECT_EQ(g.i[k], 0);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(g.f[k], 0.0);
}

TEST(CardReader, LastLineWithoutNewlineIsRead) {
  use_deck("EX 0 1 1");
  Ctrl a = read_ctrl();
  EXPECT_EQ(a.mnem, "EX");
  EXPECT_EQ(a.i[2], 1);
  EXPECT_EQ(read_ctrl().mnem, "EN");
}

// Every card error: the two report records, the failure line naming the
// error and the report, the stop line, a failed status.
TEST(CardReaderDeathTest, CardErrors) {
  struct Case {
    bool geometry;
    std::string card;
    std::string first;  // record after the two empty records
  };
  // Integer and real positions are counted separately: in "FR 0 0 0 0 1.2.3" the bad field is the
  // fifth on the card but real position 1.
  const std::string i = " ***** CARD ERROR - INVALID NUMBER AT INTEGER POSITION ";
  const std::string r = " ***** CARD ERROR - INVALID NUMBER AT REAL POSITION ";
  const std::vector<Case> cases = {
      {false, "EX 1 2 3 4 5 6 7 8 9 10 11", " ***** CARD ERROR - TOO MANY FIELDS IN RECORD"},
      {true, "GW 1 2 3 4 5 6 7 8 9 10", " ***** CARD ERROR - TOO MANY FIELDS IN RECORD"},
      {false, "FR 0 5.0", i + "2"},
      {false, "FR 0 .", i + "2"},
      {false, "FR 1E3", i + "1"},
      {false, "fr 0 0 abc", i + "3"},
      {false, "FR 0 0 0 -", i + "4"},
      {false, "FR 0 0 0 3000000000", i + "4"},
      {false, "FR 0 0 0 0 1.2.3", r + "1"},
      {false, "FR 0 0 0 0 1 1D3", r + "2"},  // no point: "1D3." does not convert
      {false, "FR 0 0 0 0 1 2 1.5E", r + "3"},
      {false, "FR 0 0 0 0 1 2 3 .", r + "4"},
      {false, "FR 0 0 0 0 1 2 3 4 1.E999", r + "5"},
      {false, "FR 0 0 0 0 1 2 3 4 5 3*2", r + "6"},
      {true, "GW 1 1 0 0 0 0 0 0 1/", r + "7"},
      {false, "XQ\t1", i + "1"},
      // 20 characters convert; 21 do not, counting an inserted point.
      {false, "FR " + std::string(20, '0') + "1", i + "1"},
      {false, "FR 0 0 0 0 " + std::string(19, '0') + "1", r + "1"},
      {false, "FR 0 0 0 0 1 2 -0." + std::string(18, '0') + "1", r + "3"},
  };
  for (const Case& c : cases) {
    std::string rep = test_scratch_path("report");
    // Removes the report of the case before, so that a child that writes none cannot pass on old
    // text.
    std::remove(rep.c_str());
    use_deck(c.card + "\n");
    // The reader runs in a child process, where exit(0) after a card that reads well fails the
    // expected status 1. The pattern drops the first six characters of the record, a blank and
    // five asterisks, and puts the asterisks back escaped.
    EXPECT_EXIT(
        {
          REPORT.open_write(rep);
          if (c.geometry) read_geom();
          else read_ctrl();
          std::exit(0);
        },
        testing::ExitedWithCode(1),
        "^kav2d: run stopped: \\*\\*\\*\\*\\*" + c.first.substr(6) + "; the report is in " + rep +
            "\nSTOP CARD ERROR statement executed\n$")
        << c.card;
    // The report shows the card after the shift to upper case, so the same rule is applied here to
    // the expected text; the tab of the XQ case stays a tab.
    std::string upper = c.card;
    for (char& ch : upper)
      if (static_cast<unsigned char>(ch) > 95) ch = static_cast<char>(ch - 32);
    const std::string want = "\n\n" + c.first + "\n ***** TEXT -->  " + pad80(upper) + "\n";
    EXPECT_EQ(read_file(rep), want) << c.card;
  }
}

TEST(CardReader, FieldsThatJustFit) {
  // Both long fields hold exactly 20 characters, 19 + 1 and 18 + 2, and the whole card takes 78
  // columns, so the cut at column 80 does not touch it.
  use_deck("FR " + std::string(19, '0') + "7 2. 0 0 " + std::string(18, '0') +
           "1. 1234567890.12345678 -1.5-3\n" +
           "FR 0 0 0 0 " + std::string(18, '0') + "5\n");
  Ctrl r = read_ctrl();
  EXPECT_EQ(r.i[0], 7);
  EXPECT_EQ(r.i[1], 2);
  EXPECT_EQ(r.f[0], 1.0);
  EXPECT_EQ(r.f[1], 1234567890.12345678);
  EXPECT_EQ(r.f[2], -1.5e-3);
  EXPECT_EQ(read_ctrl().f[0], 5.0);  // 19 characters and the inserted point
}
