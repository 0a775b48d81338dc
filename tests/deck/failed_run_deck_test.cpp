// What a user sees on the terminal when a run fails: one line on standard
// error naming the reason and the report, beside the message the report
// keeps; nothing there for a warning.  Also the prompts' refusal of names
// longer than they read, and the refusal of an undefined pattern mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

const std::string kDipole = "CM dipole\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE\nFR 0 1 0 0 299.8\n"
                            "EX 0 1 3 0 1 0\n";

struct Stop {
  const char* name;
  const char* cards;       // after the dipole's FR and EX cards
  const char* last;        // the report's last record
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

// One stop of each path: a message written before the stop, the message
// of a stop that writes one record, and a message after blank records.
const Stop kStops[] = {
    {"pattern mode above six", "RP 7 1 1 0 90 0 0 0\nEN\n",
     "          RADIATION PATTERN MODE     7 IS NOT DEFINED"},
    {"negative pattern mode", "RP -1 1 1 0 90 0 0 0\nEN\n",
     "          RADIATION PATTERN MODE    -1 IS NOT DEFINED"},
    {"frequency of zero", "FR 0 1 0 0 0\nXQ\nEN\n", " THE FREQUENCY MUST BE GREATER THAN ZERO"},
    {"faulty label", "XX\nEN\n", "          FAULTY DATA CARD LABEL AFTER GEOMETRY SECTION"},
};

class FatalStop : public ::testing::TestWithParam<Stop> {};

TEST_P(FatalStop, OneLineOnStandardErrorAndTheMessageInTheReport) {
  const Stop& s = GetParam();
  const DeckRun r = run_deck(kDipole + s.cards);
  EXPECT_EQ(r.status, 1);
  const auto lines = r.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), s.last) << r.report;
  EXPECT_EQ(r.err, failure_line(s.last));
}

INSTANTIATE_TEST_SUITE_P(Paths, FatalStop, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<Stop>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p) n += (*p == ' ') ? '_' : *p;
                           return n;
                         });

}  // namespace

// The mode check refuses before any pattern is computed: no pattern header.
TEST(FailedRun, UndefinedPatternModeComputesNoPattern) {
  const DeckRun r = run_deck(kDipole + "RP 7 1 1 0 90 0 0 0\nEN\n");
  EXPECT_EQ(r.report.find("RADIATION PATTERNS"), std::string::npos) << r.report;
  const DeckRun ok = run_deck(kDipole + "RP 0 1 1 0 90 0 0 0\nEN\n");
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.report.find("RADIATION PATTERNS"), std::string::npos) << ok.report;
  EXPECT_EQ(ok.err, "");
}

// A warning, the note on a segment loaded twice, lets the run go on and
// writes nothing to standard error.
TEST(FailedRun, AWarningWritesNothingToStandardError) {
  const DeckRun r = run_deck(kDipole + "LD 0 1 3 3 10\nLD 0 1 3 3 5\nXQ\nEN\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.report.find("HAVE BEEN LOADED TWICE"), std::string::npos) << r.report;
  EXPECT_EQ(r.err, "");
}

// The console input ends before any deck is opened: no report, and the
// line says so.
TEST(FailedRun, EndOfConsoleInputBeforeADeck) {
  const DeckRun r = run_console("missing.deck\n", 500, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kav2d: run stopped: the console input ended before an input file was opened; "
            "no report was opened\n");
}

// A report that cannot be opened: the prompt's own line, then ours with the
// name and the system's reason, and the prompt again.  When the console
// input ends there, the line on standard error says why no report was
// opened, not that no deck was.
TEST(FailedRun, ReportThatCannotBeOpenedIsNamedWithTheReason) {
  const std::string deck = kDipole + "XQ\nEN\n";
  struct Case {
    const char* answer;
    std::string reason;
  };
  const Case cases[] = {{"missing/report.out", std::strerror(ENOENT)},
                        {"folder", std::strerror(EISDIR)},
                        {"input.deck", "it is the input file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string padded = c.answer;
    padded.resize(80, ' ');
    const std::string ours = std::string("the report could not be opened: ") + c.answer + ": " + c.reason;
    const std::string refused = " Error opening output-file:" + padded + "\n T" + ours.substr(1) +
                                "\n ENTER NAME OF OUTPUT FILE >";
    const DeckRun again = run_console(std::string("input.deck\n") + c.answer + "\nreport.out\n", 500,
                                      {{"input.deck", deck}, {"folder/", ""}});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.console.find(" ENTER NAME OF OUTPUT FILE >" + refused), std::string::npos)
        << again.console;
    const DeckRun ended = run_console(std::string("input.deck\n") + c.answer + "\n", 500,
                                      {{"input.deck", deck}, {"folder/", ""}});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, "kav2d: run stopped: " + ours + "; no report was opened\n");
  }
  const DeckRun unnamed = run_console("input.deck\n", 500, {{"input.deck", deck}});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "kav2d: run stopped: the console input ended before a report was opened; "
            "no report was opened\n");
}

// 81 characters are refused at either prompt and the prompt is asked
// again: cut to 80 they would name another file, here an existing deck
// that would be read, or a file that would be replaced.
TEST(FailedRun, NamesLongerThanEightyCharactersAreRefused) {
  const std::string name80(80, 'd');
  const std::string name81 = name80 + "x";
  const std::string keep = "must stay\n";
  const DeckRun r = run_console(name81 + "\ninput.deck\n" + name81 + "\nreport.out\n", 500,
                                {{name80, keep}, {"input.deck", kDipole + "XQ\nEN\n"}});
  EXPECT_EQ(r.status, 0) << r.console;
  const std::string refused = " File name longer than 80 characters, not used:" + name81 + "\n";
  EXPECT_EQ(r.console.find(" ENTER NAME OF INPUT FILE >" + refused +
                           " ENTER NAME OF INPUT FILE > ENTER NAME OF OUTPUT FILE >" + refused +
                           " ENTER NAME OF OUTPUT FILE >"),
            r.console.find(" ENTER NAME OF INPUT FILE >"))
      << r.console;
  EXPECT_EQ(read_file(r.dir + "/" + name80), keep);
  EXPECT_NE(r.report.find("ANTENNA INPUT PARAMETERS"), std::string::npos) << r.report;
  // Exactly 80 characters are taken.
  const DeckRun e = run_console(name80 + "\nreport.out\n", 500, {{name80, kDipole + "XQ\nEN\n"}});
  EXPECT_EQ(e.status, 0) << e.console;
  EXPECT_EQ(e.console.find("longer than 80"), std::string::npos) << e.console;
}
