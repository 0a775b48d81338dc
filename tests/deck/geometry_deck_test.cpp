// The geometry section through the real executables: the structure,
// segmentation and patch tables of a small structure, column by column,
// and every geometry error with its message and nonzero status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

// Builds a run of n blanks for the expected records. Writing a FORMAT's nX skip or the padding
// around a heading as a count lets the width be checked against the FORMAT, where a long literal
// of blanks would have to be counted by eye. n must not be negative, since it converts to an
// unsigned length and the string constructor would throw.
std::string sp(int n) { return std::string(n, ' '); }

// Records of the report from `first` (the first record containing it,
// stepped back by `back`) up to and including the record containing `last`.
std::vector<std::string> slice(const DeckRun& r, const std::string& first, int back,
                               const std::string& last) {
  // Held in one named vector because the result is cut out with iterators, which must all come
  // from the same container.
  const auto lines = r.lines();
  const auto a = find_lines(lines, first), b = find_lines(lines, last);
  // A missing marker, or fewer than `back` records ahead of the first one, gives an empty result
  // instead of iterators outside the vector. The caller then sees a wrong record count.
  if (a.empty() || b.empty() || a[0] - back < 0) return {};
  // The end iterator is exclusive, so the +1 keeps the record holding `last`. The cut starts from
  // the first entry found for `first` and ends at the last one found for `last`, so the caller
  // must pick an end marker whose last match does not come before the start.
  return std::vector<std::string>(lines.begin() + (a[0] - back), lines.begin() + b.back() + 1);
}

// Eleven characters wide, so it fits only the F11.5 columns. The F10.5 columns, such as those of
// the segmentation table, need a zero with one blank less and spell it out.
const std::string Z = "    0.00000";  // F11.5 of 0

// The numbers of every record of a plot file.
std::vector<std::vector<double>> plot_records(const std::string& plot) {
  std::istringstream in(plot);
  std::string rec;
  std::vector<std::vector<double>> items;
  while (std::getline(in, rec)) items.push_back(numbers(rec));
  return items;
}

}  // namespace

