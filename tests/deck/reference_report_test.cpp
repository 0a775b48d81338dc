// Fresh reports of small decks against their reviewed reports in
// tests/deck/reference (see the README there for how a reference is
// renewed).  Numbers may differ by one unit in their last printed place:
// a change of arithmetic order or compiler can move a value across a
// rounding boundary without being wrong.  Text, integers and columns must
// agree exactly.
#include <gtest/gtest.h>

#include <string>

#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

namespace {

std::string reference_path(const std::string& file) {
  return std::string(KAV2D_SOURCE_DIR) + "/tests/deck/reference/" + file;
}

void expect_reference_report(const std::string& name) {
  const std::string deck = read_file(reference_path(name + ".deck"));
  const std::string expected = read_file(reference_path(name + ".out"));
  ASSERT_FALSE(deck.empty()) << name << ".deck";
  ASSERT_FALSE(expected.empty()) << name << ".out";
  const DeckRun run = run_deck(deck, 500);
  ASSERT_EQ(run.status, 0) << run.report;
  ReportTolerance tol;
  tol.last_digits = 1;
  const auto d = compare_reports(expected, run.report, tol);
  EXPECT_TRUE(d.same) << name << ": " << d.message();
}

}  // namespace

// Half-wave dipole in free space with its pattern in two planes.
TEST(ReferenceReport, DipoleWithPattern) { expect_reference_report("dipole_pattern"); }

// Base-loaded monopole on a perfect ground, copper wire, a second monopole
// fed through a quarter-wave line with a lossy shunt end, and a series
// reactance network between the two.
TEST(ReferenceReport, LoadedMonopoleWithNetworks) { expect_reference_report("loaded_monopole"); }
