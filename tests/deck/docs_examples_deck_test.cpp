// The code blocks of docs/*.md that a user would copy: every ```deck block
// runs through the program as written and its report holds what the block's
// "CM Expect:" cards promise; every ```sh or ```python recipe runs after the
// deck it names and writes the PNG files it names.  Recipes need gnuplot
// (with its pngcairo terminal) or python3 with matplotlib: where those are
// missing the recipe tests are skipped, saying so.
//
// Expect cards:  CM Expect: impedance R X within T   (the n-th such card is
//                the n-th ANTENNA INPUT PARAMETERS table, its first source)
//                CM Expect: status N                 (exit status; default 0)
//                CM Expect: "TEXT"                   (TEXT is in the report)
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

struct Block {
  std::string doc;   // file name under docs/
  int line = 0;      // line of the opening fence
  std::string kind;  // info string: deck, sh, python, text, ...
  std::string text;
  std::string deck_above;  // for a recipe: the last deck block before it in its document
};

std::vector<std::string> docs_files() {
  std::vector<std::string> out;
  const std::string dir = std::string(KAV2D_SOURCE_DIR) + "/docs";
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 3 && n.substr(n.size() - 3) == ".md") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Block> all_blocks() {
  std::vector<Block> out;
  for (const std::string& name : docs_files()) {
    const auto lines = split_lines(read_file(std::string(KAV2D_SOURCE_DIR) + "/docs/" + name));
    std::string last_deck;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("```", 0) != 0) continue;
      Block b;
      b.doc = name;
      b.line = static_cast<int>(i) + 1;
      b.kind = lines[i].substr(3);
      for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) b.text += lines[i] + "\n";
      if (b.kind == "deck") last_deck = b.text;
      else b.deck_above = last_deck;
      out.push_back(b);
    }
  }
  return out;
}

std::string where(const Block& b) { return "docs/" + b.doc + ":" + std::to_string(b.line); }

struct Promise {
  int status = 0;
  std::vector<std::string> texts;
  struct Z {
    double r, x, tol;
  };
  std::vector<Z> impedances;
  int count = 0;
};

// The Expect cards of a deck; a card that cannot be read fails the test.
Promise promises(const Block& b) {
  Promise p;
  const std::regex imp(R"(^impedance\s+(\S+)\s+(\S+)\s+within\s+(\S+)\s*$)");
  const std::regex st(R"(^status\s+(\d+)\s*$)");
  const std::regex txt("^\"(.+)\"\\s*$");
  for (const std::string& l : split_lines(b.text)) {
    const std::string key = "CM Expect: ";
    if (l.rfind(key, 0) != 0) continue;
    const std::string rest = l.substr(key.size());
    std::smatch m;
    if (std::regex_match(rest, m, imp)) {
      p.impedances.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
    } else if (std::regex_match(rest, m, st)) {
      p.status = std::stoi(m[1]);
    } else if (std::regex_match(rest, m, txt)) {
      std::string t = m[1];
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      p.texts.push_back(t);
    } else {
      ADD_FAILURE() << where(b) << ": an Expect card that cannot be read: " << l;
    }
    ++p.count;
  }
  return p;
}

// The input impedance of the first source of each ANTENNA INPUT PARAMETERS
// table, in report order.
std::vector<std::pair<double, double>> input_impedances(const std::vector<std::string>& l) {
  std::vector<std::pair<double, double>> out;
  for (int i = find_from(l, "ANTENNA INPUT PARAMETERS"); i >= 0;
       i = find_from(l, "ANTENNA INPUT PARAMETERS", i + 1)) {
    const int h = find_from(l, "NO.", i);
    if (h < 0 || h + 1 >= static_cast<int>(l.size())) break;
    out.push_back({num(l[h + 1], 60, 12), num(l[h + 1], 72, 12)});
  }
  return out;
}

bool command_works(const std::string& cmd) {
  return std::system((cmd + " </dev/null >/dev/null 2>&1").c_str()) == 0;
}

bool is_recipe(const Block& b) { return b.kind == "sh" || b.kind == "python"; }

// The run a recipe follows: "# after a run of examples/NAME.deck" or
// "# after a run of the deck above".
DeckRun run_for_recipe(const Block& b) {
  const std::string first = b.text.substr(0, b.text.find('\n'));
  std::smatch m;
  if (std::regex_search(first, m, std::regex(R"(after a run of (examples/[\w.]+\.deck))")))
    return run_deck(read_file(std::string(KAV2D_SOURCE_DIR) + "/" + std::string(m[1])), 1500);
  if (first.find("after a run of the deck above") != std::string::npos && !b.deck_above.empty())
    return run_deck(b.deck_above, 1500);
  ADD_FAILURE() << where(b) << ": the recipe's first line names no run: " << first;
  return {};
}

