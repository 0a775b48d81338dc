// The real executables driven through their console prompts: the banner,
// failed opens, the comment cards and their faults, the end of the console
// input and of the deck.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

std::string col(int n, const std::string& s) { return std::string(n, ' ') + s; }

// The echo of a comment card: 25 blanks, then columns 3-78 of the card.
std::string echo(const std::string& card) {
  std::string c = card;
  c.resize(78, ' ');
  return col(25, c.substr(2));
}

const std::vector<std::string> kBanner = {
    "1",
    "",
    "",
    "",
    col(33, "*********************************************"),
    "",
    col(36, "VORANTIC (KAV-2D)"),
    "",
    col(33, "*********************************************"),
    "",
    "",
    "",
    "",
    col(37, "- - - - COMMENTS - - - -"),
    "",
    "",
};

std::vector<std::string> with_banner(std::vector<std::string> tail) {
  std::vector<std::string> all = kBanner;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

}  // namespace

TEST(StartupDeck, BannerPromptsAndFailedOpensAskAgain) {
  // A missing deck, then the deck itself offered as the report (refused: it
  // would be destroyed), then a good report name.
  const std::string deck = "CM First comment line\ncm second\nCX bad\n";
  DeckRun r = run_console("missing.deck\ninput.deck\ninput.deck\nreport.out\n", 500,
                          {{"input.deck", deck}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(r.dir + "/input.deck"), deck);
  const std::string c = r.console;
  EXPECT_NE(c.find("Vorantic, double precision version (kav2d)\n"), std::string::npos) << c;
  EXPECT_NE(c.find("Maximum number of segments in core : MAXMAT=         500\n"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find(" V2.2  31-jan-2003   (maxLD=MaxSeg, MaxEX=99, MaxTL=64)\n"),
            std::string::npos);
  // Each prompt leaves the line open; a failed open answers on it.
  const std::string name80 = [] {
    std::string n = "missing.deck";
    n.resize(80, ' ');
    return n;
  }();
  EXPECT_NE(c.find(" ENTER NAME OF INPUT FILE > Error opening input-file:" + name80 + "\n"
                   " ENTER NAME OF INPUT FILE > ENTER NAME OF OUTPUT FILE > Error opening "
                   "output-file:input.deck"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find(" ENTER NAME OF OUTPUT FILE >\n"), std::string::npos) << c;
  // The faulty comment label: every card echoed, the message, a failed end.
  EXPECT_EQ(r.lines(), with_banner({echo("CM First comment line"), echo("cm second"),
                                    echo("CX bad"), "", "", "",
                                    col(10, "INCORRECT LABEL FOR A COMMENT CARD")}));
  EXPECT_EQ(r.err, failure_line("INCORRECT LABEL FOR A COMMENT CARD"));
}

TEST(StartupDeck, EndOfConsoleInput) {
  // End of input at the output prompt goes back to the input prompt; end of
  // input there ends the run without a report.
  DeckRun r = run_console("input.deck\n", 500, {{"input.deck", "CE\n"}});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find(" ENTER NAME OF INPUT FILE > ENTER NAME OF OUTPUT FILE > ENTER "
                           "NAME OF INPUT FILE >"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.report, "");
  DeckRun e = run_console("", 500, {});
  EXPECT_NE(e.status, 0);
}

TEST(StartupDeck, EndOfDeckInsideTheComments) {
  DeckRun r = run_deck("CM one\nCM two\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines(), with_banner({echo("CM one"), echo("CM two"),
                                    " END OF THE INPUT DECK BEFORE THE CE CARD OF THE COMMENTS"}));
  DeckRun empty = run_deck("");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.lines(),
            std::vector<std::string>{" END OF THE INPUT DECK BEFORE THE CE CARD OF THE COMMENTS"});
}

TEST(StartupDeck, SevenCommentCardsAreAllEchoed) {
  std::string deck;
  std::vector<std::string> echoes;
  for (int k = 1; k <= 6; ++k) {
    std::string card = "CM comment " + std::to_string(k) + " with Mixed case";
    deck += card + "\n";
    echoes.push_back(echo(card));
  }
  deck += "ce last one\nXX\n";
  echoes.push_back(echo("ce last one"));
  DeckRun r = run_deck(deck);
  auto lines = r.lines();
  ASSERT_GE(lines.size(), kBanner.size() + 7) << r.report;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + kBanner.size() + 7),
            with_banner(echoes));
}

