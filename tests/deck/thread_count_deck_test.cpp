// The fill, the factorisation and the point loops of the results share
// their work among threads.  Every result must be the same whatever the
// number of threads: a report (and a plot file) of one thread and of many
// agree byte for byte, the run-time seconds aside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

namespace {

DeckRun run_with_threads(const std::string& deck, const char* threads, int build = 1500) {
  setenv("OMP_NUM_THREADS", threads, 1);
  DeckRun r = run_deck(deck, build);
  unsetenv("OMP_NUM_THREADS");
  r.console = read_file(r.dir + "/PLTDAT.KAV");  // the plot file, when there is one
  return r;
}

// The report with its timing values masked and the out-of-core
// factorisation's time record left out.
std::string untimed(const std::string& report) {
  std::string out;
  for (const std::string& r : report_records(mask_report(report)))
    if (r.rfind(" CP TIME TAKEN FOR FACTORIZATION", 0) != 0) out += r + "\n";
  return out;
}

void expect_same_reports(const std::string& name, const std::string& deck, int build = 1500) {
  SCOPED_TRACE(name);
  const DeckRun one = run_with_threads(deck, "1", build);
  const DeckRun many = run_with_threads(deck, "6", build);
  ASSERT_EQ(one.status, many.status);
  ASSERT_NE(one.report.find("RUN TIME ="), std::string::npos) << one.report;
  EXPECT_EQ(untimed(one.report), untimed(many.report));
  EXPECT_EQ(one.console, many.console);
}

std::string example(const std::string& name) {
  return read_file(std::string(KAV2D_SOURCE_DIR) + "/examples/" + name + ".deck");
}

// A wire grid of m x m cells in the plane z = h: 2 m (m + 1) segments.
std::string grid(int m, double h) {
  std::string d = "CE\n";
  const double s = 0.1;
  int tag = 1;
  for (int k = 0; k <= m; ++k) {
    const double c = k * s;
    d += "GW " + std::to_string(tag++) + " " + std::to_string(m) + " 0 " + std::to_string(c) + " " +
         std::to_string(h) + " " + std::to_string(m * s) + " " + std::to_string(c) + " " +
         std::to_string(h) + " 0.001\n";
    d += "GW " + std::to_string(tag++) + " " + std::to_string(m) + " " + std::to_string(c) + " 0 " +
         std::to_string(h) + " " + std::to_string(c) + " " + std::to_string(m * s) + " " +
         std::to_string(h) + " 0.001\n";
  }
  return d;
}

}  // namespace

TEST(ThreadCountDeck, ExamplesGiveTheSameReportOnOneThreadAndOnMany) {
  for (const char* n : {"dipole", "loaded", "monopole", "near_field_dipole", "patch",
                        "pattern_crossed_dipoles", "pattern_dipole_sphere",
                        "pattern_ground_options", "scatterer", "transmission_line",
                        "coupling_three_dipoles"})
    expect_same_reports(n, example(n));
}