// Two wires meeting at a corner and a strip of two rectangular patches.
// Every expected record is laid out by hand from its FORMAT.
TEST(GeometryDeck, StructureSegmentationAndPatchTables) {
  // Wire 2 starts at (0,0,1), where wire 1 ends, so segment 2 must show 3 as its I+ and segment 3
  // must show 2 as its I-. The first SC card gives only the corner (2,2,0); the fourth corner
  // follows from the rectangle as (1,2,0). The second SC card builds on that edge: patch 2 runs
  // from (1,2,0) and (2,2,0) to (2,3,0) and (1,3,0).
  const std::string deck =
      "CM geometry tables\n"
      "CE\n"
      "GW 1 2 0 0 0 0 0 1 0.01\n"
      "GW 2 1 0 0 1 0.5 0 1 0.01\n"
      "SP 0 1 1 1 0 2 1 0\n"
      "SC 0 0 2 2 0\n"
      "SC 0 1 2 3 0\n"
      "GE\n"
      "EN\n";
  const DeckRun r = run_deck(deck);
  EXPECT_EQ(r.status, 0) << r.report;

  // Records are compared as whole strings, so blank records and column positions count as much as
  // the numbers. The values follow from the cards: wire 1 is 1 m in 2 segments, giving length 0.5
  // and centres at z = 0.25 and 0.75, with ALPHA 90 for a vertical wire. Each patch is a unit
  // square, so the area is 1 and the centres are (1.5,1.5) and (1.5,2.5). The corner joins just
  // two segments and the junction table still reads NONE.
  const std::vector<std::string> want = {
      "", "", "", "",
      sp(33) + "- - - STRUCTURE SPECIFICATION - - -",
      "",
      sp(37) + "COORDINATES MUST BE INPUT IN",
      sp(37) + "METERS OR BE SCALED TO METERS",
      sp(37) + "BEFORE STRUCTURE INPUT IS ENDED",
      "", "",
      sp(2) + "WIRE" + sp(79) + "NO. OF" + sp(4) + "FIRST" + sp(2) + "LAST" + sp(5) + "TAG",
      sp(2) + "NO." + sp(8) + "X1" + sp(9) + "Y1" + sp(9) + "Z1" + sp(10) + "X2" + sp(9) + "Y2" +
          sp(9) + "Z2" + sp(6) + "RADIUS" + sp(3) + "SEG." + sp(5) + "SEG." + sp(3) + "SEG." +
          sp(5) + "NO.",
      // (1X,I5,3F11.5,1X,4F11.5,2X,I5,4X,I5,1X,I5,3X,I5)
      " " + sp(4) + "1" + Z + Z + Z + " " + Z + Z + "    1.00000" + "    0.01000" + sp(2) +
          "    2" + sp(4) + "    1" + " " + "    2" + sp(3) + "    1",
      " " + sp(4) + "2" + Z + Z + "    1.00000" + " " + "    0.50000" + Z + "    1.00000" +
          "    0.01000" + sp(2) + "    1" + sp(4) + "    3" + " " + "    3" + sp(3) + "    2",
      // (1X,I5,A1,F10.5,2F11.5,1X,3F11.5) and (6X,3F11.5,1X,3F11.5)
      " " + sp(4) + "1R" + "   1.00000" + "    1.00000" + Z + " " + "    2.00000" + "    1.00000" + Z,
      sp(6) + "    2.00000" + "    2.00000" + Z + " " + "    1.00000" + "    2.00000" + Z,
      " " + sp(4) + "2R" + "   1.00000" + "    2.00000" + Z + " " + "    2.00000" + "    2.00000" + Z,
      sp(6) + "    2.00000" + "    3.00000" + Z + " " + "    1.00000" + "    3.00000" + Z,
      // CONNECT: totals, patch totals, junction table.
      "",
      sp(3) + "TOTAL SEGMENTS USED=" + "    3" + sp(5) + "NO. SEG. IN A SYMMETRIC CELL=" + "    3" +
          sp(5) + "SYMMETRY FLAG=" + "  0",
      sp(3) + "TOTAL PATCHES USED=" + "    2" + sp(6) + "NO. PATCHES IN A SYMMETRIC CELL=" + "    2",
      "", "",
      sp(9) + "- MULTIPLE WIRE JUNCTIONS -",
      " JUNCTION" + sp(4) + "SEGMENTS  (- FOR END 1, + FOR END 2)",
      "  NONE",
      "", "", "", "",
      sp(33) + "- - - - SEGMENTATION DATA - - - -",
      "",
      sp(40) + "COORDINATES IN METERS",
      "",
      sp(25) + "I+ AND I- INDICATE THE SEGMENTS BEFORE AND AFTER I",
      "", "",
      sp(2) + "SEG." + sp(3) + "COORDINATES OF SEG. CENTER" + sp(5) + "SEG." + sp(5) +
          "ORIENTATION ANGLES" + sp(4) + "WIRE" + sp(4) + "CONNECTION DATA" + sp(3) + "TAG",
      sp(2) + "NO." + sp(7) + "X" + sp(9) + "Y" + sp(9) + "Z" + sp(7) + "LENGTH" + sp(5) + "ALPHA" +
          sp(5) + "BETA" + sp(6) + "RADIUS" + sp(4) + "I-" + sp(3) + "I" + sp(4) + "I+" + sp(4) + "NO.",
      // (1X,I5,4F10.5,1X,3F10.5,1X,3I5,2X,I5)
      " " + sp(4) + "1" + "   0.00000" + "   0.00000" + "   0.25000" + "   0.50000" + " " +
          "  90.00000" + "   0.00000" + "   0.01000" + " " + "    0" + "    1" + "    2" + sp(2) + "    1",
      " " + sp(4) + "2" + "   0.00000" + "   0.00000" + "   0.75000" + "   0.50000" + " " +
          "  90.00000" + "   0.00000" + "   0.01000" + " " + "    1" + "    2" + "    3" + sp(2) + "    1",
      " " + sp(4) + "3" + "   0.25000" + "   0.00000" + "   1.00000" + "   0.50000" + " " +
          "   0.00000" + "   0.00000" + "   0.01000" + " " + "    2" + "    3" + "    0" + sp(2) + "    2",
      "", "", "", "",
      sp(44) + "- - - SURFACE PATCH DATA - - -",
      "",
      sp(49) + "COORDINATES IN METERS",
      "",
      " PATCH" + sp(5) + "COORD. OF PATCH CENTER" + sp(7) + "UNIT NORMAL VECTOR" + sp(6) + "PATCH" +
          sp(12) + "COMPONENTS OF UNIT TANGENT VECTORS",
      sp(2) + "NO." + sp(6) + "X" + sp(9) + "Y" + sp(9) + "Z" + sp(9) + "X" + sp(7) + "Y" + sp(7) +
          "Z" + sp(7) + "AREA" + sp(7) + "X1" + sp(6) + "Y1" + sp(6) + "Z1" + sp(7) + "X2" + sp(6) +
          "Y2" + sp(6) + "Z2",
      // (1X,I4,3F10.5,1X,3F8.4,F10.5,1X,3F8.4,1X,3F8.4)
      " " + sp(3) + "1" + "   1.50000" + "   1.50000" + "   0.00000" + " " + "  0.0000  0.0000  1.0000" +
          "   1.00000" + " " + "  1.0000  0.0000  0.0000" + " " + "  0.0000  1.0000  0.0000",
      " " + sp(3) + "2" + "   1.50000" + "   2.50000" + "   0.00000" + " " + "  0.0000  0.0000  1.0000" +
          "   1.00000" + " " + "  1.0000  0.0000  0.0000" + " " + "  0.0000  1.0000  0.0000",
  };
  // Stepping back 4 takes in the four blank records that open the expected list. The end marker is
  // Y and Z of the second patch centre in F10.5, the last row of the patch table.
  const auto got = slice(r, "- - - STRUCTURE SPECIFICATION - - -", 4, "   2.50000   0.00000");
  // Fatal, because the loop below indexes `got` by the size of `want`. An empty slice also ends
  // here, with the whole report printed.
  ASSERT_EQ(got.size(), want.size()) << r.report;
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "record " << k;
}

