// Radiation patterns, near fields and coupling of solved structures, run
// through the real executable and checked against physics: dipole gains,
// power conservation over the sphere and over a perfect ground, the near
// field turning into the far field, reciprocity of mutual admittances, and
// the patterns of rotated and mirrored structures.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

using patrep::PatLine;
using patrep::pattern_lines;
using rtab::budget;

namespace {

// One frequency at a wavelength of 1 m.
const std::string FREQ = "FR 0 1 0 0 299.8\n";

std::string deck(const std::string& geometry, const std::string& control) {
  return "CM results test\nCE\n" + geometry + "GE\n" + FREQ + control + "EN\n";
}

const PatLine* at(const std::vector<PatLine>& p, double th, double ph) {
  for (const auto& q : p)
    if (std::abs(q.th - th) < 1e-6 && std::abs(q.ph - ph) < 1e-6) return &q;
  return nullptr;
}

// Segment currents of the n-th current table: segment -> complex current.
std::map<int, std::complex<double>> currents(const DeckRun& run, int n) {
  const auto l = run.lines();
  int h = -1;
  for (int k = 0; k <= n; ++k) {
    for (++h; h < static_cast<int>(l.size()); ++h)
      if (l[h].find("CURRENTS AND LOCATION") != std::string::npos) break;
  }
  std::map<int, std::complex<double>> out;
  int i = h;
  while (i < static_cast<int>(l.size()) && l[i].find("PHASE") == std::string::npos) ++i;
  for (++i; i < static_cast<int>(l.size()) && l[i].size() > 60; ++i)
    out[std::atoi(l[i].substr(1, 5).c_str())] = {patrep::num(l[i], 49, 12), patrep::num(l[i], 61, 12)};
  return out;
}

const std::string HALF_WAVE = "GW 1 21 0 0 -0.25 0 0 0.25 0.0001\n";

}  // namespace

// Directive gain broadside: 1.5 (1.76 dBi) for a short (0.1 wavelength)
// dipole, 1.64
// (2.15 dBi) for a half-wave dipole; nulls along the wire axis.
TEST(ResultsDeck, DipoleGainsAndAxialNulls) {
  struct Case {
    std::string wire, feed;
    double gain, tol;
  };
  const Case cases[] = {{"GW 1 11 0 0 -0.05 0 0 0.05 0.0001\n", "EX 0 1 6 0 1\n", 1.76, 0.02},
                        {HALF_WAVE, "EX 0 1 11 0 1\n", 2.15, 0.03}};
  for (const Case& c : cases) {
    const DeckRun run = run_deck(deck(c.wire, c.feed + "RP 0 19 2 10 0 0 10 90\n"));
    ASSERT_EQ(run.status, 0) << run.report;
    const auto p = pattern_lines(run.lines());
    ASSERT_EQ(p.size(), 38u);
    for (const auto& q : p) {
      EXPECT_LE(q.gt, c.gain + c.tol);
      if (q.th == 90) { EXPECT_NEAR(q.gt, c.gain, c.tol) << c.wire; }
      if (q.th == 0 || q.th == 180) { EXPECT_LT(q.gt, -100) << c.wire; }
    }
  }
}

