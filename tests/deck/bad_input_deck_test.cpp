// Decks whose data are absurd enough to defeat the arithmetic: each must
// end with a message of its own as the last report record and a failed
// exit status, never with a report of non-finite numbers.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

struct BadDeck {
  const char* name;
  const char* deck;
  const char* last;  // expected last report record, leading blank included
  int status;
};

// Test listings name a case by its name, not by its bytes.
void PrintTo(const BadDeck& d, std::ostream* os) { *os << d.name; }

const char* const kTooLarge = " ERROR - STRUCTURE TOO LARGE IN WAVELENGTHS AT THIS FREQUENCY";

const char* const kNotFinite =
    " ERROR - A RESULT IS NOT A FINITE NUMBER: A VALUE OF THE DATA IS BEYOND WHAT THE ARITHMETIC "
    "CARRIES";

#define DIPOLE_WITH(cards) \
  "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n" cards "\nEN\n"

const BadDeck kDecks[] = {
    // Card values whose results overflow (or whose formulas divide by an
    // underflowed value): the first report record that would carry NaN or
    // Infinity is the last, followed by the message.
    {"voltage whose power overflows", DIPOLE_WITH("EX 0 1 3 0 1e200 0\nXQ"), kNotFinite, 1},
    {"slope voltage whose power overflows", DIPOLE_WITH("EX 5 1 3 0 1e200 0\nXQ"), kNotFinite, 1},
    {"current element beyond any distance", DIPOLE_WITH("EX 4 0 0 0 1e308 0 0.1 0 0 1\nXQ"),
     kNotFinite, 1},
    {"resistance that overflows the matrix", DIPOLE_WITH("EX 0 1 3 0 1 0\nLD 0 1 3 3 1e308\nXQ"),
     kNotFinite, 1},
    {"reactance that overflows", DIPOLE_WITH("EX 0 1 3 0 1 0\nLD 4 1 3 3 0 1e308\nXQ"),
     kNotFinite, 1},
    {"conductivity that underflows", DIPOLE_WITH("EX 0 1 3 0 1 0\nLD 5 1 0 0 1e-308\nXQ"),
     kNotFinite, 1},
    {"transmission line of 1e308 metres",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nTL 1 1 1 5 50 1e308\nXQ"), kNotFinite, 1},
    {"transmission line of underflowing impedance",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nTL 1 1 1 5 1e-308 1\nXQ"), kNotFinite, 1},
    {"ground conductivity of 1e308",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nGN 0 0 0 0 4 1e308\nRP 0 3 1 1000 0 0 45 0"), kNotFinite, 1},
    {"pattern angles beyond the range of numbers",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nRP 0 3 3 1000 0 0 1e308 1e308"), kNotFinite, 1},
    {"absurd frequency",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 1e300\nEX 0 1 3 0 1 0\nXQ\nEN\n",
     kTooLarge, 1},
    {"wire moved beyond any size",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGW 2 5 0.3 0 -0.25 0.3 0 0.25 0.001\nGM 0 1 77.7 0 54.2 0.5 0 -1e300\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 0 1 3 0 1 0\nXQ\nEN\n",
     kTooLarge, 1},
    {"patch placed beyond any size",
     "CE\nSP 0 0 -1e300 0 -0.2 0 90 0.01\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
     "FR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\nXQ\nEN\n",
     kTooLarge, 1},
    {"wire far longer than the phase resolves",
     "CE\nGW 1 6 1e30 0 -0.32 -0.0077 0.057 0.42 0.01\nGE 0\nFR 0 1 0 0 184.8\n"
     "EX 0 1 3 0 1 0\nXQ\nEN\n",
     kTooLarge, 1},
    {"near field point beyond any size",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n"
     "NH 0 1 1 1 1e300 0.1 0 0 0 0\nEN\n",
     " ERROR - NEAR FIELD POINT TOO FAR IN WAVELENGTHS", 1},
    // A distance that the phase of the field cannot resolve: the range of a
    // pattern, the distance and the height of a point near the ground.
    {"pattern range beyond the phase range",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nRP 0 3 1 1000 0 0 45 0 1.1e12"),
     " ERROR - RADIATION PATTERN RANGE TOO FAR IN WAVELENGTHS", 1},
    {"point near the ground at a distance beyond the phase range",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nRP 1 2 1 0 0 0 1 0 1e17"),
     " ERROR - FIELD POINT NEAR GROUND TOO FAR IN WAVELENGTHS", 1},
    {"point near the ground at a height beyond the phase range",
     DIPOLE_WITH("EX 0 1 3 0 1 0\nRP 1 2 1 0 1e17 0 1 0 10"),
     " ERROR - FIELD POINT NEAR GROUND TOO FAR IN WAVELENGTHS", 1},
    {"frequency so low the segments vanish",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 1e-200\nEX 0 1 3 0 1 0\nXQ\nEN\n",
     " ERROR - STRUCTURE TOO SMALL IN WAVELENGTHS AT THIS FREQUENCY", 1},
    // The sources outlive NX; one beyond the new structure is refused
    // before anything is computed with it.
    {"source kept from a larger structure",
     "CM first\nCE\nGW 1 41 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 0 1 40 0 1 0\nXQ\nNX\nCM second\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
     "FR 0 1 0 0 299.8\nXQ\nEN\n",
     " ERROR - THE EX CARD OF A PREVIOUS STRUCTURE PUTS A SOURCE ON SEGMENT 40: THIS STRUCTURE "
     "HAS 5 SEGMENTS", 1},
    {"slope source kept from a larger structure",
     "CM first\nCE\nGW 1 41 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 5 1 38 0 1 0\nXQ\nNX\nCM second\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
     "NE 0 1 1 1 0 0 0.5 0 0 0\nEN\n",
     " ERROR - THE EX CARD OF A PREVIOUS STRUCTURE PUTS A SOURCE ON SEGMENT 38: THIS STRUCTURE "
     "HAS 5 SEGMENTS", 1},
    {"patch of negative area",
     "CE\nSP 0 0 0 0 0.5 0 0 -0.01\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 0 1 3 0 1 0\nXQ\nEN\n",
     " PATCH DATA ERROR -- AREA OF THE PATCH IS NOT POSITIVE", 1},
    {"patch of zero area joined by a wire",
     "CE\nSP 0 0 0 0 0 90 0 0\nGW 1 5 0 0 0 0 0 0.5 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
     "EX 0 1 1 0 1 0\nXQ\nEN\n",
     " PATCH DATA ERROR -- AREA OF THE PATCH IS NOT POSITIVE", 1},
    // Point counts that no loop can carry.
    {"pattern counts overflowing the loop",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n"
     "RP 0 -1 2147483647 1000 0 0 1 1\nEN\n",
     " ERROR - RP CARD: EVERY COUNT OF POINTS MUST BE AT LEAST 1 AND THEIR PRODUCT AT MOST "
     "2147483646", 1},
    {"pattern count at the integer limit",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n"
     "RP 0 1 2147483647 1000 0 0 1 1\nEN\n",
     " ERROR - RP CARD: EVERY COUNT OF POINTS MUST BE AT LEAST 1 AND THEIR PRODUCT AT MOST "
     "2147483646", 1},
    {"pattern counts whose product overflows",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n"
     "RP 0 65536 32768 1000 0 0 1 1\nEN\n",
     " ERROR - RP CARD: EVERY COUNT OF POINTS MUST BE AT LEAST 1 AND THEIR PRODUCT AT MOST "
     "2147483646", 1},
    {"near field counts whose product overflows",
     "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n"
     "NH 0 2000 2000 2000 0 0 0.5 0 0 0\nEN\n",
     " ERROR - NH CARD: THE PRODUCT OF THE COUNTS OF POINTS MUST BE AT MOST 2147483646", 1},
};

#undef DIPOLE_WITH

class BadInput : public ::testing::TestWithParam<BadDeck> {};

TEST_P(BadInput, EndsWithItsMessage) {
  const BadDeck& d = GetParam();
  const DeckRun run = run_deck(d.deck, 500);
  EXPECT_EQ(run.status, d.status);
  const std::vector<std::string> l = run.lines();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), d.last);
  EXPECT_EQ(run.report.find("NaN"), std::string::npos);
  EXPECT_EQ(run.report.find("Infinity"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Decks, BadInput, ::testing::ValuesIn(kDecks),
                         [](const ::testing::TestParamInfo<BadDeck>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += (*p == ' ') ? '_' : *p;
                           return n;
                         });

}  // namespace

namespace {

// A deck line longer than the reader holds (a card or a comment) is a card
// error: the run stops at once with its message and the line's first
// columns, without holding the line in memory.
TEST(BadInput, OverlongLineIsACardError) {
  const std::string body = "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
                           "EX 0 1 3 0 1 0\nXQ\nEN\n";
  for (const std::string& deck :
       {"CM " + std::string(5000, 'x') + "\n" + body,
        "CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001" + std::string(5000, ' ') + "\nGE 0\nEN\n",
        "CM " + std::string(64 << 20, 'x') + "\n" + body}) {
    const DeckRun run = run_deck(deck, 500);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> l = run.lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], " ***** CARD ERROR - RECORD LONGER THAN 4096 CHARACTERS");
    EXPECT_EQ(l.back().rfind(" ***** TEXT -->  ", 0), 0u) << l.back();
    EXPECT_EQ(run.report.find("RUN TIME"), std::string::npos);
  }
  // A line of exactly the longest length is read as usual.
  const DeckRun ok = run_deck("CM " + std::string(4093, 'x') + "\n" + body, 500);
  EXPECT_EQ(ok.status, 0) << ok.err;
}

}  // namespace

namespace {

// A near-field grid with a count of 0 or less has no point, however large
// the other counts (the largest integer included: no loop counter may fail
// to pass it): the header and no line, a normal end.  Each run has a
// generous time limit; one that does not end is killed and fails.
TEST(BadInput, NearFieldGridWithNoPointsPrintsItsHeaderOnly) {
  for (const char* card : {"NE 0 1 -5 1 0 0 0.5 0 0 0", "NH 0 2147483647 2147483647 0 0 0 0.5 0 0 0",
                           "NE 0 1 -1 2147483647 0 0 0.5 0 0 0",
                           "NE 0 0 2147483647 2147483647 0 0 0.5 0 0 0",
                           "NH 1 2147483647 -2147483647 2147483647 1 0 0 1 1 1"}) {
    RunOptions o;
    o.timeout_seconds = 120;
    const DeckRun run = run_console_with(
        "input.deck\nreport.out\n", 500,
        {{"input.deck", std::string("CE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
                                    "FR 0 1 0 0 299.8\nEX 0 1 3 0 1 0\n") +
                            card + "\nEN\n"}},
        o);
    EXPECT_EQ(run.status, 0) << card;
    const std::vector<std::string> l = run.lines();
    const int head = find_from(l, card[1] == 'E' ? "NEAR ELECTRIC FIELDS" : "NEAR MAGNETIC FIELDS", 0);
    ASSERT_GE(head, 0) << card;
    // Header: title, blank, location line, two unit lines; then no point.
    const int after = find_from(l, "METERS", head);
    ASSERT_GT(after, head) << card;
    int next = after + 1;
    while (next < static_cast<int>(l.size()) && blank(l[next])) ++next;
    ASSERT_LT(next, static_cast<int>(l.size())) << card;
    // The next record is the echo of the card after it, not a point line.
    EXPECT_NE(l[next].find("DATA CARD"), std::string::npos) << card << ": " << l[next];
  }
}

// Distances just inside the phase range (1e12 wavelengths; the wavelength
// is 1 m) are worked as usual: the range of a pattern, and the distance and
// height of a point near the ground and of a near-field point.  Beyond the
// range each stops the run with its message (the bad-input decks).
TEST(BadInput, DistancesInsideThePhaseRangeAreWorked) {
  const DeckRun run = run_deck(std::string("CE\nGW 1 21 0 0 -0.25 0 0 0.25 0.0001\nGE 0\nFR 0 1 0 0 299.8\n"
                                           "EX 0 1 11 0 1.0\n") +
                                   "RP 0 2 1 1000 0 0 90 0 9e11\nRP 1 1 1 0 9e11 0 0 0 9e11\n"
                                   "NE 0 1 1 1 9e11 0 9e11 0 0 0\nEN\n",
                               500);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto l = run.lines();
  EXPECT_EQ(find_lines(l, "RANGE= 9.000000E+11 METERS").size(), 1u);
  EXPECT_NE(find_from(l, "RADIATED FIELDS NEAR GROUND"), -1);
  EXPECT_NE(find_from(l, "NEAR ELECTRIC FIELDS"), -1);
  EXPECT_EQ(run.report.find("TOO FAR"), std::string::npos);
}

}  // namespace