// A GE card asking for geometry records opens the plot file and writes one
// record per segment.
TEST(GeometryDeck, GeometryPlotRecords) {
  const DeckRun r = run_deck("CM plot\nCE\nGW 1 2 0 0 0 0 0 1 0.01\nGE 0 1\nEN\n");
  EXPECT_EQ(r.status, 0) << r.report;
  const std::string plot = read_file(r.dir + "/PLTDAT.KAV");
  // Ten items per record: centre, length, ALPHA, BETA, radius, I-, I, I+.
  const auto items = plot_records(plot);
  ASSERT_EQ(items.size(), 2u) << plot;
  const std::vector<double> seg1 = {0, 0, 0.25, 0.5, 90, 0, 0.01, 0, 1, 2};
  const std::vector<double> seg2 = {0, 0, 0.75, 0.5, 90, 0, 0.01, 1, 2, 0};
  EXPECT_EQ(items[0], seg1) << plot;
  EXPECT_EQ(items[1], seg2) << plot;
}

// Every geometry error: its message in the report, then the stop with a
// nonzero status and no stop text.
TEST(GeometryDeck, ErrorMessagesStopTheRun) {
  struct Case { const char* cards; std::vector<std::string> tail; };
  const std::string echo_zero = "   0.00000   0.00000   0.00000   0.00000   0.00000";
  const std::vector<Case> cases = {
      {"GW 1 501 0 0 0 0 0 1 0.001\n",
       {" NUMBER OF WIRE SEGMENTS AND SURFACE PATCHES EXCEEDS DIMENSION LIMIT."}},
      {"GW 1 1 0 0 0 0 0 1 0.001\nGF\n", {" ERROR - GF MUST BE FIRST GEOMETRY DATA CARD"}},
      {"GQ 1 2 1.5 -2\n",
       {" GEOMETRY DATA CARD ERROR", " GQ  1    2   1.50000  -2.00000" + echo_zero}},
      {"GC 0 0 1 1 1\n",
       {" GEOMETRY DATA CARD ERROR", " GC  0    0   1.00000   1.00000   1.00000   0.00000   0.00000   0.00000   0.00000"}},
      {"GW 1 2 0 0 0 0 0 1 0\nGE\n", {" GEOMETRY DATA CARD ERROR"}},
      {"GW 1 2 0 0 0 0 0 1 0\nGC 0 0 1.1 0.01 0\n",
       {"         ABOVE WIRE IS TAPERED.  SEG. LENGTH RATIO =  1.10000",
        "                                 RADIUS FROM  0.01000 TO  0.00000",
        " GEOMETRY DATA CARD ERROR"}},
      {"SP 1 0 0 0 0 0 0 1\n", {" PATCH DATA ERROR"}},
      {"SM 0 2 0 0 0 1 0 0\n", {" PATCH DATA ERROR"}},
      {"SP 0 1 0 0 0 1 0 0\nGE\n", {" PATCH DATA ERROR"}},
      {"SC 0 1 0 0 0\n", {" PATCH DATA ERROR"}},
      {"SM 1 1 0 0 0 1 0 0\nSC 0 0 1 1 0\nSC 0 1 1 2 0\n", {" PATCH DATA ERROR"}},
      {"SP 0 1 0 0 0 1 0 0\nSC 0 0 1 1 0\nSC 0 2 1 2 0\n", {" PATCH DATA ERROR"}},
      {"SP 0 7 0 0 0 1 0 0\n", {" PATCH DATA ERROR"}},
      {"SP 0 3 0 0 0 2 0 0\nSC 0 0 2 1 0 0 1 0.1\n",
       {"          2.00000    1.00000    0.00000     0.00000    1.00000    0.10000",
        " ERROR -- CORNERS OF QUADRILATERAL PATCH DO NOT LIE IN A PLANE"}},
      {"GW 1 1 0 0 0 0 0 0 0.001\nGE\n", {" SEGMENT DATA ERROR"}},
      {"GW 1 1 0 0 0 0 0 1 -0.001\nGE\n", {" SEGMENT DATA ERROR"}},
      {"GA 1 4 1 0 360.00001 0.001\n", {" ERROR -- ARC ANGLE EXCEEDS 360. DEGREES"}},
      {"GW 1 1 0 0 -0.1 0 0 0.1 0.001\nGX 1 1\n",
       {"      STRUCTURE REFLECTED ALONG THE AXES     Z.  TAGS INCREMENTED BY    1",
        " GEOMETRY DATA ERROR--SEGMENT    1 LIES IN PLANE OF SYMMETRY"}},
      {"SP 0 0 1 0 0 0 0 1\nGX 0 10\n", {" GEOMETRY DATA ERROR--PATCH   1 LIES IN PLANE OF SYMMETRY"}},
      {"GW 1 1 0 0 0 0 0 1 0.001\nGM 0 0 0 0 0 0 0 0 7\n",
       {"", "", "", "          NO SEGMENT HAS AN ITAG OF     7"}},
      {"GW 1 1 0 0 -1 0 0 1 0.001\nGE 1\n",
       {" GEOMETRY DATA ERROR-- SEGMENT    1 EXTENDS BELOW GROUND"}},
      {"GW 1 1 0 0 0 1 0 0 0.001\nGE 1\n",
       {" GEOMETRY DATA ERROR--SEGMENT    1 LIES IN GROUND PLANE."}},
      {"GW 1 1 0 0 0 0 0 10 0.001\nGW 2 1 0 0 10.005 0 0 10.1 0.001\nGE\n",
       {" CONNECT - SEGMENT CONNECTION ERROR FOR SEGMENT    0"}},
      {"GW 1 1 1 0 0 1 0 1 0.001\nGR 0 0\n",
       {"      STRUCTURE ROTATED ABOUT Z-AXIS  0 TIMES.  LABELS INCREMENTED BY    0",
        " GEOMETRY DATA ERROR -- NUMBER OF ROTATED SECTIONS MUST BE AT LEAST 1"}},
      {"GW 1 3 0 0 0 0 0 1 0\nGC 0 0 -1 0.01 0.01\n",
       {"         ABOVE WIRE IS TAPERED.  SEG. LENGTH RATIO = -1.00000",
        "                                 RADIUS FROM  0.01000 TO  0.01000",
        " GEOMETRY DATA ERROR -- NEGATIVE SEGMENT LENGTH RATIO"}},
      // A quadrilateral with no area fails the planarity test first: with
      // the corners 1-2-3 in a line there is no normal, with 1-3-4 in a
      // line no second triangle.
      {"SP 0 3 0 0 0 1 0 0\nSC 0 0 2 0 0 0 1 0\n",
       {" ERROR -- CORNERS OF QUADRILATERAL PATCH DO NOT LIE IN A PLANE"}},
      {"SP 0 3 0 0 0 1 0 0\nSC 0 0 1 1 0 2 2 0\n",
       {" ERROR -- CORNERS OF QUADRILATERAL PATCH DO NOT LIE IN A PLANE"}},
      {"SP 0 3 0 0 0 0 0 0\nSC 0 0 0 0 0 0 0 0\n",
       {" ERROR -- CORNERS OF QUADRILATERAL PATCH DO NOT LIE IN A PLANE"}},
      {"SP 0 2 0 0 0 1 0 0\nSC 0 0 2 0 0\n",
       {"          2.00000    0.00000    0.00000     0.00000    0.00000    0.00000",
        " PATCH DATA ERROR -- CORNERS OF THE PATCH ENCLOSE NO AREA"}},
      {"GF\n", {" ERROR - N.G.F. FILE NGF2D.KAV NOT FOUND"}},
  };
  for (const Case& c : cases) {
    const DeckRun r = run_deck(std::string("CM errors\nCE\n") + c.cards + "EN\n");
    EXPECT_EQ(r.status, 1) << c.cards;
    const auto lines = r.lines();
    ASSERT_GE(lines.size(), c.tail.size()) << c.cards;
    // The message, the last record, is the reason on standard error; the
    // card dump after an unknown card's message is not.
    const bool dump = c.tail.size() > 1 && c.tail.front() == " GEOMETRY DATA CARD ERROR";
    EXPECT_EQ(r.err, failure_line(dump ? "GEOMETRY DATA CARD ERROR (" + std::string(c.cards, 2) +
                                             " card)"
                                       : c.tail.back()))
        << c.cards;
    const std::vector<std::string> tail(lines.end() - c.tail.size(), lines.end());
    EXPECT_EQ(tail, c.tail) << c.cards << "\n" << r.report;
  }
}

