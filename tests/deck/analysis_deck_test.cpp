// End-to-end analyses on the real executable, checked against circuit and
// field laws that hold whatever the code: image theory, series loads,
// power conservation, symmetry, network admittances, the two voltage
// source models, and the frequency-stepped impedance table.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

using cplx = std::complex<double>;



// One line of the antenna-input or network-connection tables:
// (2(1X,I5),1P,9E12.5) or (1X,I5,2H *,I4,1P,9E12.5).
struct Port {
  int tag = 0, seg = 0;
  bool slope = false;
  cplx v, i, z, y;
  double p = 0;
};
Port parse_port(const std::string& s) {
  Port r;
  r.tag = std::atoi(s.substr(1, 5).c_str());
  r.slope = s.substr(6, 2) == " *";
  r.seg = r.slope ? std::atoi(s.substr(8, 4).c_str()) : std::atoi(s.substr(7, 5).c_str());
  double f[9];
  for (int k = 0; k < 9; ++k) f[k] = num(s, 12 + 12 * k, 12);
  r.v = {f[0], f[1]};
  r.i = {f[2], f[3]};
  r.z = {f[4], f[5]};
  r.y = {f[6], f[7]};
  r.p = f[8];
  return r;
}

// Every table headed by `title` in the report, in order.
std::vector<std::vector<Port>> port_tables(const DeckRun& run, const std::string& title) {
  std::vector<std::vector<Port>> out;
  auto l = run.lines();
  for (int h = find_from(l, title); h >= 0; h = find_from(l, title, h + 1)) {
    std::vector<Port> t;
    int i = h + 1;
    while (i < static_cast<int>(l.size()) && (blank(l[i]) || l[i].find("TAG") != std::string::npos ||
                                              l[i].find("NO.") != std::string::npos))
      ++i;
    for (; i < static_cast<int>(l.size()) && !blank(l[i]); ++i) t.push_back(parse_port(l[i]));
    out.push_back(t);
  }
  return out;
}

std::vector<Port> inputs(const DeckRun& run) {
  auto t = port_tables(run, "ANTENNA INPUT PARAMETERS");
  return t.empty() ? std::vector<Port>{} : t.back();
}

// Segment lines of the current table: (1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3).
struct SegCur {
  int seg = 0, tag = 0;
  double x = 0, y = 0, z = 0, len = 0;
  cplx i;
  double mag = 0, phase = 0;
};
std::vector<SegCur> currents(const DeckRun& run, int which = 0) {
  auto l = run.lines();
  int h = -1;
  for (int k = 0; k <= which; ++k) h = find_from(l, "CURRENTS AND LOCATION", h + 1);
  std::vector<SegCur> out;
  if (h < 0) return out;
  int i = find_from(l, "PHASE", h) + 1;
  for (; i < static_cast<int>(l.size()) && !blank(l[i]); ++i) {
    const std::string& s = l[i];
    SegCur c;
    c.seg = std::atoi(s.substr(1, 5).c_str());
    c.tag = std::atoi(s.substr(6, 5).c_str());
    c.x = num(s, 11, 9);
    c.y = num(s, 20, 9);
    c.z = num(s, 29, 9);
    c.len = num(s, 38, 9);
    c.i = {num(s, 48, 12), num(s, 60, 12)};
    c.mag = num(s, 72, 12);
    c.phase = num(s, 84, 9);
    out.push_back(c);
  }
  return out;
}

// A value of the power budget ("INPUT POWER", "EFFICIENCY", ...).
double budget(const DeckRun& run, const std::string& name, int which = 0) {
  auto l = run.lines();
  int h = -1;
  for (int k = 0; k <= which; ++k) h = find_from(l, "POWER BUDGET", h + 1);
  if (h < 0) return NAN;
  int i = find_from(l, name, h);
  if (i < 0) return NAN;
  return std::strtod(l[i].substr(l[i].find('=') + 1).c_str(), nullptr);
}

// Rows of the input-impedance table: frequency and eight values.
std::vector<std::vector<double>> impedance_rows(const DeckRun& run) {
  auto l = run.lines();
  std::vector<std::vector<double>> rows;
  int h = find_from(l, "INPUT IMPEDANCE DATA");
  if (h < 0) return rows;
  int i = find_from(l, "MHZ", h) + 1;
  while (i < static_cast<int>(l.size()) && blank(l[i])) ++i;
  if (l[i].find("STORAGE FOR IMPEDANCE") != std::string::npos) {
    ++i;
    while (i < static_cast<int>(l.size()) && blank(l[i])) ++i;
  }
  for (; i < static_cast<int>(l.size()) && !blank(l[i]); ++i) rows.push_back(numbers(l[i]));
  return rows;
}

std::string deck(const std::string& comment, const std::string& body) {
  return "CM " + comment + "\nCE\n" + body;
}

