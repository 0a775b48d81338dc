// A structure built with reflections (GX) or rotations (GR) is solved
// section by section through its symmetric modes; the same structure
// written out wire by wire is solved as one matrix.  Both must give the
// same segment currents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

namespace {

struct P3 {
  double x, y, z;
};
struct GW {
  int tag, nseg;
  P3 a, b;
};

// The section: a bent wire of two GW cards clear of the coordinate planes.
const std::vector<GW> kSection = {{1, 3, {0.12, 0.05, 0.07}, {0.31, 0.11, 0.16}},
                                  {1, 2, {0.31, 0.11, 0.16}, {0.36, 0.27, 0.30}}};

std::string gw_card(const GW& w) {
  char b[128];
  std::snprintf(b, sizeof b, "GW %d %d %.7f %.7f %.7f %.7f %.7f %.7f .002", w.tag, w.nseg,
                w.a.x, w.a.y, w.a.z, w.b.x, w.b.y, w.b.z);
  return b;
}

// Control cards: 299.8 MHz (one-metre wavelength), a voltage source on
// segment 2 of section 1, currents of every segment.
const char* kTail = "GE 0\nFR 0 1 0 0 299.8 0\nEX 0 1 2 0 1.0 0.0\nXQ\nEN\n";

std::string deck(const std::vector<std::string>& geometry) {
  std::string d = "CM symmetry\nCE\n";
  for (const auto& g : geometry) d += g + "\n";
  return d + kTail;
}

// Real and imaginary parts of the current of each segment row of the
// current table "(1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3)".
std::vector<double> currents(const DeckRun& r) {
  std::vector<double> out;
  bool in_table = false;
  for (const auto& l : r.lines()) {
    if (l.find("CURRENTS AND LOCATION") != std::string::npos) in_table = true;
    if (!in_table) continue;
    if (l.find("POWER BUDGET") != std::string::npos || l.find("CHARGE") != std::string::npos)
      break;
    if (l.size() < 84 || l.find('E', 48) == std::string::npos) continue;
    int seg = 0;
    if (std::sscanf(l.substr(1, 5).c_str(), "%d", &seg) != 1) continue;
    out.push_back(std::stod(l.substr(48, 12)));
    out.push_back(std::stod(l.substr(60, 12)));
  }
  return out;
}

void expect_same_currents(const std::string& sym_deck, const std::string& full_deck, size_t nseg) {
  const DeckRun s = run_deck(sym_deck, 500), f = run_deck(full_deck, 500);
  const auto cs = currents(s), cf = currents(f);
  ASSERT_EQ(s.status, 0) << s.report;
  ASSERT_EQ(f.status, 0) << f.report;
  ASSERT_EQ(cs.size(), 2 * nseg);
  ASSERT_EQ(cf.size(), 2 * nseg);
  double big = 0;
  for (double v : cf) big = std::max(big, std::abs(v));
  // five printed digits
  for (size_t i = 0; i < cs.size(); ++i) EXPECT_NEAR(cs[i], cf[i], 2e-4 * big) << "value " << i;
}

}  // namespace

TEST(SymmetryDeck, ReflectionsGiveTheCurrentsOfTheExplicitStructure) {
  for (auto [code, planes] : {std::pair{100, 1}, {110, 2}, {111, 3}}) {
    SCOPED_TRACE("GX plane code " + std::to_string(code));
    std::vector<std::string> sym, full;
    for (const auto& w : kSection) sym.push_back(gw_card(w));
    sym.push_back("GX 1 " + std::to_string(code));
    // copies in the order the reflections make them: planes z, y, x in turn
    std::vector<GW> all = kSection;
    const int flags[3] = {code % 10, (code / 10) % 10, code / 100};  // z, y, x
    for (int c = 0; c < 3; ++c) {
      if (!flags[c]) continue;
      const size_t n = all.size();
      for (size_t i = 0; i < n; ++i) {
        GW w = all[i];
        for (P3* p : {&w.a, &w.b}) (c == 0 ? p->z : c == 1 ? p->y : p->x) *= -1;
        all.push_back(w);
      }
    }
    for (const auto& w : all) full.push_back(gw_card(w));
    expect_same_currents(deck(sym), deck(full), 5u << planes);
  }
}