// The average power gain over the whole sphere (5-degree steps) is the
// radiated share of the input power: 1 for a lossless dipole, the
// efficiency of the power budget for a loaded one.  Over a perfect ground
// all the power goes into the upper half-space: the average there is 2.
TEST(ResultsDeck, AveragePowerGainConservesPower) {
  const std::string sphere = "RP 0 37 73 1001 0 0 5 5\n";
  {
    const DeckRun run = run_deck(deck(HALF_WAVE, "EX 0 1 11 0 1\n" + sphere));
    ASSERT_EQ(run.status, 0) << run.report;
    const auto avg = patrep::average_gains(run.lines());
    ASSERT_EQ(avg.size(), 1u);
    EXPECT_NEAR(avg[0], 1.0, 0.02);
  }
  {
    const DeckRun run = run_deck(deck(HALF_WAVE, "LD 0 1 6 6 40\nEX 0 1 11 0 1\n" + sphere));
    ASSERT_EQ(run.status, 0) << run.report;
    const double eff = budget(run, "EFFICIENCY") / 100;
    EXPECT_LT(eff, 0.9);
    const auto avg = patrep::average_gains(run.lines());
    ASSERT_EQ(avg.size(), 1u);
    EXPECT_NEAR(avg[0] / eff, 1.0, 0.02);
  }
  for (const char* wire : {"GW 1 21 -0.25 0 0.3 0.25 0 0.3 0.0001\n",   // horizontal
                           "GW 1 10 0 0 0.05 0 0 0.3 0.0001\n"}) {      // vertical, raised
    const DeckRun run = run_deck(
        deck(wire, std::string("GN 1\nEX 0 1 ") + (wire[5] == '2' ? "11" : "5") +
                       " 0 1\nRP 0 19 73 1001 0 0 5 5\n"));
    ASSERT_EQ(run.status, 0) << run.report;
    const auto avg = patrep::average_gains(run.lines());
    ASSERT_EQ(avg.size(), 1u);
    EXPECT_NEAR(avg[0], 2.0, 0.04) << wire;
  }
}

// 100 wavelengths from a half-wave dipole the near field is the far field
// of an RP card at that range, and |E|/|H| is the free-space impedance.
TEST(ResultsDeck, DistantNearFieldIsTheFarField) {
  const DeckRun run = run_deck(deck(HALF_WAVE, "EX 0 1 11 0 1\n"
                                               "NE 0 1 1 1 100 0 0 0 0 0\n"
                                               "NH 0 1 1 1 100 0 0 0 0 0\n"
                                               "RP 0 1 1 0 90 0 0 0 100\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 2u);
  const auto p = pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 1u);
  // At (100, 0, 0) the theta vector is -z.
  EXPECT_NEAR(nl[0].mag[2] / p[0].em, 1.0, 0.01);
  double dph = nl[0].ph[2] - (p[0].ep + 180);
  dph -= 360 * std::round(dph / 360);
  EXPECT_NEAR(dph, 0.0, 1.0);
  EXPECT_LT(nl[0].mag[0], 0.01 * nl[0].mag[2]);
  EXPECT_NEAR(nl[0].mag[2] / nl[1].mag[1], 376.7, 0.01 * 376.7);
}

// Reciprocity: with dipole i driven, the current at dipole j equals the
// current at i with j driven by the same voltage.  The isolation table of
// the three dipoles then reads the same whichever way round the pairs are
// listed.
TEST(ResultsDeck, CouplingOfThreeDipolesIsReciprocal) {
  const std::string geom = "GW 1 11 0 0 -0.24 0 0 0.24 0.001\n"
                           "GW 2 11 0.3 0 -0.2 0.3 0 0.25 0.001\n"
                           "GW 3 11 0.1 0.6 -0.25 0.1 0.6 0.23 0.002\n";
  auto pass = [](int tag) { return "EX 0 " + std::to_string(tag) + " 6 0 1\nXQ\n"; };
  const DeckRun fwd = run_deck(deck(geom, "CP 1 6 2 6\nCP 3 6\n" + pass(1) + pass(2) + pass(3)));
  const DeckRun rev = run_deck(deck(geom, "CP 3 6 2 6\nCP 1 6\n" + pass(3) + pass(2) + pass(1)));
  ASSERT_EQ(fwd.status, 0) << fwd.report;
  ASSERT_EQ(rev.status, 0) << rev.report;
  const int seg[3] = {6, 17, 28};
  std::map<int, std::complex<double>> I[3];
  for (int t = 0; t < 3; ++t) I[t] = currents(fwd, t);
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const auto a = I[i][seg[j]], b = I[j][seg[i]];
      EXPECT_NEAR(std::abs(a - b), 0.0, 2e-3 * std::abs(a)) << i << " " << j;
    }
  // Pair rows: (tag, pos, seg) twice, then the coupling in dB.
  auto table = [](const DeckRun& run) {
    std::map<std::pair<int, int>, double> t;
    const auto l = run.lines();
    size_t h = 0;
    while (h < l.size() && l[h].find("ISOLATION DATA") == std::string::npos) ++h;
    for (size_t k = h + 5; k < l.size() && l[k].size() == 101; ++k) {
      const int a = std::atoi(l[k].substr(1, 4).c_str()), b = std::atoi(l[k].substr(19, 4).c_str());
      t[{std::min(a, b), std::max(a, b)}] = patrep::num(l[k], 37, 9);
    }
    return t;
  };
  const auto tf = table(fwd), tr = table(rev);
  ASSERT_EQ(tf.size(), 3u);
  ASSERT_EQ(tr.size(), 3u);
  for (const auto& [pair, db] : tf) {
    EXPECT_LT(db, 0.0);
    EXPECT_NEAR(db, tr.at(pair), 0.002);
  }
}