TEST(ThreadCountDeck, LargerStructuresGiveTheSameReportOnOneThreadAndOnMany) {
  // Enough unknowns for the blocked factorisation, over each kind of ground,
  // with loads, plane waves from several angles, near fields on a grid.
  const std::string g = grid(8, 0.2);  // 144 segments
  expect_same_reports("grid in free space, loads, pattern",
                      g + "GE 0\nFR 0 1 0 0 299.8\nLD 0 0 0 0 10 1e-6\nEX 0 1 4 0 1.0\n"
                          "RP 0 7 5 1000 0 0 15 30\nNE 0 3 3 2 0 0 0.1 0.3 0.3 0.1\nEN\n");
  expect_same_reports("grid over perfect ground, plane waves",
                      g + "GE 1\nFR 0 1 0 0 299.8\nGN 1\nEX 1 3 2 0 10 0 20 30 0\n"
                          "RP 0 5 3 1000 0 0 20 40\nEN\n");
  expect_same_reports("grid over finite ground with screen and cliff",
                      g + "GE 0\nFR 0 1 0 0 299.8\nGN 0 8 0 0 13 0.005 2 0.001\n"
                          "GD 0 0 0 0 80 4 0.5 3\nEX 0 1 4 0 1.0\nRP 0 5 3 1000 0 0 20 40\n"
                          "NH 0 2 2 2 0.1 0.1 0.4 0.2 0.2 0.1\nEN\n");
  expect_same_reports("grid over a Sommerfeld ground, ground wave near the surface",
                      grid(6, 0.05) + "GE 0\nFR 0 1 0 0 299.8\nGN 2 0 0 0 13 0.005\n"
                                      "EX 0 1 3 0 1.0\nRP 0 5 3 1000 0 0 20 40\n"
                                      "RP 1 3 2 0 0.05 0 0.1 20 100\nNE 0 2 2 1 0.2 0.2 0.1 0.1 0.1 0\nEN\n");
  expect_same_reports("plate of patches out of core in the small build",
                      "CE\nSM 16 16 -0.4 -0.4 0 0.4 -0.4 0\nSC 0 0 0.4 0.4 0\n"
                      "GW 1 5 0 0 0.1 0 0 0.4 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 3 0 1.0\n"
                      "RP 0 5 3 1000 0 0 20 40\nEN\n",
                      500);
  expect_same_reports("patches and wires in rotational symmetry, networks",
                      "CE\nSM 2 2 0.2 -0.1 0 0.4 -0.1 0\nSC 0 0 0.4 0.1 0\n"
                      "GW 1 5 0.25 -0.05 0.02 0.25 -0.05 0.3 0.001\n"
                      "GW 2 5 0.35 0.05 0.02 0.35 0.05 0.3 0.001\nGR 10 4\nGE 0\n"
                      "FR 0 1 0 0 299.8\nTL 1 3 11 3 50 0.1\nNT 2 3 12 3 0 -0.02 0 0 0 -0.02\n"
                      "EX 0 1 3 0 1.0\nRP 0 5 5 1000 0 0 30 60\nEN\n");
  // Tables longer than one block of lines, with their plot records.
  expect_same_reports("long tables of currents, charges and patch currents, plot records",
                      grid(12, 0.2) +
                          "SM 16 18 -0.4 -0.4 -0.1 0.4 -0.4 -0.1\nSC 0 0 0.4 0.5 -0.1\n"
                          "GE 0\nFR 0 1 0 0 299.8\nPL 1 1 4 0\nPQ -2\nEX 0 1 4 0 1.0\nXQ\n"
                          "PL 1 2 2 0\nEX 1 2 1 0 10 0 20 0 0\nXQ\nEN\n");
  // Point loops longer than one batch of points, with their plot records.
  expect_same_reports("pattern of 5000 directions over a ground, plot records",
                      "CE\nGW 1 11 0 0 0.1 0 0 0.35 0.001\nGE 1\nGN 0 0 0 0 13 0.005\n"
                      "FR 0 1 0 0 299.8\nEX 0 1 1 0 1.0\nPL 3 1 1 3\n"
                      "RP 0 2500 2 1511 0 0 0.05 90\nRP 1 4100 1 0 0 0 0.01 0 5\nEN\n");
  expect_same_reports("near fields on 5000 points, plot records",
                      "CE\nGW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
                      "EX 0 1 6 0 1.0\nPL 2 2 4 1\nNE 1 50 20 5 0.4 0 0 0.01 18 36\nEN\n");
  expect_same_reports("symmetric structure with coupling",
                      "CE\nGW 1 7 0.1 0.05 -0.2 0.1 0.05 0.2 0.001\nGW 2 7 0.3 0.1 -0.2 0.3 0.1 0.2 0.001\n"
                      "GX 10 110\nGE 0\nFR 0 1 0 0 299.8\nCP 1 4 2 4\nCP 11 4 12 4\nEX 0 1 4 0 1.0\n"
                      "XQ\nEX 0 2 4 0 1.0\nXQ\nEX 0 11 4 0 1.0\nXQ\nEX 0 12 4 0 1.0\nXQ\nEN\n");
}

// A stop inside a loop shared among threads comes where the loop on one
// thread would stop: after the points before it, before those after it,
// also when the points before it fill more than one batch of the loop.
TEST(ThreadCountDeck, StopInsideAPointLoopKeepsItsPlace) {
  const struct {
    const char* card;
    const char* units;  // the end of the header's units line
    const char* stop;   // the message of the stop
    int before;         // points written before it
  } cases[] = {
      // x = 0.1 + k 1e11 metres leaves the phase range (1e12 wavelengths of
      // 1 m) at k = 10; x = 0.1 + k 2e8 at k = 5000, in the second batch.
      {"NE 0 40 1 1 0.1 0.1 0 1e11 0 0", "VOLTS/M   DEGREES", "NEAR FIELD POINT TOO FAR", 10},
      {"NH 0 6000 1 1 0.1 0.1 0 2e8 0 0", "AMPS/M   DEGREES", "NEAR FIELD POINT TOO FAR", 5000},
      // Heights z = k 2e8 metres of points near the ground.
      {"RP 1 6000 1 0 0 0 2e8 0 10", "VOLTS/M   DEGREES", "FIELD POINT NEAR GROUND TOO FAR", 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    const std::string deck =
        std::string("CE\nGW 1 9 0 0 -0.25 0 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 5 0 1.0\n") +
        c.card + "\nEN\n";
    const DeckRun one = run_with_threads(deck, "1");
    const DeckRun many = run_with_threads(deck, "6");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.status, many.status);
    EXPECT_EQ(untimed(one.report), untimed(many.report));
    const auto lines = one.lines();
    const int stop = find_from(lines, c.stop);
    ASSERT_GT(stop, 0) << one.err;
    EXPECT_EQ(stop, static_cast<int>(lines.size()) - 1);
    // The point lines follow the header's last line (its units) up to the stop.
    const int first = find_from(lines, c.units);
    ASSERT_GT(first, 0);
    int points = 0;
    for (int i = first + 1; i < stop; ++i) points += !blank(lines[i]);
    EXPECT_EQ(points, c.before);
  }
}

