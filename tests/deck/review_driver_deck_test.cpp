// Second reading of the driver's reports on whole decks: the charge
// densities against the continuity equation, the PT and PQ selections by
// tag and position, the network table with both kinds of entry, and the
// surface-patch currents of a plate against the physical-optics current.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

using cplx = std::complex<double>;



// Segment lines under a title, (1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3):
// segment number -> (tag, complex value in columns 49-72).
std::map<int, std::pair<int, cplx>> segment_table(const DeckRun& run, const std::string& title) {
  std::map<int, std::pair<int, cplx>> out;
  auto l = run.lines();
  int h = find_from(l, title);
  if (h < 0) return out;
  int i = find_from(l, "PHASE", h) + 1;
  for (; i < static_cast<int>(l.size()) && !blank(l[i]); ++i) {
    const std::string& s = l[i];
    out[std::atoi(s.substr(1, 5).c_str())] = {std::atoi(s.substr(6, 5).c_str()),
                                              cplx(num(s, 48, 12), num(s, 60, 12))};
  }
  return out;
}

}  // namespace

// Continuity: the charge per metre is q = j (dI/ds) / omega.  A central
// difference of the printed currents of neighbouring segments (0.5 m / 21
// apart) gives the same charge to within its own error, about (k d)^2 / 6.
TEST(ReviewDriverDeck, ChargeDensitiesObeyContinuity) {
  auto run = run_deck(
      "CM charges\nCE\nGW 1 21 0 0 -0.25 0 0 0.25 1.0E-4\nGE 0\nFR 0 1 0 0 299.8\n"
      "EX 0 1 11 0 1.0\nPQ 0 0 0 0\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  auto cur = segment_table(run, "CURRENTS AND LOCATION");
  auto chg = segment_table(run, "CHARGE DENSITIES");
  ASSERT_EQ(cur.size(), 21u);
  ASSERT_EQ(chg.size(), 21u);
  const double omega = 2 * M_PI * 299.8e6, d = 0.5 / 21;
  double qmax = 0;
  for (auto& [s, v] : chg) qmax = std::max(qmax, std::abs(v.second));
  for (int s : {3, 5, 8, 14, 17, 19}) {
    const cplx dids = (cur[s + 1].second - cur[s - 1].second) / (2 * d);
    const cplx q = cplx(0, 1) * dids / omega;
    EXPECT_LT(std::abs(chg[s].second - q), 0.01 * qmax) << "segment " << s;
  }
  // The dipole is neutral: the charges of its two halves are opposite.
  for (int s = 1; s <= 10; ++s)
    EXPECT_LT(std::abs(chg[s].second + chg[22 - s].second), 1e-3 * qmax) << "segment " << s;
}

// PT with a tag counts positions among the segments of that tag; PQ with
// tag 0 counts absolute segment numbers; PT -1 prints no currents but the
// loss of a load is still in the budget.
TEST(ReviewDriverDeck, PrintSelectionsFollowTagsAndPositions) {
  const std::string head =
      "CM selections\nCE\nGW 1 9 0 0 -0.25 0 0 0.25 0.001\nGW 2 5 1 0 -0.25 1 0 0.25 0.001\n"
      "GE 0\nFR 0 1 0 0 299.8\nLD 0 1 5 5 50\nEX 0 1 5 0 1.0\n";
  auto run = run_deck(head + "PT 0 2 2 3\nPQ 0 0 3 4\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  auto cur = segment_table(run, "CURRENTS AND LOCATION");
  ASSERT_EQ(cur.size(), 2u);
  EXPECT_EQ(cur.count(11), 1u);  // wire 2 holds segments 10..14
  EXPECT_EQ(cur.count(12), 1u);
  EXPECT_EQ(cur[11].first, 2);
  auto chg = segment_table(run, "CHARGE DENSITIES");
  ASSERT_EQ(chg.size(), 2u);
  EXPECT_EQ(chg.count(3), 1u);
  EXPECT_EQ(chg.count(4), 1u);

  auto quiet = run_deck(head + "PT -1\nXQ\nEN\n");
  ASSERT_EQ(quiet.status, 0) << quiet.report;
  EXPECT_EQ(quiet.report.find("CURRENTS AND LOCATION"), std::string::npos);
  EXPECT_EQ(quiet.report.find("CHARGE DENSITIES"), std::string::npos);
  auto l = quiet.lines();
  const int in = find_from(l, "ANTENNA INPUT PARAMETERS");
  ASSERT_GE(in, 0);
  const std::string& feed = l[in + 4];
  const double imag = std::abs(cplx(num(feed, 36, 12), num(feed, 48, 12)));
  const int loss = find_from(l, "STRUCTURE LOSS=");
  ASSERT_GE(loss, 0);
  const double p = std::strtod(l[loss].substr(l[loss].find('=') + 1).c_str(), nullptr);
  EXPECT_NEAR(p / (0.5 * imag * imag * 50), 1, 1e-3);
}

// Network table: the kind of the first entry is listed first under its
// header, the other kind after it under its own; a line given no length
// gets the distance between the centres of its end segments (1 m here);
// crossed and straight lines are named.  Records laid out by hand from
// (4X,4(I5,1X),1P,6(3X,E11.4),3X,A6,A2).
TEST(ReviewDriverDeck, NetworkTableListsEachKindUnderItsHeader) {
  auto run = run_deck(
      "CM networks\nCE\nGW 1 9 0 0 -0.25 0 0 0.25 0.001\nGW 2 9 1 0 -0.25 1 0 0.25 0.001\n"
      "GW 3 9 2 0 -0.25 2 0 0.25 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
      "NT 1 5 2 5 0 -0.02 0 0.02 0 -0.02\nTL 2 4 3 4 -75 0\n"
      "NT 1 4 3 6 0 -0.01 0 0.01 0 -0.01\nTL 2 6 3 5 50 0.3\nEX 0 1 3 0 1.0\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  const int h = find_from(l, "NETWORK DATA");
  ASSERT_GE(h, 0);
  const int nt = find_from(l, "ADMITTANCE MATRIX", h);
  const int tl = find_from(l, "TRANSMISSION LINE", h);
  ASSERT_GT(nt, h);
  ASSERT_GT(tl, nt);
  // 4X, then I5,1X per integer, then 3X,E11.4 per value, then 3X,A6,A2.
  auto rec = [](const char* ints, const std::vector<const char*>& vals, const char* text) {
    std::string r = std::string("    ") + ints;
    for (const char* v : vals) r += std::string("   ") + v;
    return r + "   " + text;
  };
  const char* z = " 0.0000E+00";
  EXPECT_EQ(l[nt + 3], rec("    1     5     2    14 ",
                           {z, "-2.0000E-02", z, " 2.0000E-02", z, "-2.0000E-02"}, "        "));
  EXPECT_EQ(l[nt + 4], rec("    1     4     3    24 ",
                           {z, "-1.0000E-02", z, " 1.0000E-02", z, "-1.0000E-02"}, "        "));
  EXPECT_TRUE(blank(l[nt + 5]));
  EXPECT_EQ(l[tl + 3], rec("    2    13     3    22 ", {" 7.5000E+01", " 1.0000E+00", z, z, z, z},
                           "CROSSED "));
  EXPECT_EQ(l[tl + 4], rec("    2    15     3    23 ", {" 5.0000E+01", " 3.0000E-01", z, z, z, z},
                           "STRAIGHT"));
}

// A flat plate under normal incidence: the surface current of every patch
// is the physical-optics current 2 n x H, of magnitude 2 |E| / 376.73 along
// the incident E (x, the first tangent of a plate built along x), none
// along the second tangent; the rectangular columns repeat it.
TEST(ReviewDriverDeck, PlateCurrentIsTwiceTheIncidentMagneticField) {
  auto run = run_deck(
      "CM plate\nCE\nSM 2 2 -0.25 -0.25 0 0.25 -0.25 0\nSC 0 0 0.25 0.25 0\nGE 0\n"
      "FR 0 1 0 0 299.8\nEX 1 1 1 0 0 0 0\nXQ\nEN\n");
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  const int h = find_from(l, "SURFACE PATCH CURRENTS");
  ASSERT_GE(h, 0);
  int i = find_from(l, "MAG.", h) + 1;
  const double j0 = 2.0 / 376.73;
  const double centre[4][2] = {{-0.125, -0.125}, {0.125, -0.125}, {-0.125, 0.125}, {0.125, 0.125}};
  for (int k = 1; k <= 4; ++k, i += 2) {
    // (1X,I4,/,1X,3F7.3,2(1P,E11.4,0P,F8.2),1P,6E10.2)
    ASSERT_EQ(std::atoi(l[i].c_str()), k);
    const std::string& s = l[i + 1];
    EXPECT_NEAR(num(s, 1, 7), centre[k - 1][0], 1e-3);
    EXPECT_NEAR(num(s, 8, 7), centre[k - 1][1], 1e-3);
    EXPECT_NEAR(num(s, 22, 11) / j0, 1, 2e-3) << s;
    EXPECT_NEAR(num(s, 33, 8), 0, 0.1);
    EXPECT_LT(num(s, 41, 11), 1e-3 * j0);
    EXPECT_NEAR(num(s, 60, 10) / j0, 1, 1e-2);
    for (int c = 1; c < 6; ++c) EXPECT_LT(std::fabs(num(s, 60 + 10 * c, 10)), 1e-3 * j0);
  }
}