// A structure turned by 90 degrees about z has its pattern turned with it;
// its mirror image in the plane y = 0 has the mirrored pattern.
TEST(ResultsDeck, RotatedAndMirroredStructuresTurnThePattern) {
  const std::string bent = "GW 1 8 0 0 0 0.3 0 0.1 0.0005\nGW 2 8 0.3 0 0.1 0.3 0.25 0.3 0.0005\n";
  const std::string mirror =
      "GW 1 8 0 0 0 0.3 0 0.1 0.0005\nGW 2 8 0.3 0 0.1 0.3 -0.25 0.3 0.0005\n";
  const std::string ctl = "EX 0 1 3 0 1\nRP 0 7 12 1000 0 0 30 30\n";
  const auto a = pattern_lines(run_deck(deck(bent, ctl)).lines());
  const auto r = pattern_lines(run_deck(deck(bent + "GM 0 0 0 0 90 0 0 0 0\n", ctl)).lines());
  const auto m = pattern_lines(run_deck(deck(mirror, ctl)).lines());
  ASSERT_EQ(a.size(), 84u);
  ASSERT_EQ(r.size(), 84u);
  ASSERT_EQ(m.size(), 84u);
  for (const auto& q : a) {
    const PatLine* qr = at(r, q.th, std::fmod(q.ph + 90, 360));
    const PatLine* qm = at(m, q.th, std::fmod(360 - q.ph, 360));
    ASSERT_TRUE(qr && qm);
    for (const PatLine* o : {qr, qm}) {
      EXPECT_NEAR(o->gt, q.gt, 0.011) << q.th << " " << q.ph;
      EXPECT_NEAR(o->g1, q.g1, 0.011);
      EXPECT_NEAR(o->g2, q.g2, 0.011);
      EXPECT_NEAR(o->ar, q.ar, 2e-5);
      EXPECT_NEAR(o->em, q.em, 1e-5 * (q.em + q.fm));
      EXPECT_NEAR(o->fm, q.fm, 1e-5 * (q.em + q.fm));
    }
  }
}

// A cliff whose second medium was given neither permittivity nor
// conductivity has no impedance: the run ends with a message.
TEST(ResultsDeck, CliffWithoutSecondMediumEndsTheRun) {
  const DeckRun run = run_deck(deck(HALF_WAVE, "GN 0 0 0 0 10 0.01\nEX 0 1 11 0 1\nRP 2 10 1 0 0 0 10 0\n"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.report.find("LINEAR CLIFF"), std::string::npos);
  EXPECT_NE(run.report.find("THE SECOND MEDIUM NEEDS A DIELECTRIC CONSTANT OR A CONDUCTIVITY"),
            std::string::npos);
  EXPECT_EQ(run.report.find("RADIATION PATTERNS"), std::string::npos);
}

namespace {
// Numbers of each free-format record of the plot file.
std::vector<std::vector<double>> plot_records(const DeckRun& run) {
  std::vector<std::vector<double>> out;
  const std::string text = read_file(run.dir + "/PLTDAT.KAV");
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string rec = text.substr(p, e - p);
    for (char& ch : rec)
      if (ch == '(' || ch == ')' || ch == ',') ch = ' ';
    std::vector<double> v;
    const char* s = rec.c_str();
    char* end;
    for (double x = std::strtod(s, &end); end != s; x = std::strtod(s, &end)) {
      v.push_back(x);
      s = end;
    }
    out.push_back(v);
    p = e + 1;
  }
  return out;
}
}  // namespace