// Every PNG file a recipe names is there afterwards and is a PNG.
void run_recipes(const std::string& kind, const std::string& interpreter) {
  int ran = 0;
  for (const Block& b : all_blocks()) {
    if (b.kind != kind) continue;
    const DeckRun run = run_for_recipe(b);
    ASSERT_EQ(run.status, 0) << where(b) << "\n" << run.err;
    const std::string script = run.dir + "/recipe_" + std::to_string(b.line);
    std::ofstream(script) << b.text;
    std::vector<std::string> pngs;
    const std::regex png(R"([\w.-]+\.png)");
    for (std::sregex_iterator it(b.text.begin(), b.text.end(), png), end; it != end; ++it)
      pngs.push_back(it->str());
    ASSERT_FALSE(pngs.empty()) << where(b) << ": the recipe writes no PNG";
    const std::string cmd = "cd '" + run.dir + "' && " + interpreter + " '" + script +
                            "' </dev/null >recipe.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << where(b) << "\n" << read_file(run.dir + "/recipe.log");
    for (const std::string& name : pngs) {
      const std::string data = read_file(run.dir + "/" + name);
      EXPECT_GT(data.size(), 1000u) << where(b) << ": " << name;
      EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << where(b) << ": " << name;
    }
    ++ran;
  }
  EXPECT_GE(ran, 1) << "no " << kind << " recipe found in docs/";
}

}  // namespace

// Every deck of the documents runs as written and its report holds the
// numbers and texts the document promises.  The impedance tolerances are
// those of the printed figure (the last digit written in the text), so a
// change of result that would make a document wrong fails here.
TEST(DocsExamples, EveryDeckRunsAndItsReportHoldsWhatTheTextPromises) {
  int decks = 0;
  for (const Block& b : all_blocks()) {
    if (b.kind != "deck") continue;
    ++decks;
    const Promise p = promises(b);
    EXPECT_GE(p.count, 1) << where(b) << ": a deck without an Expect card";
    const DeckRun run = run_deck(b.text, 1500);
    EXPECT_EQ(run.status, p.status) << where(b) << "\n" << run.err;
    // The report echoes the comment cards, Expect cards included: the
    // texts are looked for after them.
    const std::size_t last_echo = run.report.rfind("Expect:");
    const std::string after = run.report.substr(
        last_echo == std::string::npos ? 0 : run.report.find('\n', last_echo));
    for (const std::string& t : p.texts)
      EXPECT_NE(after.find(t), std::string::npos) << where(b) << ": \"" << t << "\" not in the report";
    const auto z = input_impedances(run.lines());
    ASSERT_GE(z.size(), p.impedances.size()) << where(b);
    for (std::size_t k = 0; k < p.impedances.size(); ++k) {
      EXPECT_NEAR(z[k].first, p.impedances[k].r, p.impedances[k].tol) << where(b) << " source " << k + 1;
      EXPECT_NEAR(z[k].second, p.impedances[k].x, p.impedances[k].tol) << where(b) << " source " << k + 1;
    }
  }
  // The documents promise decks in every one of cards, modelling and
  // plot_file: fewer found means the extraction lost them.
  EXPECT_GE(decks, 10);
}

// A deck or a recipe left in an unmarked block would escape the tests: every
// block that holds deck cards or plotting commands is marked.
TEST(DocsExamples, EveryDeckAndRecipeIsMarked) {
  const std::regex looks(R"(^(GW|GE|XQ|EN|FR) |^(EN|XQ)$|gnuplot|matplotlib|plt\.)");
  for (const Block& b : all_blocks()) {
    if (b.kind == "deck" || is_recipe(b)) continue;
    for (const std::string& l : split_lines(b.text))
      EXPECT_FALSE(std::regex_search(l, looks)) << where(b) << ": unmarked block holds: " << l;
  }
}

TEST(DocsExamples, GnuplotRecipesWriteTheirPngs) {
  if (!command_works("gnuplot -e \"set terminal pngcairo\""))
    GTEST_SKIP() << "gnuplot with the pngcairo terminal is not installed: the gnuplot recipes "
                    "of docs/ are not run";
  run_recipes("sh", "sh");
}

TEST(DocsExamples, PythonRecipesWriteTheirPngs) {
  if (!command_works("python3 -c 'import matplotlib'"))
    GTEST_SKIP() << "python3 with matplotlib is not installed: the Python recipes of docs/ "
                    "are not run";
  run_recipes("python", "python3");
}