// NT card of a series impedance of admittance y between the centres of
// wires 2 and 3.
std::string nt_card(cplx y) {
  char b[200];
  std::snprintf(b, sizeof b, "NT 2 6 3 6 %g %g %g %g %g %g\n", y.real(),
                y.imag(), -y.real(), -y.imag(), y.real(), y.imag());
  return b;
}

double rel(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

const char* kDipole21 = "GW 1 21 0 0 -0.24 0 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n";

}  // namespace

// Image theory: a monopole of N segments and height h on a perfect ground,
// fed at its base, has the impedance of either source of the free-space
// dipole of 2N segments and length 2h fed with equal voltages on its two
// centre segments.
TEST(AnalysisDeck, MonopoleOnPerfectGroundIsHalfADipole) {
  auto mono = run_deck(deck("monopole", "GW 1 8 0 0 0 0 0 0.25 0.001\nGE 1\nGN 1\n"
                                        "FR 0 1 0 0 299.8\nEX 0 1 1 0 1.0\nXQ\nEN\n"));
  auto dip = run_deck(deck("dipole", "GW 1 16 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
                                     "FR 0 1 0 0 299.8\nEX 0 1 8 0 1.0\nEX 0 1 9 0 1.0\nXQ\nEN\n"));
  ASSERT_EQ(mono.status, 0) << mono.report;
  ASSERT_EQ(dip.status, 0) << dip.report;
  auto m = inputs(mono), d = inputs(dip);
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(m[0].seg, 1);
  EXPECT_LT(rel(m[0].z, d[0].z), 1e-4) << m[0].z << " " << d[0].z;
  EXPECT_LT(rel(m[0].z, d[1].z), 1e-4) << m[0].z << " " << d[1].z;
  // The monopole radiates half the dipole's power into half the space.
  EXPECT_NEAR(budget(mono, "INPUT POWER") / (budget(dip, "INPUT POWER") / 2), 1, 1e-4);
}

// A series resistance on the feed segment adds exactly its value; a
// lossless antenna radiates all its input power.
TEST(AnalysisDeck, SeriesLoadOnTheFeedAddsItsResistance) {
  auto bare = run_deck(deck("bare", std::string(kDipole21) + "EX 0 1 11 0 1.0\nXQ\nEN\n"));
  auto load =
      run_deck(deck("loaded", std::string(kDipole21) + "LD 0 1 11 11 50\nEX 0 1 11 0 1.0\nXQ\nEN\n"));
  ASSERT_EQ(bare.status, 0) << bare.report;
  ASSERT_EQ(load.status, 0) << load.report;
  auto zb = inputs(bare).at(0).z, zl = inputs(load).at(0).z;
  EXPECT_NEAR(zl.real() - zb.real(), 50.0, 1e-5 * std::abs(zl));
  EXPECT_NEAR(zl.imag() - zb.imag(), 0.0, 1e-5 * std::abs(zl));
  EXPECT_EQ(budget(bare, "STRUCTURE LOSS"), 0.0);
  auto eff = find_lines(bare.lines(), "EFFICIENCY    =");
  ASSERT_EQ(eff.size(), 1u);
  EXPECT_NE(bare.lines()[eff[0]].find("100.00 PERCENT"), std::string::npos);
  // The 50 ohm load takes 0.5 |I|^2 50 of the input power.
  const double ifeed = std::abs(inputs(load)[0].i);
  EXPECT_NEAR(budget(load, "STRUCTURE LOSS") / (0.5 * ifeed * ifeed * 50), 1, 1e-3);
  EXPECT_NE(bare.report.find("THIS STRUCTURE IS NOT LOADED"), std::string::npos);
  EXPECT_EQ(load.report.find("THIS STRUCTURE IS NOT LOADED"), std::string::npos);
}