// Pattern records (PL 3): per direction the angle with |E(theta)| and its
// phase as printed, then the angle with the chosen gain.  Near-field
// records (PL 2): the chosen coordinate with the moduli and phases.
TEST(ResultsDeck, PlotRecordsRepeatThePrintedValues) {
  const DeckRun run = run_deck(deck(HALF_WAVE, "EX 0 1 11 0 1\nPL 3 1 1 3\nRP 0 10 1 0 0 0 10 0\n"
                                               "PL 2 2 4 3\nNE 0 1 1 3 0.5 0 0.1 0 0 0.2\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto rec = plot_records(run);
  const auto p = pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 10u);
  ASSERT_EQ(rec.size(), 2 * 10u + 3u);
  for (size_t k = 0; k < 10; ++k) {
    ASSERT_EQ(rec[2 * k].size(), 3u);
    EXPECT_EQ(rec[2 * k][0], p[k].th);
    EXPECT_NEAR(rec[2 * k][1], p[k].em, 1e-5 * p[k].em + 1e-12);
    EXPECT_NEAR(rec[2 * k][2], p[k].ep, 0.006);
    ASSERT_EQ(rec[2 * k + 1].size(), 2u);
    EXPECT_NEAR(rec[2 * k + 1][1], p[k].gt, 0.006);
  }
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const auto& r = rec[20 + k];
    ASSERT_EQ(r.size(), 7u);
    EXPECT_NEAR(r[0], nl[k].x[2], 1e-4);  // z chosen by the fourth PL field
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(r[1 + 2 * c], nl[k].mag[c], 1e-4 * nl[k].mag[c] + 1e-12);
      if (nl[k].mag[c] > 0) { EXPECT_NEAR(r[2 + 2 * c], nl[k].ph[c], 0.006); }
    }
  }
}

