// A structure built with reflections (GX) or rotations (GR) is solved
// section by section through its symmetric modes; the same structure
// written out wire by wire is solved as one matrix.  Both must give the
// same segment currents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