// Parts added to a stored Green's function: the stored run's file and the
// second run's report and plot file the same on one thread and on many,
// with the added blocks in core and on files in blocks.
TEST(ThreadCountDeck, PartsAddedToAStoredStructureGiveTheSameReportOnOneThreadAndOnMany) {
  const struct {
    const char* name;
    std::string deck;
    int build;
  } cases[] = {
      {"on files in blocks (ICASX 3): joined wire, new patches, loads, ground",
       "CM stored\nCE\nGW 1 345 0 0 0.05 0 0 6.95 0.0005\nGE 0\nGN 0 0 0 0 10 0.01\n"
       "FR 0 1 0 0 299.8\nLD 4 1 100 100 50 20\nWG\nNX\nCM added\nCE\nGF\n"
       "GW 2 3 0 0 6.95 0 0 7.1 0.0005\nGW 3 10 0.2 0 0.1 0.2 0 0.5 0.0005\n"
       "SM 4 30 0.3 -0.1 0.1 0.3 0.1 0.1\nSC 0 0 0.3 0.1 1.6\nGE 0\nLD 4 2 1 2 30 -10\n"
       "PL 1 1 0 0\nEX 0 1 173 0 1.0\nXQ\nEX 0 2 2 0 1.0\nRP 0 5 4 1001 10 0 20 45\nEN\n",
       500},
      {"in core: rotated wires and patches, wires joined and near, loads, networks",
       "CM stored\nCE\nGW 1 4 0.3 0 0 0.3 0 0.2 0.001\nSM 2 2 0.05 0.05 0 0.25 0.05 0\n"
       "SC 0 0 0.25 0.25 0\nGR 0 4\nGE 0\nFR 0 1 0 0 299.8\nLD 4 1 2 2 20 5\nWG\nNX\n"
       "CM added\nCE\nGF\nGW 5 5 0 0 0.05 0 0 0.3 0.001\nGW 6 2 0.3 0 0.2 0.3 0 0.3 0.001\n"
       "GE 0\nLD 4 5 1 5 10 -3\nTL 1 2 5 3 75 0.2 0 0 0 0\nNT 1 6 6 1 0 -0.01 0 0 0 0.01\n"
       "EX 0 5 3 0 1.0\nRP 0 5 4 1001 10 0 30 45\nEN\n",
       1500},
      {"over a Sommerfeld ground, wire joined", 
       "CM stored\nCE\nGW 1 9 -0.25 0 0.1 0.25 0 0.1 0.001\nGE 0\nGN 2 0 0 0 10 0.01\n"
       "FR 0 1 0 0 299.8\nWG\nNX\nCM added\nCE\nGF\nGW 2 9 -0.24 0.1 0.1 0.24 0.1 0.1 0.001\n"
       "GW 3 3 0.25 0 0.1 0.25 0 0.25 0.001\nGE 0\nEX 0 1 5 0 1.0\nRP 0 5 4 1001 10 0 20 45\nEN\n",
       500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeckRun one = run_with_threads(c.deck, "1", c.build);
    const DeckRun many = run_with_threads(c.deck, "6", c.build);
    ASSERT_EQ(one.status, 0) << one.report;
    ASSERT_EQ(many.status, 0) << many.report;
    ASSERT_NE(one.report.find("NEW UNKNOWNS IS"), std::string::npos) << one.report;
    EXPECT_EQ(untimed(one.report), untimed(many.report));
    EXPECT_EQ(one.console, many.console);
    const std::string file = read_file(one.dir + "/NGF2D.KAV");
    EXPECT_FALSE(file.empty());
    EXPECT_TRUE(file == read_file(many.dir + "/NGF2D.KAV"));
  }
}