// Over a perfect ground the distant near field is again the far field of
// the pattern at that range, image included.
TEST(ResultsDeck, DistantNearFieldOverGroundIsTheFarField) {
  const double r = 100 / std::sqrt(2.0);
  char ne[96];
  std::snprintf(ne, sizeof ne, "NE 0 1 1 1 %.6f 0 %.6f 0 0 0\n", r, r);
  const DeckRun run = run_deck(deck("GW 1 21 -0.25 0 0.3 0.25 0 0.3 0.0001\n",
                                    std::string("GN 1\nEX 0 1 11 0 1\n") + ne +
                                        "RP 0 1 1 0 45 0 0 0 100\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 1u);
  const auto p = pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 1u);
  const double e = std::hypot(std::hypot(nl[0].mag[0], nl[0].mag[1]), nl[0].mag[2]);
  EXPECT_NEAR(e / std::hypot(p[0].em, p[0].fm), 1.0, 0.01);
  EXPECT_NEAR(nl[0].mag[0] / nl[0].mag[2], 1.0, 0.01);  // along the theta vector
}

// A dipole over a reflector of surface patches radiates all its input
// power: the average over the sphere is 1 (patch far fields included).
TEST(ResultsDeck, PatchReflectorConservesPower) {
  const DeckRun run = run_deck(deck("SM 4 4 -0.4 -0.4 0 0.4 -0.4 0\nSC 0 0 0.4 0.4 0\n"
                                    "GW 1 21 -0.24 0 0.25 0.24 0 0.25 0.001\n",
                                    "EX 0 1 11 0 1\nRP 0 37 73 1001 0 0 5 5\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto avg = patrep::average_gains(run.lines());
  ASSERT_EQ(avg.size(), 1u);
  EXPECT_NEAR(avg[0], 1.0, 0.02);
}

// SM cards of a closed cube of side a with n x n patches a face, top face
// in z = 0, every normal outward (the corners go anticlockwise seen from
// outside).
std::string patch_cube(double a, int n) {
  const double x = a / 2, b = -a;
  const double f[6][9] = {{-x, -x, 0, x, -x, 0, x, x, 0},  {-x, -x, b, -x, x, b, x, x, b},
                          {x, -x, b, x, x, b, x, x, 0},    {-x, -x, b, -x, -x, 0, -x, x, 0},
                          {-x, x, b, -x, x, 0, x, x, 0},   {-x, -x, b, x, -x, b, x, -x, 0}};
  std::string out;
  char line[160];
  for (const auto& c : f) {
    std::snprintf(line, sizeof line, "SM %d %d %g %g %g %g %g %g\nSC 0 0 %g %g %g\n", n, n, c[0],
                  c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    out += line;
  }
  return out;
}

// A monopole standing on the centre of the top face of a closed box of
// patches is joined to the four quarters of the centre patch; the average
// gain over the sphere is 1 when the junction passes on all of the wire's
// current.  (The magnetic-field equation of the patches holds on closed
// surfaces; on an open plate the patch currents are physical-optics
// currents that flow into the rim, and a vertical wire loses power over a
// plate whether it is joined to it or not.)
TEST(ResultsDeck, MonopoleOnPatchBoxConservesPower) {
  for (int n : {3, 5}) {
    const DeckRun run = run_deck(deck(patch_cube(0.6, n) + "GW 1 6 0 0 0 0 0 0.24 0.001\n",
                                      "EX 0 1 1 0 1\nRP 0 37 73 1001 0 0 5 5\n"));
    ASSERT_EQ(run.status, 0) << run.report;
    char used[32];
    std::snprintf(used, sizeof used, "TOTAL PATCHES USED=%5d", 6 * n * n + 3);  // centre quartered
    ASSERT_NE(run.report.find(used), std::string::npos);
    const auto avg = patrep::average_gains(run.lines());
    ASSERT_EQ(avg.size(), 1u);
    EXPECT_NEAR(avg[0], 1.0, 0.02) << n << " patches a side";
  }
}

// The same monopole drawn downwards joins the patch with its end 2: the
// junction current changes sign with the segment direction, so voltage,
// current and impedance at the feed are the same.
TEST(ResultsDeck, MonopoleOnPatchBoxEitherEndJoins) {
  std::string line[2];
  const char* wire[2] = {"GW 1 6 0 0 0 0 0 0.24 0.001\nGE\n", "GW 1 6 0 0 0.24 0 0 0 0.001\nGE\n"};
  const char* feed[2] = {"EX 0 1 1 0 1\nXQ\n", "EX 0 1 6 0 1\nXQ\n"};
  for (int k = 0; k < 2; ++k) {
    const DeckRun run = run_deck("CM results test\nCE\n" + patch_cube(0.6, 3) + wire[k] + FREQ +
                                 feed[k] + "EN\n");
    ASSERT_EQ(run.status, 0) << run.report;
    const auto l = run.lines();
    const auto at = find_lines(l, "ANTENNA INPUT PARAMETERS");
    ASSERT_EQ(at.size(), 1u);
    line[k] = l[at[0] + 4];
    ASSERT_GT(line[k].size(), 13u);
    EXPECT_EQ(line[k].substr(0, 13), k == 0 ? "     1     1 " : "     1     6 ");
  }
  EXPECT_EQ(line[0].substr(13), line[1].substr(13));
}