TEST(SymmetryDeck, RotationsGiveTheCurrentsOfTheExplicitStructure) {
  for (int ns : {3, 6}) {
    SCOPED_TRACE("GR " + std::to_string(ns));
    std::vector<std::string> sym, full;
    for (const auto& w : kSection) sym.push_back(gw_card(w));
    sym.push_back("GR 1 " + std::to_string(ns));
    for (int k = 0; k < ns; ++k) {
      const double a = 2 * M_PI * k / ns, c = std::cos(a), s = std::sin(a);
      for (GW w : kSection) {
        for (P3* p : {&w.a, &w.b}) *p = {c * p->x - s * p->y, s * p->x + c * p->y, p->z};
        full.push_back(gw_card(w));
      }
    }
    expect_same_currents(deck(sym), deck(full), 5u * ns);
  }
}

// Electromagnetic scaling: a structure s times larger at 1/s of the
// frequency has the same impedances and currents, the same pattern, and
// near fields 1/s as strong at the s times distant points (the fields of a
// given current fall as 1 / length).  Both runs see the same geometry in
// wavelengths; only the digits printed (1e-4) separate them.
TEST(SymmetryDeck, ScaledStructureAtScaledFrequencyIsTheSame) {
  auto run_scaled = [](double s) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "CM scaling\nCE\nGW 1 15 0 0 %g %g %g %g %g\nGW 2 9 %g %g %g %g %g %g %g\nGE 0\n"
                  "FR 0 1 0 0 %.9g\nLD 0 2 3 3 20 0 0\nEX 0 1 7 0 1 0\n"
                  "NE 0 1 1 1 %g %g %g 0 0 0\nRP 0 3 2 0 30 0 40 50\nEN\n",
                  0.1 * s, 0.2 * s, 0.05 * s, 0.45 * s, 0.002 * s,  // wire 1 end 2, radius
                  0.3 * s, 0.2 * s, 0.1 * s, 0.35 * s, 0.5 * s, 0.3 * s, 0.003 * s,
                  299.792458 / s, -0.2 * s, 0.4 * s, 0.3 * s);
    return run_deck(b);
  };
  const DeckRun a = run_scaled(1), b = run_scaled(2.5);
  ASSERT_EQ(a.status, 0) << a.report;
  ASSERT_EQ(b.status, 0) << b.report;
  const auto za = rtab::input_impedances(a), zb = rtab::input_impedances(b);
  ASSERT_EQ(za.size(), 1u);
  ASSERT_EQ(zb.size(), 1u);
  EXPECT_LT(rtab::rel(zb[0], za[0]), 2e-4) << za[0] << " " << zb[0];
  const auto ca = rtab::current_tables(a), cb = rtab::current_tables(b);
  ASSERT_EQ(ca.size(), 1u);
  ASSERT_EQ(cb.size(), 1u);
  for (const auto& [seg, i] : ca[0]) EXPECT_LT(std::abs(cb[0].at(seg) - i), 2e-4 * std::abs(i) + 1e-9);
  const auto pa = patrep::pattern_lines(a.lines()), pb = patrep::pattern_lines(b.lines());
  ASSERT_EQ(pa.size(), 6u);
  ASSERT_EQ(pb.size(), 6u);
  for (std::size_t n = 0; n < pa.size(); ++n) EXPECT_NEAR(pa[n].gt, pb[n].gt, 0.011);
  const auto na = patrep::near_lines(a.lines()), nb = patrep::near_lines(b.lines());
  ASSERT_EQ(na.size(), 1u);
  ASSERT_EQ(nb.size(), 1u);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(nb[0].mag[c] * 2.5 / na[0].mag[c], 1.0, 2e-4) << c;
    EXPECT_NEAR(rtab::phase_diff(nb[0].ph[c], na[0].ph[c]), 0.0, 0.02) << c;
  }
}