namespace {

const char* const kShortDeck =
    "CM dipole\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
    "EX 0 1 3 0 1 0\nPL 3 1 0 3\nRP 0 3 1 1000 0 0 45 0\nEN\n";

// The deck and the report can never be a file the run writes by its fixed
// name: such a name is refused with a message and the prompt asked again,
// the file is left as it was, and the run goes on with the next answer.
struct Clash {
  const char* name;
  const char* answers;  // console input
  const char* refusal;  // console line expected
  RunOptions opts;
};

void PrintTo(const Clash& c, std::ostream* os) { *os << c.name; }

RunOptions linked(const char* name, const char* target) {
  RunOptions o;
  o.symlinks = {{name, target}};
  return o;
}

const Clash kClashes[] = {
    {"deck_named_like_the_plot_file", "PLTDAT.KAV\ninput.deck\nreport.out\n",
     " ENTER NAME OF INPUT FILE > Input file refused: the run writes the file PLTDAT.KAV\n", {}},
    {"deck_on_a_scratch_unit_by_another_path", "sub/fort.13\ninput.deck\nreport.out\n",
     " ENTER NAME OF INPUT FILE > Input file refused: the run writes the file fort.13\n",
     linked("sub", ".")},
    {"report_named_like_the_plot_file", "input.deck\n./PLTDAT.KAV\nreport.out\n",
     " ENTER NAME OF OUTPUT FILE > Output file refused: the run writes the file PLTDAT.KAV\n",
     {}},
    {"report_named_like_the_green_function_file", "input.deck\nNGF2D.KAV\nreport.out\n",
     " ENTER NAME OF OUTPUT FILE > Output file refused: the run writes the file NGF2D.KAV\n",
     {}},
    {"report_linked_to_the_plot_file", "input.deck\nlink.out\nreport.out\n",
     " ENTER NAME OF OUTPUT FILE > Output file refused: the run writes the file PLTDAT.KAV\n",
     linked("link.out", "PLTDAT.KAV")},
};

class FixedFileName : public ::testing::TestWithParam<Clash> {};

TEST_P(FixedFileName, IsRefusedAndAskedAgain) {
  const Clash& c = GetParam();
  const std::string old_plot = "CM an old file of that name\n";
  const DeckRun r = run_console_with(
      c.answers, 500,
      {{"input.deck", kShortDeck}, {"PLTDAT.KAV", old_plot}, {"fort.13", old_plot}}, c.opts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.console.find(c.refusal), std::string::npos) << r.console;
  EXPECT_EQ(read_file(r.dir + "/fort.13"), old_plot);
  EXPECT_NE(r.report.find("RUN TIME"), std::string::npos);
  // The plot file holds only plot records: three directions.
  const std::string plot = read_file(r.dir + "/PLTDAT.KAV");
  EXPECT_EQ(std::count(plot.begin(), plot.end(), '\n'), 3) << plot;
  EXPECT_EQ(plot.find("CM"), std::string::npos) << plot;
}

INSTANTIATE_TEST_SUITE_P(Prompts, FixedFileName, ::testing::ValuesIn(kClashes),
                         [](const ::testing::TestParamInfo<Clash>& i) {
                           return std::string(i.param.name);
                         });

// A deck that is not a regular file is refused at the prompt: a FIFO
// without a writer would otherwise block the open for ever.
TEST(StartupDeck, FifoDeckIsRefusedWithoutBlocking) {
  RunOptions o;
  o.fifos = {"pipe.deck"};
  o.timeout_seconds = 20;
  const DeckRun r = run_console_with("pipe.deck\ninput.deck\nreport.out\n", 500,
                                     {{"input.deck", kShortDeck}}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find(" ENTER NAME OF INPUT FILE > Error opening input-file:pipe.deck"),
            std::string::npos)
      << r.console;
}

}  // namespace
