// Valid decks at the edges of what the solver models: each must give sound
// numbers or stop with a clear message, never a result that is not one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/test_support.hpp"

namespace {

using patrep::PatLine;

// Monopole fed on its fifth segment, 5 cm above the ground, with a pattern
// cut from the zenith to the horizon in 10-degree steps.
std::string monopole_pattern_deck(const std::string& ground) {
  return "CM edge case\nCE\n"
         "GW 1 10 0 0 0.05 0 0 0.3 0.001\nGE 0\n" +
         ground +
         "FR 0 1 0 0 299.8\nEX 0 1 5 0 1\nXQ\n"
         "RP 0 10 1 1000 0 0 10 0\nEN\n";
}

std::vector<PatLine> pattern_of(const std::string& deck) {
  const DeckRun run = run_deck(deck);
  EXPECT_EQ(run.status, 0) << run.report;
  return patrep::pattern_lines(run.lines());
}

// A reflection-coefficient ground of dielectric constant 1 and no
// conductivity is no ground: the whole pattern, the horizon included, is
// the free-space pattern (at theta = 90 the Fresnel coefficients are 0/0).
TEST(ExtremeInputDeck, GroundOfDielectricConstantOneIsFreeSpaceUpToTheHorizon) {
  const auto free = pattern_of(monopole_pattern_deck(""));
  for (const std::string ground : {"GN 0 0 0 0 1 0\n", "GN 0 0 0 0 1.0 0.0\n"}) {
    const auto none = pattern_of(monopole_pattern_deck(ground));
    ASSERT_EQ(none.size(), 10u) << ground;
    ASSERT_EQ(free.size(), none.size());
    for (std::size_t i = 0; i < none.size(); ++i) {
      EXPECT_DOUBLE_EQ(none[i].th, free[i].th);
      EXPECT_NEAR(none[i].gt, free[i].gt, 0.011) << "theta " << none[i].th;
      EXPECT_NEAR(none[i].em, free[i].em, 1e-4 * free[i].em + 1e-30) << "theta " << none[i].th;
    }
  }
}

}  // namespace