// Copper wire (load type 5): the loss is the skin-effect resistance
// Rs / (2 pi a) per metre times 0.5 |I|^2 summed over the segments, and the
// budget closes: input = radiated + structure loss + network loss.
TEST(AnalysisDeck, CopperWireLossAndPowerBudget) {
  const double sigma = 5.8e7, a = 0.001, f = 299.8e6;
  auto run = run_deck(deck("copper", std::string(kDipole21) +
                                         "LD 5 0 0 0 5.8E7\nEX 0 1 11 0 1.0\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const double pin = budget(run, "INPUT POWER"), prad = budget(run, "RADIATED POWER"),
               loss = budget(run, "STRUCTURE LOSS"), pnet = budget(run, "NETWORK LOSS");
  EXPECT_GT(loss, 0);
  EXPECT_NEAR(pin, prad + loss + pnet, 2e-4 * pin);
  EXPECT_LT(budget(run, "EFFICIENCY"), 100.0);
  const double mu0 = 4e-7 * M_PI;
  const double rs = std::sqrt(2 * M_PI * f * mu0 / (2 * sigma));
  const double wl = 299.8e6 / f;
  double expect = 0;
  for (const SegCur& c : currents(run)) expect += 0.5 * c.mag * c.mag * rs / (2 * M_PI * a) * c.len * wl;
  EXPECT_NEAR(loss / expect, 1, 5e-3);
}

// Symmetric builds (reflection, rotation) give the currents of the
// explicitly built structure.
TEST(AnalysisDeck, SymmetricBuildsMatchTheExplicitBuild) {
  const std::string tail = "GE 0\nFR 0 1 0 0 299.8\n";
  struct Case {
    const char* name;
    std::string sym, flat, ex;
  };
  const Case cases[] = {
      {"reflection", "GW 1 5 0.3 0 -0.24 0.3 0 0.24 0.001\nGX 1 100\n",
       "GW 1 5 0.3 0 -0.24 0.3 0 0.24 0.001\nGW 2 5 -0.3 0 -0.24 -0.3 0 0.24 0.001\n",
       "EX 0 1 3 0 1.0\nEX 0 2 3 0 1.0\n"},
      {"two planes", "GW 1 5 0.3 0.2 -0.24 0.3 0.2 0.24 0.001\nGX 1 110\n",
       "GW 1 5 0.3 0.2 -0.24 0.3 0.2 0.24 0.001\nGW 2 5 0.3 -0.2 -0.24 0.3 -0.2 0.24 0.001\n"
       "GW 3 5 -0.3 0.2 -0.24 -0.3 0.2 0.24 0.001\nGW 4 5 -0.3 -0.2 -0.24 -0.3 -0.2 0.24 0.001\n",
       "EX 0 1 3 0 1.0\nEX 0 2 3 0 1.0\nEX 0 3 3 0 1.0\nEX 0 4 3 0 1.0\n"},
      {"rotation", "GW 1 5 0.3 0 -0.24 0.3 0 0.24 0.001\nGR 1 4\n",
       "GW 1 5 0.3 0 -0.24 0.3 0 0.24 0.001\nGW 2 5 0 0.3 -0.24 0 0.3 0.24 0.001\n"
       "GW 3 5 -0.3 0 -0.24 -0.3 0 0.24 0.001\nGW 4 5 0 -0.3 -0.24 0 -0.3 0.24 0.001\n",
       "EX 0 1 3 0 1.0\nEX 0 2 3 0 1.0\nEX 0 3 3 0 1.0\nEX 0 4 3 0 1.0\n"},
  };
  for (const Case& c : cases) {
    auto sym = run_deck(deck(c.name, c.sym + tail + c.ex + "XQ\nEN\n"));
    auto flat = run_deck(deck(c.name, c.flat + tail + c.ex + "XQ\nEN\n"));
    ASSERT_EQ(sym.status, 0) << sym.report;
    ASSERT_EQ(flat.status, 0) << flat.report;
    auto a = currents(sym), b = currents(flat);
    ASSERT_EQ(a.size(), b.size()) << c.name;
    ASSERT_FALSE(a.empty()) << c.name;
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_NEAR(a[k].x, b[k].x, 1e-4) << c.name << " segment " << k + 1;
      EXPECT_NEAR(a[k].y, b[k].y, 1e-4) << c.name << " segment " << k + 1;
      EXPECT_NEAR(a[k].z, b[k].z, 1e-4) << c.name << " segment " << k + 1;
      EXPECT_LT(std::abs(a[k].i - b[k].i), 2e-4 * a[k].mag + 1e-12) << c.name << " segment " << k + 1;
    }
  }
}

// Two-port networks between structure segments obey their admittance
// matrices: the current the structure sends into each port is minus the
// network's Y times the port voltages.  A series impedance Z has
// Y = [1 -1; -1 1] / Z; a line of impedance Z0 and length l has
// Y11 = Y22 = -j cot(kl) / Z0 and Y12 = j / (Z0 sin(kl)), crossed: -Y12.
TEST(AnalysisDeck, NetworksObeyTheirAdmittanceMatrices) {
  const std::string geo =
      "GW 1 11 0 0 -0.24 0 0 0.24 0.001\nGW 2 11 0.3 0 -0.24 0.3 0 0.24 0.001\n"
      "GW 3 11 0.6 0 -0.24 0.6 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 6 0 1.0\n";
  const cplx ys(0.02, -0.01);  // 40 + j20 ohms
  const double kl = 2 * M_PI * 0.3;  // line of 0.3 m at 1 m wavelength
  const double z0 = 75;
  struct Case {
    const char* name;
    std::string card;
    cplx y11, y12, y22;
  };
  const cplx J(0, 1);
  const Case cases[] = {
      {"series impedance", nt_card(ys), ys, -ys, ys},
      {"line", "TL 2 6 3 6 75 0.3\n", -J / (z0 * std::tan(kl)), J / (z0 * std::sin(kl)),
       -J / (z0 * std::tan(kl))},
      {"crossed line", "TL 2 6 3 6 -75 0.3\n", -J / (z0 * std::tan(kl)), -J / (z0 * std::sin(kl)),
       -J / (z0 * std::tan(kl))},
  };
  for (const Case& c : cases) {
    auto run = run_deck(deck(c.name, geo + c.card + "XQ\nEN\n"));
    ASSERT_EQ(run.status, 0) << run.report;
    auto t = port_tables(run, "STRUCTURE EXCITATION DATA AT NETWORK CONNECTION POINTS");
    ASSERT_EQ(t.size(), 1u) << c.name;
    ASSERT_EQ(t[0].size(), 2u) << c.name;
    const Port& p1 = t[0][0];
    const Port& p2 = t[0][1];
    EXPECT_EQ(p1.seg, 17);
    EXPECT_EQ(p2.seg, 28);
    const cplx i1 = -(c.y11 * p1.v + c.y12 * p2.v), i2 = -(c.y12 * p1.v + c.y22 * p2.v);
    EXPECT_LT(rel(p1.i, i1), 1e-4) << c.name << ": " << p1.i << " vs " << i1;
    EXPECT_LT(rel(p2.i, i2), 1e-4) << c.name << ": " << p2.i << " vs " << i2;
    // The network loss is the power the ports take from the structure:
    // positive for the resistive series impedance, none for a lossless line.
    const double pin = budget(run, "INPUT POWER"), pnet = budget(run, "NETWORK LOSS");
    EXPECT_NEAR(pnet, -(p1.p + p2.p), 1e-4 * pin) << c.name;
    if (c.y11.real() > 0) EXPECT_GT(pnet, 1e-3 * pin) << c.name;
    else EXPECT_NEAR(pnet, 0, 1e-6 * pin) << c.name;
    EXPECT_NEAR(budget(run, "RADIATED POWER"), pin - pnet, 2e-4 * pin) << c.name;
  }
}

// The applied-field and the current-slope model of a voltage source give
// nearly the same input impedance on a well segmented thin dipole (the
// slope model's gap term is good while ln(segment length / radius) is
// large).
TEST(AnalysisDeck, AppliedFieldAndCurrentSlopeSourcesAgree) {
  const std::string thin = "GW 1 21 0 0 -0.24 0 0 0.24 0.00001\nGE 0\nFR 0 1 0 0 299.8\n";
  auto e = run_deck(deck("applied", thin + "EX 0 1 11 0 1.0\nXQ\nEN\n"));
  auto s = run_deck(deck("slope", thin + "EX 5 1 11 0 1.0\nXQ\nEN\n"));
  ASSERT_EQ(e.status, 0) << e.report;
  ASSERT_EQ(s.status, 0) << s.report;
  auto pe = inputs(e), ps = inputs(s);
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_TRUE(ps[0].slope);
  EXPECT_LT(rel(ps[0].z, pe.at(0).z), 0.05) << ps[0].z << " vs " << pe[0].z;
  // Near resonance the resistance dominates; both are near 70 ohms.
  EXPECT_NEAR(pe[0].z.real(), 70, 5);
  EXPECT_NEAR(ps[0].z.real(), 70, 5);
}

// The impedance table over five frequencies repeats the input impedance
// of each frequency, and its normalised magnitude peaks at exactly 1.
TEST(AnalysisDeck, ImpedanceTableOverFiveFrequencies) {
  auto run = run_deck(deck("sweep", "GW 1 21 0 0 -0.24 0 0 0.24 0.001\nGE 0\n"
                                    "FR 0 5 0 0 280 10\nEX 0 1 11 1 1.0\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  auto rows = impedance_rows(run);
  ASSERT_EQ(rows.size(), 5u);
  auto solved = port_tables(run, "ANTENNA INPUT PARAMETERS");
  ASSERT_EQ(solved.size(), 5u);
  double top = 0;
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(rows[k].size(), 9u);
    EXPECT_NEAR(rows[k][0], 280 + 10 * k, 1e-9);
    const cplx z = solved[k].at(0).z;
    EXPECT_NEAR(rows[k][1], z.real(), 1e-5 * std::abs(z));
    EXPECT_NEAR(rows[k][2], z.imag(), 1e-5 * std::abs(z));
    EXPECT_LE(rows[k][7], 1.0);
    top = std::max(top, rows[k][7]);
  }
  EXPECT_EQ(top, 1.0);
}

// Multiplicative stepping runs F1, F1 F2, F1 F2^2; the table's normalising
// value given on the card divides every value.
TEST(AnalysisDeck, MultiplicativeSteppingAndGivenNormalisation) {
  auto run = run_deck(deck("steps", "GW 1 11 0 0 -0.24 0 0 0.24 0.001\nGE 0\n"
                                    "FR 1 3 0 0 100 1.5\nEX 0 1 6 1 1.0 0 50\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  auto f = find_lines(l, "FREQUENCY=");
  ASSERT_EQ(f.size(), 3u);
  const double expect[3] = {100, 150, 225};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(std::strtod(l[f[k]].substr(l[f[k]].find('=') + 1).c_str(), nullptr), expect[k],
                1e-3);
  auto rows = impedance_rows(run);
  ASSERT_EQ(rows.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(rows[k][0], expect[k], 1e-3);
    EXPECT_NEAR(rows[k][5], rows[k][1] / 50, 1e-5 * std::abs(rows[k][1]));
    EXPECT_NEAR(rows[k][7], rows[k][3] / 50, 1e-5 * rows[k][3]);
  }
}

// The table's first frequency is the last one divided by the step to the
// power NFREQ - 1, formed by repeated squaring; then each row multiplies by
// the step.  With 100 MHz and steps of 1.05 the fourth row is 100 x 1.05^3
// = 115.7625 exactly in decimals, so its last printed digit shows which side
// of the tie the arithmetic lands: 1.05^4 by squaring is one unit in the
// last place below the power that a library pow gives, which puts the row
// at 115.76250000000002 and prints 115.763 (pow would print 115.762).
TEST(AnalysisDeck, MultiplicativeTableStartsFromAnIntegerPower) {
  auto run = run_deck(deck("power", "GW 1 5 0 0 -0.24 0 0 0.24 0.001\nGE 0\n"
                                    "FR 1 5 0 0 100. 1.05\nEX 0 1 3 1 1.0\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto l = run.lines();
  const int head = find_from(l, "UNNORMALIZED IMPEDANCE");
  ASSERT_GE(head, 0) << run.report;
  std::vector<std::string> freq;  // the F9.3 column of the rows
  const std::regex row("^ {3}[ 0-9]{5}\\.[0-9]{3}  .*");
  for (int k = head; k < static_cast<int>(l.size()); ++k)
    if (std::regex_match(l[k], row)) freq.push_back(l[k].substr(0, 12));
  EXPECT_EQ(freq, (std::vector<std::string>{"     100.000", "     105.000", "     110.250",
                                            "     115.763", "     121.551"}))
      << run.report;
}

// A receiving pattern and the impedance table in one multi-frequency run:
// each keeps its own values.  A short dipole loaded by a 50 ohm shunt
// admittance receives with the pattern sin(theta), and the impedance seen
// at its port is that of its load, -50 ohms (the structure delivers power
// into the network), at every frequency.
TEST(AnalysisDeck, ReceivingPatternAndImpedanceTableTogether) {
  auto run = run_deck(deck("receiver",
                           "GW 1 5 0 0 -0.05 0 0 0.05 0.001\nGE 0\nFR 0 3 0 0 290 10\n"
                           "EX 0 1 3 1 1.0\nEX 1 4 1 0 30 0 0 20 0 0\nNT 1 3 1 3 0.02 0 0 0 0 0\n"
                           "PT 2 1 3 3\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  auto pats = find_lines(l, "NORMALIZED RECEIVING PATTERN");
  ASSERT_EQ(pats.size(), 3u);
  for (int p : pats) {
    int i = find_from(l, "MAGNITUDE", p) + 1;
    while (blank(l[i])) ++i;
    for (int k = 0; k < 4; ++k, ++i) {
      auto v = numbers(l[i]);
      ASSERT_EQ(v.size(), 4u) << l[i];
      const double th = 30 + 20 * k;
      EXPECT_NEAR(v[0], th, 1e-9);
      EXPECT_NEAR(v[3], std::sin(th * M_PI / 180), 0.01) << "theta " << th;
    }
  }
  auto rows = impedance_rows(run);
  ASSERT_EQ(rows.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(rows[k][0], 290 + 10 * k, 1e-9);
    EXPECT_NEAR(rows[k][1], -50, 1e-3);
    EXPECT_NEAR(rows[k][2], 0, 1e-3);
    EXPECT_NEAR(rows[k][7], 1.0, 1e-5);
  }
}

// The messages of loading and networks end the run with a failure status.
TEST(AnalysisDeck, LoadingAndNetworkErrorsStopTheRun) {
  struct Case {
    const char* cards;
    const char* message;
  };
  const Case cases[] = {
      {"LD 6 1 1 1 10\n", "IMPROPER LOAD TYPE CHOOSEN, REQUESTED TYPE IS   6"},
      {"LD 0 7 1 1 10\n", "LOADING DATA CARD ERROR, NO SEGMENT HAS AN ITAG =     7"},
      {"LD 1 1 2 2 0 0 0\n", "LOADING DATA CARD ERROR, CARD NO.    1 GIVES NO FINITE LOAD"},
      {"LD 5 1 0 0 -1\n", "LOADING DATA CARD ERROR, CARD NO.    1 GIVES NO FINITE LOAD"},
  };
  for (const Case& c : cases) {
    auto run = run_deck(deck("error", std::string(kDipole21) + c.cards + "EX 0 1 11 0 1.0\nXQ\nEN\n"));
    EXPECT_NE(run.status, 0) << c.cards;
    EXPECT_NE(run.report.find(c.message), std::string::npos) << c.cards << run.report;
    EXPECT_EQ(run.report.find("RUN TIME"), std::string::npos);
  }
  // Lines without finite admittances: no impedance, no length.
  for (const char* tl : {"TL 1 3 1 9 0 0.3\n", "TL 1 3 1 3 50 0\n"}) {
    auto run = run_deck(deck("line", std::string(kDipole21) + "EX 0 1 11 0 1.0\n" + tl + "XQ\nEN\n"));
    EXPECT_NE(run.status, 0) << tl;
    EXPECT_NE(run.report.find("NETWORK DATA ERROR, TRANSMISSION LINE OF NETWORK CARD   1 HAS NO "
                              "FINITE ADMITTANCE"),
              std::string::npos)
        << tl;
  }
  // 65 two-ports on 130 distinct segments need more than 128 port rows.
  std::string many = "GW 1 130 0 0 -6.5 0 0 6.5 0.001\nGE 0\nFR 0 1 0 0 29.98\nEX 0 1 1 0 1.0\n";
  for (int k = 0; k < 65; ++k)
    many += "NT 1 " + std::to_string(2 * k + 1 + 0) + " 1 " + std::to_string(2 * k + 2) +
            " 0.01 0 0 0 0.01 0\n";
  auto run = run_deck(deck("ports", many + "XQ\nEN\n"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.report.find("ERROR - - NETWORK ARRAY DIMENSIONS TOO SMALL"), std::string::npos);
  // 64 two-ports on 128 segments fit the port rows, but with the source
  // segment the asymmetry check would need 129 columns.
  std::string check = "GW 1 130 0 0 -6.5 0 0 6.5 0.001\nGE 0\nFR 0 1 0 0 29.98\nEX 0 1 1 10 1.0\n";
  for (int k = 0; k < 64; ++k)
    check += "NT 1 " + std::to_string(2 * k + 2) + " 1 " + std::to_string(2 * k + 3) +
             " 0.01 0 0 0 0.01 0\n";
  auto asym = run_deck(deck("asymmetry columns", check + "XQ\nEN\n"));
  EXPECT_NE(asym.status, 0);
  EXPECT_NE(asym.report.find("ERROR - - NETWORK ARRAY DIMENSIONS TOO SMALL"), std::string::npos);
}

// Reciprocity: the driving-point admittance matrix of two sources on a
// passive structure is symmetric, so the asymmetry check reports a small
// value (only the point-matched discretisation breaks the symmetry, by
// a fraction of a percent for these unequal segments).
TEST(AnalysisDeck, DrivingPointAdmittancesAreReciprocal) {
  auto run = run_deck(deck("asymmetry", "GW 1 11 0 0 -0.24 0 0 0.24 0.001\n"
                                        "GW 2 7 0.3 0 -0.1 0.3 0.1 0.1 0.001\nGE 0\n"
                                        "FR 0 1 0 0 299.8\nEX 0 1 6 10 1.0\nEX 0 2 4 10 1.0\n"
                                        "XQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  auto m = find_lines(l, "MAXIMUM RELATIVE ASYMMETRY OF THE DRIVING POINT ADMITTANCE MATRIX IS");
  ASSERT_EQ(m.size(), 1u);
  const std::string& s = l[m[0]];
  const double worst = std::strtod(s.substr(s.find(" IS") + 3, 10).c_str(), nullptr);
  EXPECT_LT(worst, 1e-2) << s;
  EXPECT_GT(worst, 0) << s;
  EXPECT_NE(s.find("FOR SEGMENTS   15 AND    6"), std::string::npos) << s;
  // With two ports there is one pair: the RMS value is that pair's.
  const std::string& r = l[m[0] + 1];
  ASSERT_NE(r.find("RMS RELATIVE ASYMMETRY IS"), std::string::npos);
  EXPECT_EQ(r.substr(r.find(" IS") + 3), s.substr(s.find(" IS") + 3, 10));
  // A single source and no networks: nothing to compare, nothing printed.
  auto one = run_deck(deck("one port", std::string(kDipole21) + "EX 0 1 11 10 1.0\nXQ\nEN\n"));
  ASSERT_EQ(one.status, 0) << one.report;
  EXPECT_EQ(one.report.find("ASYMMETRY"), std::string::npos);
}

// Current plot records (PL 1 1) repeat the printed segment currents.
TEST(AnalysisDeck, CurrentPlotRecordsRepeatTheCurrents) {
  auto run = run_deck(deck("plot", "GW 1 5 0 0 -0.24 0 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n"
                                   "PL 1 1 0 0\nEX 0 1 3 0 1.0\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  std::istringstream in(read_file(run.dir + "/PLTDAT.KAV"));
  std::vector<cplx> recs;
  std::string line;
  while (std::getline(in, line)) {
    cplx z;
    std::istringstream ls(line);
    if (ls >> z) recs.push_back(z);
  }
  auto c = currents(run);
  ASSERT_EQ(recs.size(), c.size());
  for (std::size_t k = 0; k < c.size(); ++k) EXPECT_LT(std::abs(recs[k] - c[k].i), 1e-4 * c[k].mag);
}

// The table limits: 40 frequencies of input impedance and 200 incidence
// angles of a receiving pattern, each with its truncation message.
TEST(AnalysisDeck, ImpedanceAndReceivingTablesAreTruncated) {
  auto z = run_deck(deck("45 frequencies", "GW 1 3 0 0 -0.05 0 0 0.05 0.001\nGE 0\n"
                                           "FR 0 45 0 0 200 1\nEX 0 1 2 1 1.0\nXQ\nEN\n"));
  ASSERT_EQ(z.status, 0) << z.report;
  EXPECT_NE(z.report.find("STORAGE FOR IMPEDANCE NORMALIZATION TOO SMALL, ARRAY TRUNCATED"),
            std::string::npos);
  auto rows = impedance_rows(z);
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_NEAR(rows.back()[0], 239, 1e-9);

  auto r = run_deck(deck("225 angles", "GW 1 3 0 0 -0.05 0 0 0.05 0.001\nGE 0\n"
                                       "FR 0 1 0 0 299.8\nEX 1 15 15 0 10 0 0 10 10\n"
                                       "PT 2 1 2 2\nXQ\nEN\n"));
  ASSERT_EQ(r.status, 0) << r.report;
  auto l = r.lines();
  auto msg = find_lines(l, "RECEIVING PATTERN STORAGE TOO SMALL,ARRAY TRUNCATED");
  ASSERT_EQ(msg.size(), 1u);
  int i = find_from(l, "MAGNITUDE", find_from(l, "NORMALIZED RECEIVING PATTERN")) + 1;
  while (blank(l[i])) ++i;
  int n = 0;
  double last_phi = 0, last_theta = 0;
  for (; i < static_cast<int>(l.size()) && !blank(l[i]); ++i, ++n) {
    auto v = numbers(l[i]);
    last_theta = v[0];
    last_phi = v[1];
  }
  EXPECT_EQ(n, 200);
  EXPECT_NEAR(last_phi, 130, 1e-9);   // the 14th phi row ...
  EXPECT_NEAR(last_theta, 50, 1e-9);  // ... stops after its 5th theta
}

// An incidence count of 0 still solves one angle (the angle loops test at
// their end), but the normalised pattern's rows run over the counts as
// given: its header, and no rows.  A count of 1 gives the one row.
TEST(AnalysisDeck, ReceivingPatternOfZeroIncidenceAnglesHasNoRows) {
  auto rows_after_header = [](const DeckRun& r) {
    const auto l = r.lines();
    int i = find_from(l, "MAGNITUDE", find_from(l, "NORMALIZED RECEIVING PATTERN"));
    if (i < 0) return -1;
    for (++i; i < static_cast<int>(l.size()) && blank(l[i]); ++i) {
    }
    int n = 0;
    for (; i < static_cast<int>(l.size()) && !blank(l[i]) && l[i].size() > 20 &&
           l[i].compare(0, 20, std::string(20, ' ')) == 0;
         ++i)
      ++n;
    return n;
  };
  const std::string geo = "GW 1 3 0 0 -0.05 0 0 0.05 0.001\nGE 0\nFR 0 1 0 0 299.8\n";
  for (const char* counts : {"0 1", "1 0", "0 0"}) {
    auto r = run_deck(deck("none", geo + "EX 1 " + counts + " 0 30 0 0 10 10\nPT 2 1 2 2\nXQ\nEN\n"));
    ASSERT_EQ(r.status, 0) << r.report;
    EXPECT_EQ(find_lines(r.lines(), "RECEIVING PATTERN").size(), 2u) << counts << r.report;
    EXPECT_EQ(rows_after_header(r), 0) << counts << r.report;
  }
  auto one = run_deck(deck("one", geo + "EX 1 1 1 0 30 0 0 10 10\nPT 2 1 2 2\nXQ\nEN\n"));
  EXPECT_EQ(rows_after_header(one), 1) << one.report;
}

// An elementary current source beside a wire: parallel to the wire it
// drives currents symmetric about the wire's centre; pointing at the wire
// its field along the wire is odd in z, and so are the currents.
TEST(AnalysisDeck, CurrentSourceDrivesCurrentsOfItsSymmetry) {
  const std::string geo = "GW 1 11 0 0 -0.24 0 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n";
  auto par = run_deck(deck("parallel", geo + "EX 4 0 0 0 0.1 0 0 90 0 0.001\nXQ\nEN\n"));
  auto rad = run_deck(deck("radial", geo + "EX 4 0 0 0 0.1 0 0 0 0 0.001\nXQ\nEN\n"));
  ASSERT_EQ(par.status, 0) << par.report;
  ASSERT_EQ(rad.status, 0) << rad.report;
  EXPECT_NE(par.report.find("CURRENT SOURCE"), std::string::npos);
  EXPECT_EQ(par.report.find("POWER BUDGET"), std::string::npos);
  auto a = currents(par), b = currents(rad);
  ASSERT_EQ(a.size(), 11u);
  ASSERT_EQ(b.size(), 11u);
  EXPECT_GT(a[5].mag, 0);
  for (int k = 0; k < 5; ++k) {
    EXPECT_LT(std::abs(a[k].i - a[10 - k].i), 1e-3 * a[5].mag) << k;
    EXPECT_LT(std::abs(b[k].i + b[10 - k].i), 1e-3 * b[0].mag) << k;
  }
  EXPECT_LT(b[5].mag, 1e-3 * b[2].mag);
}

// Power conservation checked by the far field: the pattern's average power
// gain over the sphere is the radiated share of the input power, 1 for a
// lossless wire and the printed efficiency for a lossy one.
TEST(AnalysisDeck, AveragePatternGainIsTheEfficiency) {
  for (const char* load : {"", "LD 5 0 0 0 5.8E6\n"}) {
    auto run = run_deck(deck("average gain", std::string("GW 1 21 0 0 -0.24 0 0 0.24 0.0001\nGE 0\n"
                                                         "FR 0 1 0 0 299.8\n") +
                                                 load +
                                                 "EX 0 1 11 0 1.0\nRP 0 37 37 1001 0 0 5 10\nEN\n"));
    ASSERT_EQ(run.status, 0) << run.report;
    auto l = run.lines();
    auto g = find_lines(l, "AVERAGE POWER GAIN=");
    ASSERT_EQ(g.size(), 1u) << load;
    const std::string& s = l[g[0]];
    const double avg = std::strtod(s.substr(s.find('=') + 1).c_str(), nullptr);
    EXPECT_NEAR(avg, budget(run, "EFFICIENCY") / 100, 3e-3) << load;
    if (*load) { EXPECT_LT(budget(run, "EFFICIENCY"), 99); }
  }
}

// The four builds differ only in their dimensions: one deck, one answer.
TEST(AnalysisDeck, EveryBuildGivesTheSameSolution) {
  const std::string text = read_file(std::string(KAV2D_SOURCE_DIR) + "/examples/loaded.deck");
  ASSERT_FALSE(text.empty());
  std::vector<std::string> first;
  for (int build : {500, 1500, 3000, 5000}) {
    auto run = run_deck(text, build);
    ASSERT_EQ(run.status, 0) << build << run.report;
    std::vector<std::string> lines;
    auto l = run.lines();
    for (const char* key : {"ANTENNA INPUT PARAMETERS", "CURRENTS AND LOCATION", "POWER BUDGET"}) {
      int h = find_from(l, key);
      ASSERT_GE(h, 0) << build << key;
      for (int i = h; i < h + 12 && i < static_cast<int>(l.size()); ++i) lines.push_back(l[i]);
    }
    if (first.empty()) first = lines;
    else EXPECT_EQ(lines, first) << "build " << build;
  }
}

// XQ solves and stops after the currents; a following RP only computes the
// pattern from the same solution; an XQ right after RP is ignored.
TEST(AnalysisDeck, ExecutionCardsReuseTheSolution) {
  auto run = run_deck(deck("sequence", std::string(kDipole21) +
                                           "EX 0 1 11 0 1.0\nXQ\nRP 0 1 1 1000 90 0 0 0\nXQ\nEN\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  auto l = run.lines();
  EXPECT_EQ(find_lines(l, "ANTENNA INPUT PARAMETERS").size(), 1u);
  EXPECT_EQ(find_lines(l, "MATRIX TIMING").size(), 1u);
  EXPECT_EQ(find_lines(l, "RADIATION PATTERNS").size(), 1u);
  EXPECT_EQ(find_lines(l, "POWER BUDGET").size(), 1u);
  // The pattern follows the XQ card's solution, after the RP card's echo.
  EXPECT_LT(find_lines(l, "POWER BUDGET")[0], find_lines(l, "DATA CARD NO.  4   RP")[0]);
  EXPECT_LT(find_lines(l, "DATA CARD NO.  4   RP")[0], find_lines(l, "RADIATION PATTERNS")[0]);
}
