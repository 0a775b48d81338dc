// Each angle of a plane wave from several incidence angles, solved for a
// batch of angles at once, against a run at that angle alone (which solves
// its one excitation by itself): the same report section, from the
// plane-wave record through the network, current and pattern tables, and
// the same currents in the plot file.  The angles are multiples of 15 and
// 22.5 degrees, which the run's stepping reaches exactly.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace incidence_angles {

inline bool has(const std::string& s, const char* what) {
  return s.find(what) != std::string::npos;
}

// The records of each angle: from its plane-wave record up to the next
// excitation header or the end of the run, trailing blank records left
// off.  With `setup` false the network tables and the asymmetry check,
// which only the first angle prints, are left out too.
inline std::vector<std::vector<std::string>> angle_sections(const std::string& report, bool setup) {
  const std::vector<std::string> l = split_lines(report);
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (!has(l[i], "PLANE WAVE    THETA=")) continue;
    std::vector<std::string> s;
    bool skipping = false;
    for (std::size_t k = i; k < l.size(); ++k) {
      const std::string& r = l[k];
      if (k > i &&
          (has(r, "- - - EXCITATION - - -") || has(r, "***** DATA CARD") || has(r, "RUN TIME =")))
        break;
      if (!setup && (has(r, "- - - NETWORK DATA - - -") || has(r, "MAXIMUM RELATIVE ASYMMETRY")))
        skipping = true;
      if (has(r, "STRUCTURE EXCITATION DATA") || has(r, "CURRENTS AND LOCATION") ||
          has(r, "ANTENNA INPUT PARAMETERS"))
        skipping = false;
      if (!skipping) s.push_back(r);
    }
    while (!s.empty() && blank(s.back())) s.pop_back();
    out.push_back(s);
  }
  return out;
}

struct Case {
  const char* name;
  std::string structure;  // geometry through GE, ground, frequency, plot and network cards
  int build;
  int nth, nph;
  double th0, ph0, dth, dph;
  std::string stored = "";  // geometry of a stored structure (WG run) the case adds to
  const char* shows = "";   // a record the run must print (its storage case)
};

inline std::string ex_card(int nth, int nph, double th, double ph, double dth, double dph) {
  char c[120];
  std::snprintf(c, sizeof c, "EX 1 %d %d 10 %g %g 10 %g %g 0\n", nth, nph, th, ph, dth, dph);
  return c;
}

inline const std::string kControl = "RP 0 2 2 1000 10 0 40 90\nEN\n";
inline const std::string kPlot = "PL 1 1 4 0\n";
inline const std::string kFreq = "FR 0 1 0 0 299.8\n";

inline const std::string kDipoles =
    "CE\nGW 1 11 0 0 -0.25 0 0 0.25 0.001\nGW 2 11 0.2 0 -0.25 0.2 0 0.25 0.001\n"
    "GW 3 9 0 0.3 -0.2 0 0.3 0.2 0.001\nGE 0\n" +
    kFreq + kPlot;
inline const std::string kDipoleNetworks =
    "TL 1 6 2 6 50 0 0 0 0 0\nTL 2 3 3 5 -75 0.3 0 0.001 0 0\n"
    "NT 1 3 3 2 0.001 -0.01 0 0.002 0 0.01\n";
// 240 patches and 30 segments: 510 unknowns, out of core in the 500 build.
inline const std::string kPlate =
    "CE\nSM 16 15 -0.5 -0.5 0 0.5 -0.5 0\nSC 0 0 0.5 0.5 0\n"
    "GW 1 15 0 0 0.1 0 0 0.6 0.001\nGW 2 15 0.3 0 0.1 0.3 0 0.6 0.001\nGE 0\n" +
    kFreq + kPlot;
inline const std::string kPlateNetworks =
    "TL 1 8 2 8 50 0 0 0 0 0\nNT 1 3 2 3 0 -0.01 0 0 0 0.01\n";

inline DeckRun run_at(const Case& c, const std::string& ex, const std::string& file) {
  const std::string deck = c.structure + ex + kControl;
  if (file.empty()) return run_deck(deck, c.build);
  return run_deck(deck, c.build, {{"NGF2D.KAV", file}});
}

inline void expect_angles_as_alone(const Case& c) {
  SCOPED_TRACE(c.name);
  std::string file;
  if (!c.stored.empty()) {
    const DeckRun w = run_deck(c.stored + kFreq + "WG\nEN\n", c.build);
    ASSERT_EQ(w.status, 0) << w.report;
    file = read_file(w.dir + "/NGF2D.KAV");
    ASSERT_FALSE(file.empty());
  }
  const DeckRun all = run_at(c, ex_card(c.nth, c.nph, c.th0, c.ph0, c.dth, c.dph), file);
  ASSERT_EQ(all.status, 0) << all.report;
  EXPECT_TRUE(has(all.report, c.shows)) << c.shows;
  const auto sections = angle_sections(all.report, false);
  const auto first = angle_sections(all.report, true);
  const auto plot = split_lines(read_file(all.dir + "/PLTDAT.KAV"));
  ASSERT_EQ(static_cast<int>(sections.size()), c.nth * c.nph);
  int a = 0;
  for (int j = 0; j < c.nph; ++j)
    for (int i = 0; i < c.nth; ++i, ++a) {
      const double th = c.th0 + i * c.dth, ph = c.ph0 + j * c.dph;
      SCOPED_TRACE("theta " + std::to_string(th) + ", phi " + std::to_string(ph));
      const DeckRun one = run_at(c, ex_card(1, 1, th, ph, 0, 0), file);
      ASSERT_EQ(one.status, 0) << one.report;
      const auto alone = angle_sections(one.report, a == 0);
      ASSERT_EQ(alone.size(), 1u);
      EXPECT_EQ(a == 0 ? first[0] : sections[a], alone[0]);
      // One record per segment and per patch.
      const auto p = split_lines(read_file(one.dir + "/PLTDAT.KAV"));
      const std::size_t n = p.size();
      ASSERT_EQ(plot.size(), n * c.nth * c.nph);
      EXPECT_EQ(std::vector<std::string>(plot.begin() + a * n, plot.begin() + (a + 1) * n), p);
    }
  // The network tables and the asymmetry check are there to compare.
  if (has(c.structure, "TL ")) {
    EXPECT_TRUE(has(all.report, "MAXIMUM RELATIVE ASYMMETRY"));
    EXPECT_TRUE(has(all.report, "NETWORK CONNECTION POINTS"));
  }
}

}  // namespace incidence_angles