// A PL card asking for currents (kind 1) in one structure is still in force
// while the next structure's geometry is read after NX: that structure's GE
// card, although it asks for nothing, writes its geometry records, one per
// segment, after nothing of the first structure (whose GE came before the
// PL card).  Segment centres of a 1 m wire in three segments: z = 1/6, 1/2,
// 5/6; each record is centre, length, ALPHA, BETA, radius, I-, I, I+.
TEST(GeometryDeck, PlotRequestOfThePreviousStructureWritesGeometry) {
  const DeckRun r = run_deck(
      "CM one\nCE\nGW 1 2 0 0 0 0 0 1 0.01\nGE\nPL 1 0 0 0\nNX\n"
      "CM two\nCE\nGW 1 3 0 0 0 0 0 1 0.01\nGE 0 0\nEN\n");
  ASSERT_EQ(r.status, 0) << r.report;
  const auto recs = plot_records(read_file(r.dir + "/PLTDAT.KAV"));
  ASSERT_EQ(recs.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(recs[k].size(), 10u);
    EXPECT_NEAR(recs[k][2], (2 * k + 1) / 6.0, 1e-8);
    EXPECT_NEAR(recs[k][3], 1 / 3.0, 1e-8);
    EXPECT_EQ(recs[k][4], 90.0);
    EXPECT_EQ(recs[k][7], k);                   // I-
    EXPECT_EQ(recs[k][8], k + 1);               // I
    EXPECT_EQ(recs[k][9], k == 2 ? 0 : k + 2);  // I+
  }
}

