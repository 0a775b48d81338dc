// Structures that use every slot of the smallest build: segments fill the
// per-segment tables from index 1 up to MAXMAT, patches fill them from
// MAXMAT down, and both kinds keep their own entries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

// The records after the first one containing `title`, skipping `skip`
// heading records, up to the first record that holds no numbers.
std::vector<std::vector<double>> table(const DeckRun& r, const std::string& title, int skip) {
  const auto lines = r.lines();
  const auto at = find_lines(lines, title);
  std::vector<std::vector<double>> rows;
  if (at.empty()) return rows;
  for (size_t i = at[0] + 1 + skip; i < lines.size(); ++i) {
    std::vector<double> v = numbers(lines[i]);
    if (v.empty()) break;
    rows.push_back(v);
  }
  return rows;
}

}  // namespace

// 500 segments in the 500 build: the whole per-segment table and a matrix
// of exactly MAXMAT x MAXMAT complex words in core.  The wire and its two
// equal feeds are mirror-symmetric about the wire's middle, so segment k
// and segment 501-k carry the same current and both feeds see the same
// impedance.
TEST(EverySlotDeck, FiveHundredSegmentsInTheSmallestBuild) {
  const std::string deck =
      "CM every slot\n"
      "CE\n"
      "GW 1 500 0 0 -5 0 0 5 0.0005\n"
      "GE\n"
      "FR 0 1 0 0 29.98\n"
      "EX 0 1 250 0 1 0\n"
      "EX 0 1 251 0 1 0\n"
      "XQ\n"
      "EN\n";
  const DeckRun r = run_deck(deck, 500);
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_TRUE(r.report.find("OUT-OF-CORE") == std::string::npos) << "the matrix fits in core";

  // Segmentation table: the last segment is 500, its end 2 free.
  const auto seg = table(r, "I+ AND I- INDICATE", 4);
  ASSERT_EQ(seg.size(), 500u);
  EXPECT_EQ(seg[499][0], 500);
  EXPECT_NEAR(seg[499][3], 4.99, 1e-5);  // centre z in metres
  EXPECT_EQ(seg[499][8], 499);           // I-
  EXPECT_EQ(seg[499][9], 500);           // I
  EXPECT_EQ(seg[499][10], 0);            // I+
  EXPECT_EQ(seg[499][11], 1);            // tag

  // Input parameters: both feeds, the same impedance.
  const auto inp = table(r, "ANTENNA INPUT PARAMETERS", 3);
  ASSERT_EQ(inp.size(), 2u) << r.report;
  EXPECT_EQ(inp[0][1], 250);
  EXPECT_EQ(inp[1][1], 251);
  for (int c : {6, 7}) EXPECT_NEAR(inp[0][c], inp[1][c], 1e-4 * std::abs(inp[0][6])) << c;

  // Currents: 500 rows, mirror-symmetric magnitudes and phases.
  const auto cur = table(r, "CURRENTS AND LOCATION", 6);
  ASSERT_EQ(cur.size(), 500u) << r.report;
  for (int k = 1; k <= 250; ++k) {
    const auto& a = cur[k - 1];
    const auto& b = cur[500 - k];
    ASSERT_EQ(a[0], k);
    ASSERT_EQ(b[0], 501 - k);
    EXPECT_NEAR(a[4], -b[4], 1e-4) << k;                 // centre z, wavelengths
    EXPECT_NEAR(a[8], b[8], 2e-4 * std::abs(a[8])) << k;  // magnitude
    EXPECT_NEAR(a[9], b[9], 0.002) << k;                  // phase
  }
  EXPECT_GT(cur[249][8], 0.0);
}

// 496 segments and 4 patches: segments at indices 1..496, the k-th patch at
// index 501-k.  The listings show both kinds whole: the last segment's
// connections and tag, and every patch's centre and second tangent.
TEST(EverySlotDeck, SegmentsAndPatchesShareTheTables) {
  std::string deck =
      "CM every slot\n"
      "CE\n"
      "GW 7 496 0 0 1 0 0 11 0.001\n";
  for (int k = 1; k <= 4; ++k)
    deck += "SP 0 0 2 0 " + std::to_string(k - 1) + " 0 0 0.5\n";
  deck += "GE\nEN\n";
  const DeckRun r = run_deck(deck, 500);
  ASSERT_EQ(r.status, 0) << r.report;
  EXPECT_FALSE(find_lines(r.lines(), "TOTAL PATCHES USED=    4").empty()) << r.report;

  const auto seg = table(r, "I+ AND I- INDICATE", 4);
  ASSERT_EQ(seg.size(), 496u) << r.report;
  EXPECT_EQ(seg[495][0], 496);
  EXPECT_EQ(seg[495][8], 495);
  EXPECT_EQ(seg[495][9], 496);
  EXPECT_EQ(seg[495][10], 0);
  EXPECT_EQ(seg[495][11], 7);

  // Patch rows: number, centre, normal, area, t1, t2.
  const auto pat = table(r, "SURFACE PATCH DATA", 5);
  ASSERT_EQ(pat.size(), 4u) << r.report;
  for (int k = 1; k <= 4; ++k) {
    const auto& p = pat[k - 1];
    ASSERT_EQ(p.size(), 14u);
    EXPECT_EQ(p[0], k);
    EXPECT_NEAR(p[1], 2.0, 1e-5);
    EXPECT_NEAR(p[3], k - 1.0, 1e-5);
    EXPECT_NEAR(p[4], 1.0, 1e-4);   // normal along x
    EXPECT_NEAR(p[7], 0.5, 1e-5);   // area
    EXPECT_NEAR(p[9], 1.0, 1e-4);   // t1 along y
    EXPECT_NEAR(p[13], 1.0, 1e-4);  // t2 along z
  }
}
