// Networks whose ports sit on voltage-source segments: an ideal source
// holds its port voltage, so the structure currents stay those of the
// sources alone and every source delivers, besides the structure current,
// the current its network port draws (Y V); the power lost in the
// networks is what the ports take in.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace {

using cplx = std::complex<double>;

// A line of (2(1X,I5),1P,9E12.5): tag, segment, V, I, Z, Y, P.
struct Line {
  int seg = 0;
  cplx v, i;
  double p = 0;
};
Line read_line(const std::string& s) {
  auto f = [&](int k) { return std::strtod(s.substr(12 + 12 * k, 12).c_str(), nullptr); };
  Line r;
  r.seg = std::atoi(s.substr(7, 5).c_str());
  r.v = {f(0), f(1)};
  r.i = {f(2), f(3)};
  r.p = f(8);
  return r;
}

// Rows of the table headed `title`: they start three records after the
// title (blank record, two header records) and end at a blank record.
std::vector<Line> table(const DeckRun& run, const std::string& title) {
  const auto l = run.lines();
  std::vector<Line> rows;
  const auto at = find_lines(l, title);
  if (at.empty()) return rows;
  for (std::size_t i = at.back() + 4; i < l.size() && l[i].find_first_not_of(' ') != std::string::npos; ++i)
    rows.push_back(read_line(l[i]));
  return rows;
}

double network_loss(const DeckRun& run) {
  const auto l = run.lines();
  const auto at = find_lines(l, "NETWORK LOSS  =");
  if (at.empty()) return NAN;
  const std::string& s = l[at.back()];
  return std::strtod(s.substr(s.find('=') + 1).c_str(), nullptr);
}

double rel(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

const char* kWires =
    "CM three dipoles\nCE\n"
    "GW 1 11 0 0 -0.24 0 0 0.24 0.001\nGW 2 11 0.3 0 -0.24 0.3 0 0.24 0.001\n"
    "GW 3 11 0.6 0 -0.24 0.6 0 0.24 0.001\nGE 0\nFR 0 1 0 0 299.8\n";

}  // namespace

// Both ports on source segments: the admittances only add currents at the
// sources; nothing on the structure changes.
TEST(NetworksDeck, TwoPortAcrossTwoSourcesAddsItsCurrentsToTheSources) {
  const std::string ex = "EX 0 2 6 0 1.0\nEX 0 3 6 0 0.5 0.3\n";
  const cplx y11(0.004, 0.011), y12(-0.003, 0.002), y22(0.006, -0.009);
  char nt[160];
  std::snprintf(nt, sizeof nt, "NT 2 6 3 6 %g %g %g %g %g %g\n", y11.real(), y11.imag(),
                y12.real(), y12.imag(), y22.real(), y22.imag());
  const DeckRun plain = run_deck(kWires + ex + "XQ\nEN\n");
  const DeckRun net = run_deck(kWires + ex + nt + "XQ\nEN\n");
  ASSERT_EQ(plain.status, 0) << plain.report;
  ASSERT_EQ(net.status, 0) << net.report;
  const auto p = table(plain, "ANTENNA INPUT PARAMETERS"), n = table(net, "ANTENNA INPUT PARAMETERS");
  const auto ports = table(net, "NETWORK CONNECTION POINTS");
  ASSERT_EQ(p.size(), 2u);
  ASSERT_EQ(n.size(), 2u);
  ASSERT_EQ(ports.size(), 2u);
  const cplx va = p[0].v, vb = p[1].v;
  const cplx da = y11 * va + y12 * vb, db = y12 * va + y22 * vb;  // drawn by the network
  EXPECT_LT(rel(n[0].i, p[0].i + da), 1e-4) << n[0].i << " vs " << p[0].i + da;
  EXPECT_LT(rel(n[1].i, p[1].i + db), 1e-4) << n[1].i << " vs " << p[1].i + db;
  // The connection table shows each source port with its structure current.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ports[k].seg, p[k].seg);
    EXPECT_EQ(ports[k].v, p[k].v);
    EXPECT_LT(rel(ports[k].i, p[k].i), 1e-5);
  }
  const double loss = 0.5 * ((va * std::conj(da)).real() + (vb * std::conj(db)).real());
  EXPECT_LT(std::abs(network_loss(net) - loss), 1e-3 * std::abs(loss) + 1e-8)
      << network_loss(net) << " vs " << loss;
}

// One port on the source segment, the other on a structure segment: the
// structure port carries the current that the admittance law gives for
// the two port voltages, the source delivers its structure current plus
// the current drawn at port 1, and the network loss is the power taken
// in at both ports.
TEST(NetworksDeck, PortOnASourceSegmentDrawsItsAdmittanceCurrent) {
  const double z0 = 75, kl = 2 * M_PI * 0.3;  // 0.3 m of line at 1 m wavelength
  const cplx J(0, 1), ys(0.02, -0.01);
  struct Case {
    const char* name;
    std::string card;
    cplx y11, y12, y22;
  };
  const Case cases[] = {
      {"series admittance", "NT 2 6 3 6 0.02 -0.01 -0.02 0.01 0.02 -0.01\n", ys, -ys, ys},
      {"line", "TL 2 6 3 6 75 0.3 0 0 0.004 0.001\n", -J / (z0 * std::tan(kl)),
       J / (z0 * std::sin(kl)), cplx(0.004, 0.001) - J / (z0 * std::tan(kl))},
  };
  for (const Case& c : cases) {
    const DeckRun run = run_deck(kWires + std::string("EX 0 2 6 0 1.0 0.2\n") + c.card + "XQ\nEN\n");
    ASSERT_EQ(run.status, 0) << c.name << run.report;
    const auto in = table(run, "ANTENNA INPUT PARAMETERS");
    const auto ports = table(run, "NETWORK CONNECTION POINTS");
    ASSERT_EQ(in.size(), 1u) << c.name;
    ASSERT_EQ(ports.size(), 2u) << c.name;
    // Structure ports are listed before source ports.
    const Line& b = ports[0];
    const Line& a = ports[1];
    EXPECT_EQ(b.seg, 28);
    EXPECT_EQ(a.seg, 17);
    EXPECT_EQ(in[0].seg, 17);
    const cplx va = in[0].v, vb = b.v;
    const cplx da = c.y11 * va + c.y12 * vb, db = c.y12 * va + c.y22 * vb;
    EXPECT_LT(rel(b.i, -db), 1e-4) << c.name << ": " << b.i << " vs " << -db;
    EXPECT_LT(rel(in[0].i, a.i + da), 1e-4) << c.name << ": " << in[0].i << " vs " << a.i + da;
    const double loss = 0.5 * ((va * std::conj(da)).real() + (vb * std::conj(db)).real());
    EXPECT_LT(std::abs(network_loss(run) - loss), 2e-3 * in[0].p) << c.name;
  }
}

// Network table: the kind of the first entry is listed first under its
// header, the other kind after it under its own; a line given no length
// gets the distance between the centres of its end segments (1 m here);
// crossed and straight lines are named.  Records laid out by hand from
// (4X,4(I5,1X),1P,6(3X,E11.4),3X,A6,A2).
TEST(NetworksDeck, NetworkTableListsEachKindUnderItsHeader) {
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