// A plot file that cannot be created stops the run with a message, whether
// the PL card or the geometry records of a GE card asked for it first.
TEST(GeometryDeck, PlotFileThatCannotBeOpenedStops) {
  const std::string wire = "CM plot\nCE\nGW 1 5 0 0 0 0 0 1 0.001\n";
  const std::vector<std::pair<std::string, std::string>> blocked = {{"PLTDAT.KAV/", ""}};
  struct Case {
    const char* name;
    std::string deck;
  };
  for (const Case& c : {Case{"PL card", wire + "GE\nPL 1\nEN\n"},
                        Case{"GE records", wire + "GE 0 1\nEN\n"}}) {
    const DeckRun r = run_deck(c.deck, 500, blocked);
    EXPECT_EQ(r.status, 1) << c.name;
    ASSERT_FALSE(r.lines().empty()) << c.name;
    EXPECT_EQ(r.lines().back(), " ERROR OPENING THE PLOT FILE PLTDAT.KAV") << c.name;
  }
}

// A junction's ends move to their average, a sum begun at the first end's
// point: two ends at y = -0 average to -0, so the first segment still runs
// along -x with y falling by -0 and is listed with BETA -180 (a sum begun
// at +0 would make it +0 and the listed BETA 180).
TEST(GeometryDeck, JunctionAverageKeepsANegativeZero) {
  const DeckRun r = run_deck("CE\nGW 1 1 1 0 0 0 -0. 0 0.001\nGW 2 1 0 -0. 0 0 -0. 1 0.001\nGE\nEN\n");
  EXPECT_EQ(r.status, 0) << r.report;
  const auto lines = r.lines();
  const int at = find_from(lines, "     1   0.50000   0.00000   0.00000   1.00000");
  ASSERT_GE(at, 0) << r.report;
  EXPECT_EQ(lines[at].substr(47, 20), "   0.00000-180.00000") << lines[at];
}
