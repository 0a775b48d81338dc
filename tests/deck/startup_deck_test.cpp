// The real executables driven through their console prompts: the banner,
// failed opens, the comment cards and their faults, the end of the console
// input and of the deck.
#include <gtest/gtest.h>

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
  EXPECT_EQ(r.err, "");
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
