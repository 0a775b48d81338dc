// Whole-program physics checks on the real executable: reciprocity of the
// solution (over free space, perfect and imperfect ground, and in a
// symmetric build), transmit/receive reciprocity between a plane wave and
// the radiated far field, the closed-form radiation resistances of a small
// loop and a short dipole, the gain of a quarter-wave monopole, the optical
// theorem for a loaded scatterer, and the magnetic-dipole field on the axis
// of a small loop.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/test_support.hpp"

namespace {

using cplx = std::complex<double>;
using patrep::num;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEta = 376.730313;  // free-space impedance, ohms

// Frequency with a wavelength of 1 m.
const std::string FREQ = "FR 0 1 0 0 299.792458\n";

std::string deck(const std::string& geometry, const std::string& control) {
  return "CM physics audit\nCE\n" + geometry + FREQ + control + "EN\n";
}

// Segment currents of every current table of the report, in order:
// lines (1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3); segment -> current.
std::vector<std::map<int, cplx>> current_tables(const DeckRun& run) {
  const auto l = run.lines();
  std::vector<std::map<int, cplx>> out;
  for (int h : find_lines(l, "CURRENTS AND LOCATION")) {
    int i = h;
    while (i < static_cast<int>(l.size()) && l[i].find("PHASE") == std::string::npos) ++i;
    std::map<int, cplx> t;
    for (++i; i < static_cast<int>(l.size()) && l[i].size() >= 93; ++i)
      t[std::atoi(l[i].substr(1, 5).c_str())] = {num(l[i], 49, 12), num(l[i], 61, 12)};
    out.push_back(t);
  }
  return out;
}

// Input impedance of the first line of every antenna-input table:
// (2(1X,I5),1P,9E12.5), the impedance in the fifth and sixth numbers.
std::vector<cplx> input_impedances(const DeckRun& run) {
  const auto l = run.lines();
  std::vector<cplx> out;
  for (int h : find_lines(l, "ANTENNA INPUT PARAMETERS")) {
    int i = h + 1;
    while (i < static_cast<int>(l.size()) && l[i].find("NO.") == std::string::npos) ++i;
    ++i;
    if (i < static_cast<int>(l.size())) out.push_back({num(l[i], 61, 12), num(l[i], 73, 12)});
  }
  return out;
}

cplx polar_deg(double mag, double deg) { return std::polar(mag, deg * kPi / 180); }

// A value of the power budget, "INPUT POWER   = ..." and the like.
double budget(const DeckRun& run, const std::string& name) {
  const auto k = run.report.find(name);
  if (k == std::string::npos) return NAN;
  return std::strtod(run.report.c_str() + run.report.find('=', k) + 1, nullptr);
}

// Difference of two phases in degrees, brought into [-180, 180].
double phase_diff(double a, double b) {
  const double d = a - b;
  return d - 360 * std::round(d / 360);
}

double rel(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

// Two unequal, non-parallel wires of unequal segments, the second loaded
// off its centre: no symmetry relates segment (1, 9) to
// segment (2, 15).
const std::string kTwoWires =
    "GW 1 27 0 0 0.3 0.36 0.12 0.5 0.0008\n"    // length 0.4 (27 x 0.0148)
    "GW 2 21 0.5 0.4 0.25 0.45 0.7 0.55 0.0008\n";  // length 0.427 (21 x 0.0203)

}  // namespace

// Reciprocity of the solved structure: the current at B driven by 1 V at A
// equals the current at A driven by 1 V at B (the moment matrix of a
// reciprocal medium is symmetric up to the point-matching of unequal
// segments, a few tenths of a percent at these lengths, shrinking about
// as the square of the segment length; 0.5 % here).  It holds over a perfect ground (images) and over a
// lossy ground in the reflection-coefficient approximation (the image
// weights depend only on the source/observer geometry, which swaps
// symmetrically), with a load in the structure, and in a structure built
// by reflection, whose factorisation goes section by section.
TEST(PhysicsAudit, SolutionIsReciprocal) {
  struct Case {
    std::string name, geometry, ground;
    int tag_a, seg_a, tag_b, seg_b;
    int a, b;  // the two segments' numbers in the current table
  };
  // Wire 1 is segments 1-27, wire 2 28-48; copies follow in the same order.
  const Case cases[] = {
      {"free space", kTwoWires + "GE 0\n", "", 1, 9, 2, 15, 9, 42},
      {"perfect ground", kTwoWires + "GE 1\n", "GN 1\n", 1, 9, 2, 15, 9, 42},
      {"lossy ground", kTwoWires + "GE 0\n", "GN 0 0 0 0 12 0.005\n", 1, 9, 2, 15, 9, 42},
      // The pair reflected in y = 0: drive the original, read the copy.
      {"reflected build", kTwoWires + "GX 10 010\nGE 0\n", "", 1, 9, 12, 15, 9, 90},
      // Three copies turned about z: drive the first, read the third.
      {"rotated build", kTwoWires + "GR 100 3\nGE 0\n", "", 1, 9, 202, 15, 9, 138},
  };
  for (const Case& c : cases) {
    char exa[64], exb[64];
    std::snprintf(exa, sizeof exa, "EX 0 %d %d 0 1 0\nXQ\n", c.tag_a, c.seg_a);
    std::snprintf(exb, sizeof exb, "EX 0 %d %d 0 1 0\nXQ\n", c.tag_b, c.seg_b);
    const DeckRun run =
        run_deck(deck(c.geometry, c.ground + "LD 0 2 5 5 30 1e-8 0\n" + exa + exb));
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.report;
    const auto t = current_tables(run);
    ASSERT_EQ(t.size(), 2u) << c.name;
    const int a = c.a, b = c.b;
    const cplx iba = t[0].at(b), iab = t[1].at(a);
    EXPECT_GT(std::abs(iba), 1e-5) << c.name;  // the wires do couple
    EXPECT_LT(rel(iba, iab), 0.005) << c.name << ": " << iba << " vs " << iab;
  }
}

// Transmit/receive reciprocity: the short-circuit current that a plane wave
// of unit amplitude, arriving from (theta, phi) polarised along theta,
// induces at a feed segment is I = (p . r E_t) * 2 j lambda / (eta V),
// where r E_t is the far field of the same structure driven with V at that
// segment: a voltage source acts as the impressed field V / length along
// the segment, so reciprocity gives I V = integral of E_inc . J_t, and the
// far field is -j k eta / (4 pi) times the radiation integral of J_t.  The
// ratio must be one constant for every direction, and that constant is
// 2 j lambda / eta, within 0.6 %: the moment matrix of point-matched
// unequal segments is symmetric only to a few tenths of a percent at
// these segment lengths (the deviation falls fourfold when they are
// divided by three), which the printed digits do not approach.  A bent
// wire has no symmetry that would make the ratio constant by accident.
TEST(PhysicsAudit, ReceivedCurrentIsTheRadiatedFarField) {
  struct Case {
    std::string name, ground;
    double eta;        // polarisation angle: 0 along theta, 90 along phi
    std::string grid;  // I2 I3 (counts) and F1 F2 (first angles), F4 F5 (steps)
  };
  // Over a ground the wave arrives from the upper half-space and the far
  // field includes the image: the reflected incident wave and the image
  // radiation use the same reflection coefficients.
  const Case cases[] = {
      {"free space, theta", "", 0, "5 3 30 0 30 30"},
      {"free space, phi", "", 90, "5 3 30 0 30 30"},
      {"perfect ground", "GN 1\n", 0, "3 3 20 10 25 50"},
      {"lossy ground, theta", "GN 0 0 0 0 12 0.005\n", 0, "3 3 20 10 25 50"},
      {"lossy ground, phi", "GN 0 0 0 0 12 0.005\n", 90, "3 3 20 10 25 50"},
  };
  const std::string geometry =
      "GW 1 18 0 0 0.1 0.2 0 0.2 0.001\nGW 2 24 0.2 0 0.2 0.25 0.2 0.45 0.001\nGE 0\n";
  for (const Case& c : cases) {
    int nth, nph;
    double th0, ph0, dth, dph;
    std::sscanf(c.grid.c_str(), "%d %d %lf %lf %lf %lf", &nth, &nph, &th0, &ph0, &dth, &dph);
    char rp[128], ex[128];
    std::snprintf(rp, sizeof rp, "RP 0 %d %d 0 %g %g %g %g\n", nth, nph, th0, ph0, dth, dph);
    std::snprintf(ex, sizeof ex, "EX 1 %d %d 0 %g %g %g %g %g 0\nXQ\n", nth, nph, th0, ph0,
                  c.eta, dth, dph);
    const DeckRun tx = run_deck(deck(geometry, c.ground + "EX 0 1 11 0 1 0\n" + rp));
    const DeckRun rx = run_deck(deck(geometry, c.ground + ex));
    ASSERT_EQ(tx.status, 0) << tx.report;
    ASSERT_EQ(rx.status, 0) << rx.report;
    const auto far = patrep::pattern_lines(tx.lines());
    const auto got = current_tables(rx);
    ASSERT_EQ(far.size(), std::size_t(nth * nph)) << c.name;
    ASSERT_EQ(got.size(), far.size()) << c.name;  // theta changes fastest in both
    const cplx expected = cplx(0, 2) / kEta;
    for (std::size_t k = 0; k < far.size(); ++k) {
      const cplx e = c.eta == 0 ? polar_deg(far[k].em, far[k].ep) : polar_deg(far[k].fm, far[k].fp);
      const cplx ratio = got[k].at(11) / e;
      EXPECT_LT(rel(ratio, expected), 0.006)
          << c.name << ": theta " << far[k].th << " phi " << far[k].ph << ": " << ratio;
    }
  }
}

// Radiation of small antennas against their closed forms.
// A loop of area A carrying the uniform current I radiates as a magnetic
// dipole, P = 0.5 R |I|^2 with R = 320 pi^4 (A / lambda^2)^2.  The loop is
// fed by equal voltages at two opposite segments, so that the cos(phi)
// current mode, which would add an electric-dipole field of a few percent,
// is not excited; the mean of the segment currents stands for I and the
// octagon's own area for A (2 %: the residual cos(2 phi) mode and the
// (ka)^2 ~ 1 % retardation inside the loop).
// A thin short dipole of length L with a sinusoidal current of terminal
// value I has R = 20 pi^2 (L / lambda)^2 (tan(kL/4) / (kL/4))^2.  The
// current-slope source is used: the terminal current of the applied-field
// source carries the gap reactance's dependence on the segment length
// (its R follows X^2 at a fixed radiated power), which at 0.0024
// wavelength segments moves R by several percent.  2 % here.
TEST(PhysicsAudit, SmallAntennaRadiationResistance) {
  const double a = 0.1 / (2 * kPi);  // loop radius for C = 0.1 lambda
  char loop[128];
  std::snprintf(loop, sizeof loop, "GA 1 8 %.8f 0 360 0.0001\nGE 0\n", a);
  const DeckRun lr = run_deck(deck(loop, "EX 0 1 1 0 1 0\nEX 0 1 5 0 1 0\n"
                                         "RP 0 1 2 1000 90 0 0 90\n"));
  ASSERT_EQ(lr.status, 0) << lr.report;
  const auto t = current_tables(lr);
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].size(), 8u);
  cplx mean = 0;
  for (const auto& [seg, i] : t[0]) mean += i / 8.0;
  const double area = 2 * std::sqrt(2.0) * a * a;  // regular octagon inscribed in the circle
  const double r_loop = 320 * std::pow(kPi, 4) * area * area;
  EXPECT_NEAR(budget(lr, "INPUT POWER") / (0.5 * r_loop * std::norm(mean)), 1.0, 0.02);
  // Magnetic-dipole pattern: 1.76 dBi in the loop's plane, nothing along
  // its axis (y).
  const auto p = patrep::pattern_lines(lr.lines());
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[0].gt, 1.76, 0.03);
  EXPECT_LT(p[1].gt, -100);
  for (const cplx z : input_impedances(lr)) EXPECT_GT(z.imag(), 0);  // inductive

  const DeckRun dr = run_deck(deck("GW 1 21 0 0 -0.025 0 0 0.025 0.000001\nGE 0\n",
                                   "EX 5 1 11 0 1 0\nXQ\n"));
  ASSERT_EQ(dr.status, 0) << dr.report;
  const auto zd = input_impedances(dr);
  ASSERT_EQ(zd.size(), 1u);
  const double q = 2 * kPi * 0.05 / 4;
  const double r_dip = 20 * kPi * kPi * 0.05 * 0.05 * std::pow(std::tan(q) / q, 2);
  EXPECT_NEAR(zd[0].real() / r_dip, 1.0, 0.02) << zd[0] << " expected R " << r_dip;
  EXPECT_LT(zd[0].imag(), 0);  // a short dipole is capacitive
}

// A quarter-wave monopole on a perfect ground is half of a half-wave
// dipole radiating into half the space: its gain at the horizon is the
// dipole's 2.15 dBi plus 3.01 dB, 5.16 dBi (0.05 dB for the thin wire's
// current, which is close to sinusoidal); it has no field straight up.
TEST(PhysicsAudit, QuarterWaveMonopoleGain) {
  const DeckRun run = run_deck(deck("GW 1 10 0 0 0 0 0 0.25 0.0001\nGE 1\n",
                                    "GN 1\nEX 0 1 1 0 1 0\nRP 0 19 1 0 0 0 5 0\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto p = patrep::pattern_lines(run.lines());
  ASSERT_EQ(p.size(), 19u);
  EXPECT_NEAR(p.back().th, 90, 1e-9);
  EXPECT_NEAR(p.back().gt, 5.16, 0.05);
  for (const auto& q : p) EXPECT_LE(q.gt, p.back().gt + 1e-9);
  EXPECT_LT(p.front().gt, -100);
}

// Optical theorem for a wire scatterer: the power a plane wave loses to a
// scatterer (scattered plus absorbed) is fixed by the forward-scattered
// far field F (the printed r E_s in the forward direction):
// sigma_ext = -2 lambda Im(conj(P) . F) / |P|^2 for the exp(+j w t)
// convention, P the incident field vector.  The printed average power gain
// of a plane-wave pattern over the sphere is the scattering cross-section
// in square wavelengths (gain = 4 pi |F|^2 / |P|^2), and a load R carrying
// the current I absorbs the cross-section eta R |I|^2 / |P|^2.  Elliptic
// waves have P = p + c q with c = -j AR (right-hand) or +j AR (left-hand),
// q = w x p, so |P|^2 = 1 + AR^2.  Tolerance 2 %: the 5-degree grid and
// the printed digits.
TEST(PhysicsAudit, ScattererObeysTheOpticalTheorem) {
  struct Case {
    std::string name, wire;
    int type;
    double eta, ar, r_load;
  };
  const std::string along_z = "GW 1 21 0 0 -0.235 0 0 0.235 0.001\nGE 0\n";
  const std::string tilted = "GW 1 21 0 -0.17 -0.17 0 0.17 0.17 0.001\nGE 0\n";
  const Case cases[] = {
      {"lossless", along_z, 1, 0, 0, 0},
      {"loaded", along_z, 1, 0, 0, 50},
      {"tilted, slanted polarisation", tilted, 1, -30, 0, 50},
      {"tilted, right-hand elliptic", tilted, 2, 20, 0.5, 50},
      {"tilted, left-hand elliptic", tilted, 3, 20, 0.5, 50},
  };
  for (const Case& c : cases) {
    char cards[256];
    // Lit broadside from theta = 90, phi = 0: the wave travels along -x.
    std::snprintf(cards, sizeof cards,
                  "LD 0 1 11 11 %g 0 0\nEX %d 1 1 0 90 0 %g 0 0 %g\n"
                  "RP 0 37 73 1001 0 0 5 5\nRP 0 1 1 0 90 180 0 0\n",
                  c.r_load, c.type, c.eta, c.ar);
    const DeckRun run = run_deck(deck(c.wire, cards));
    ASSERT_EQ(run.status, 0) << run.report;
    const auto avg = patrep::average_gains(run.lines());
    ASSERT_EQ(avg.size(), 1u) << c.name;
    const auto p = patrep::pattern_lines(run.lines());
    ASSERT_EQ(p.size(), 37u * 73u + 1u) << c.name;
    const auto& fwd = p.back();
    ASSERT_NEAR(fwd.ph, 180, 1e-9);
    // Incident vectors in the incidence direction's unit vectors:
    // p = cos(eta) theta + sin(eta) phi, q = sin(eta) theta - cos(eta) phi.
    // Forward, at (90, 180), the theta vector is the same (-z) and the phi
    // vector reversed.
    const double e = c.eta * kPi / 180;
    const cplx cq = c.type == 2 ? cplx(0, -c.ar) : c.type == 3 ? cplx(0, c.ar) : 0.0;
    const cplx p_th = std::cos(e) + cq * std::sin(e);
    const cplx p_ph = -(std::sin(e) - cq * std::cos(e));
    const double pp = std::norm(p_th) + std::norm(p_ph);
    const cplx f_th = polar_deg(fwd.em, fwd.ep), f_ph = polar_deg(fwd.fm, fwd.fp);
    const double sigma_ext = -2 * (std::conj(p_th) * f_th + std::conj(p_ph) * f_ph).imag() / pp;
    const auto t = current_tables(run);
    ASSERT_EQ(t.size(), 1u);
    const double sigma_abs = kEta * c.r_load * std::norm(t[0].at(11)) / pp;
    EXPECT_GT(avg[0], 0.05) << c.name;  // a near-resonant wire scatters strongly
    EXPECT_NEAR((avg[0] + sigma_abs) / sigma_ext, 1.0, 0.02)
        << c.name << ": scattered " << avg[0] << " absorbed " << sigma_abs << " extinction "
        << sigma_ext;
  }
}

// The field on the axis of a small loop is that of a magnetic dipole of
// moment m = I A:  H = m (1 + j k r) exp(-j k r) / (2 pi r^3) along the
// axis.  The arc runs from x towards z, so m points along -y.  At
// r = 0.2 lambda from a loop of radius 0.016 lambda the finite size
// lowers the field by (1 + (a / r)^2)^(-3/2) ~ 1 %, which the expected
// value includes (1 % left for the rest); phase 1 degree.  The loop is fed
// at two opposite points, so no electric-dipole mode adds field across
// the axis.
TEST(PhysicsAudit, SmallLoopAxialMagneticField) {
  const double a = 0.1 / (2 * kPi);
  char loop[128];
  std::snprintf(loop, sizeof loop, "GA 1 8 %.8f 0 360 0.0001\nGE 0\n", a);
  const DeckRun run = run_deck(
      deck(loop, "EX 0 1 1 0 1 0\nEX 0 1 5 0 1 0\nNH 0 1 1 1 0 0.2 0 0 0 0\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 1u);
  const auto t = current_tables(run);
  ASSERT_EQ(t.size(), 1u);
  cplx mean = 0;
  for (const auto& [seg, i] : t[0]) mean += i / double(t[0].size());
  const double area = 2 * std::sqrt(2.0) * a * a;
  const double k = 2 * kPi, r = 0.2;
  const cplx hy = -mean * area * (1.0 + cplx(0, k * r)) * std::exp(cplx(0, -k * r)) /
                  (2 * kPi * r * r * r) * std::pow(1 + a * a / (r * r), -1.5);
  EXPECT_NEAR(nl[0].mag[1] / std::abs(hy), 1.0, 0.01) << nl[0].mag[1] << " vs " << std::abs(hy);
  EXPECT_LT(nl[0].mag[0], 1e-6 * nl[0].mag[1]);
  EXPECT_LT(nl[0].mag[2], 1e-6 * nl[0].mag[1]);
  EXPECT_NEAR(phase_diff(nl[0].ph[1], std::arg(hy) * 180 / kPi), 0.0, 1.0);
}

// Reciprocity between a current element and a driven antenna: an element
// of moment M (A m) along u at r0 induces at a segment the short-circuit
// current I = M u . E_t(r0) / V, where E_t is the near field at r0 of the
// same structure driven with V at that segment (the voltage source being
// the impressed field V / length along the segment, as above).  The
// element's field is the closed-form dipole field and the near field comes
// from the segment kernels: two independent field computations meet.
// 0.6 % as for the plane wave (the moment matrix's asymmetry).
TEST(PhysicsAudit, CurrentElementAndNearFieldAreReciprocal) {
  const std::string geometry =
      "GW 1 18 0 0 0.1 0.2 0 0.2 0.001\nGW 2 24 0.2 0 0.2 0.25 0.2 0.45 0.001\nGE 0\n";
  const double r0[3] = {-0.15, 0.3, 0.35};
  char ne[128];
  std::snprintf(ne, sizeof ne, "NE 0 1 1 1 %g %g %g 0 0 0\n", r0[0], r0[1], r0[2]);
  const DeckRun tx = run_deck(deck(geometry, std::string("EX 0 1 11 0 1 0\n") + ne));
  ASSERT_EQ(tx.status, 0) << tx.report;
  const auto nl = patrep::near_lines(tx.lines());
  ASSERT_EQ(nl.size(), 1u);
  cplx e[3];
  for (int c = 0; c < 3; ++c) e[c] = polar_deg(nl[0].mag[c], nl[0].ph[c]);
  // Orientation angles (alpha above the x-y plane, beta from x), degrees.
  const double orient[][2] = {{0, 0}, {90, 0}, {0, 90}, {35, -120}};
  for (const auto& o : orient) {
    const double moment = 0.01;
    char ex[160];
    std::snprintf(ex, sizeof ex, "EX 4 0 0 0 %g %g %g %g %g %g\nXQ\n", r0[0], r0[1], r0[2], o[0],
                  o[1], moment);
    const DeckRun rx = run_deck(deck(geometry, ex));
    ASSERT_EQ(rx.status, 0) << rx.report;
    const auto t = current_tables(rx);
    ASSERT_EQ(t.size(), 1u);
    const double al = o[0] * kPi / 180, be = o[1] * kPi / 180;
    const double u[3] = {std::cos(al) * std::cos(be), std::cos(al) * std::sin(be), std::sin(al)};
    const cplx expected = moment * (u[0] * e[0] + u[1] * e[1] + u[2] * e[2]);
    EXPECT_LT(rel(t[0].at(11), expected), 0.006)
        << "alpha " << o[0] << " beta " << o[1] << ": " << t[0].at(11) << " vs " << expected;
  }
}

// The near fields of a short dipole are those of a Hertzian dipole of
// moment p = sum of I dl over its segments (exp(+j w t), k = 2 pi):
//   E_r     = eta p / (2 pi r^2) (1 + 1/(jkr)) exp(-jkr) cos(theta)
//   E_theta = j eta k p / (4 pi r) (1 + 1/(jkr) - 1/(kr)^2) exp(-jkr) sin(theta)
//   H_phi   = j k p / (4 pi r) (1 + 1/(jkr)) exp(-jkr) sin(theta)
// The dipole is 0.05 wavelength long: at r = 0.3 wavelength the
// quadrupole correction is of order (L / 2r)^2 ~ 0.7 %; 1.5 % and 1 degree
// allowed.  Points from the reactive zone (kr ~ 2) to the radiating one.
TEST(PhysicsAudit, ShortDipoleNearFieldsAreTheHertzianDipole) {
  const std::string geometry = "GW 1 11 0 0 -0.025 0 0 0.025 0.00001\nGE 0\n";
  struct Point {
    double r, theta_deg;
  };
  const Point points[] = {{0.3, 90}, {0.3, 45}, {1.0, 30}, {0.6, 150}};
  std::string cards = "EX 0 1 6 0 1 0\n";
  for (const Point& q : points) {
    const double th = q.theta_deg * kPi / 180;
    char b[200];
    std::snprintf(b, sizeof b, "NE 0 1 1 1 %.8f 0 %.8f 0 0 0\nNH 0 1 1 1 %.8f 0 %.8f 0 0 0\n",
                  q.r * std::sin(th), q.r * std::cos(th), q.r * std::sin(th), q.r * std::cos(th));
    cards += b;
  }
  const DeckRun run = run_deck(deck(geometry, cards));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto t = current_tables(run);
  ASSERT_EQ(t.size(), 1u);
  cplx p = 0;
  for (const auto& [seg, i] : t[0]) p += i * (0.05 / 11);
  const auto nl = patrep::near_lines(run.lines());
  ASSERT_EQ(nl.size(), 2 * std::size(points));
  const double k = 2 * kPi;
  const cplx j(0, 1);
  auto check = [](const patrep::NearLine& l, int c, cplx want, const char* what, double r) {
    EXPECT_NEAR(l.mag[c] / std::abs(want), 1.0, 0.015) << what << " at r " << r;
    EXPECT_NEAR(phase_diff(l.ph[c], std::arg(want) * 180 / kPi), 0.0, 1.0) << what << " at r " << r;
  };
  for (std::size_t n = 0; n < std::size(points); ++n) {
    const double r = points[n].r, th = points[n].theta_deg * kPi / 180;
    const cplx g = std::exp(-j * k * r), jkr = j * k * r;
    const cplx er = kEta * p / (2 * kPi * r * r) * (1.0 + 1.0 / jkr) * g * std::cos(th);
    const cplx et = j * kEta * k * p / (4 * kPi * r) * (1.0 + 1.0 / jkr - 1.0 / (k * k * r * r)) *
                    g * std::sin(th);
    const cplx hp = j * k * p / (4 * kPi * r) * (1.0 + 1.0 / jkr) * g * std::sin(th);
    // In the x-z plane: r = (sin, 0, cos), theta = (cos, 0, -sin), phi = y.
    const auto& le = nl[2 * n];
    const auto& lh = nl[2 * n + 1];
    const cplx ex = er * std::sin(th) + et * std::cos(th);
    const cplx ez = er * std::cos(th) - et * std::sin(th);
    if (std::abs(ex) > 0.1 * std::abs(ez)) check(le, 0, ex, "Ex", r);
    check(le, 2, ez, "Ez", r);
    EXPECT_LT(le.mag[1], 1e-6 * le.mag[2]);
    check(lh, 1, hp, "Hy", r);
    EXPECT_LT(lh.mag[0] + lh.mag[2], 1e-6 * lh.mag[1]);
  }
}

// Image theory for the near fields: above a perfect ground the fields of a
// wire are those of the wire and its mirror image in free space, the image
// carrying the current -I along the mirrored segment direction (vertical
// components equal, horizontal ones reversed).  The image is built by
// reflection in z = 0 and driven with -V on the mirrored feed.  Both runs
// solve the same equations, so the fields agree to the printed digits
// (E11.4: 1e-4 relative, phases 0.02 degree).
TEST(PhysicsAudit, NearFieldsOverPerfectGroundAreImageFields) {
  const std::string wire = "GW 1 12 0 0 0.1 0.2 0.1 0.4 0.001\n";
  const std::string fields = "NE 0 1 1 3 0.3 0.2 0.05 0 0 0.3\nNH 0 1 1 3 0.3 0.2 0.05 0 0 0.3\n";
  const DeckRun ground = run_deck(deck(wire + "GE 0\n", "GN 1\nEX 0 1 5 0 1 0\n" + fields));
  const DeckRun image = run_deck(
      deck(wire + "GX 1 001\nGE 0\n", "EX 0 1 5 0 1 0\nEX 0 2 5 0 -1 0\n" + fields));
  ASSERT_EQ(ground.status, 0) << ground.report;
  ASSERT_EQ(image.status, 0) << image.report;
  const auto g = patrep::near_lines(ground.lines()), f = patrep::near_lines(image.lines());
  ASSERT_EQ(g.size(), 6u);
  ASSERT_EQ(f.size(), 6u);
  for (std::size_t n = 0; n < g.size(); ++n)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(g[n].mag[c], f[n].mag[c], 2e-4 * g[n].mag[c]) << "point " << n << " comp " << c;
      EXPECT_NEAR(phase_diff(g[n].ph[c], f[n].ph[c]), 0.0, 0.02) << "point " << n << " comp " << c;
    }
}

// Far field over a ground in the reflection-coefficient approximation: a
// short dipole at height h radiates its free-space field times the array
// factor 1 + G exp(-2 j k h cos(theta)) of itself and its image, G the
// Fresnel coefficient of the polarisation it radiates: for the horizontal
// dipole in the plane normal to it (E along phi) the TE coefficient
// (cos - S) / (cos + S), for the vertical dipole (E along theta) the TM
// coefficient (e cos - S) / (e cos + S), with S = sqrt(e - sin^2) and the
// complex relative permittivity e = EPR - j 59.96 SIG lambda.  Fields are
// compared per unit dipole moment (sum of I dl), which removes the
// ground's effect on the current's amplitude; the 0.05-wavelength
// dipole's current keeps its shape to well under 1 %, allowed 1 % and
// 1 degree.
TEST(PhysicsAudit, FarFieldOverLossyGroundHasTheFresnelArrayFactor) {
  struct Case {
    std::string name, wire;
    bool vertical;
  };
  const Case cases[] = {{"horizontal", "GW 1 11 0 -0.025 0.3 0 0.025 0.3 0.00001\n", false},
                        {"vertical", "GW 1 11 0 0 0.275 0 0 0.325 0.00001\n", true}};
  const double epr = 12, sig = 0.005, h = 0.3, k = 2 * kPi;
  const cplx eps(epr, -59.96 * sig * 1.0);
  const std::string rp = "EX 0 1 6 0 1 0\nRP 0 5 1 0 0 0 20 0\n";
  for (const Case& c : cases) {
    const DeckRun free = run_deck(deck(c.wire + "GE 0\n", rp));
    const DeckRun gnd = run_deck(deck(c.wire + "GE 0\n", "GN 0 0 0 0 12 0.005\n" + rp));
    ASSERT_EQ(free.status, 0) << free.report;
    ASSERT_EQ(gnd.status, 0) << gnd.report;
    auto moment = [](const DeckRun& r) {
      cplx p = 0;
      const auto tables = current_tables(r);  // kept alive over the loop
      for (const auto& [seg, i] : tables.at(0)) p += i;
      return p;
    };
    const cplx pf = moment(free), pg = moment(gnd);
    const auto ff = patrep::pattern_lines(free.lines()), fg = patrep::pattern_lines(gnd.lines());
    ASSERT_EQ(ff.size(), 5u);
    ASSERT_EQ(fg.size(), 5u);
    for (std::size_t n = 0; n < ff.size(); ++n) {
      const double th = ff[n].th * kPi / 180, ct = std::cos(th), st = std::sin(th);
      const cplx s = std::sqrt(eps - st * st);
      const cplx gamma = c.vertical ? (eps * ct - s) / (eps * ct + s) : (ct - s) / (ct + s);
      const cplx want = 1.0 + gamma * std::exp(cplx(0, -2 * k * h * ct));
      const cplx ef = c.vertical ? polar_deg(ff[n].em, ff[n].ep) : polar_deg(ff[n].fm, ff[n].fp);
      const cplx eg = c.vertical ? polar_deg(fg[n].em, fg[n].ep) : polar_deg(fg[n].fm, fg[n].fp);
      if (std::abs(ef) < 1e-30) continue;  // the vertical dipole's axial null
      const cplx got = (eg / pg) / (ef / pf);
      EXPECT_LT(rel(got, want), 0.01) << c.name << " theta " << ff[n].th << ": " << got << " vs "
                                      << want;
    }
  }
}

// Electromagnetic scaling: a structure s times larger at 1/s of the
// frequency has the same impedances and currents, the same pattern, and
// near fields 1/s as strong at the s times distant points (the fields of a
// given current fall as 1 / length).  Both runs see the same geometry in
// wavelengths; only the digits printed (1e-4) separate them.
TEST(PhysicsAudit, ScaledStructureAtScaledFrequencyIsTheSame) {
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
  const auto za = input_impedances(a), zb = input_impedances(b);
  ASSERT_EQ(za.size(), 1u);
  ASSERT_EQ(zb.size(), 1u);
  EXPECT_LT(rel(zb[0], za[0]), 2e-4) << za[0] << " " << zb[0];
  const auto ca = current_tables(a), cb = current_tables(b);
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
    EXPECT_NEAR(phase_diff(nb[0].ph[c], na[0].ph[c]), 0.0, 0.02) << c;
  }
}

// Charge continuity: the printed line charge density is
// q = -(dI/dl) / (j w) = j (dI/dl) / (2 pi f), dI/dl taken along the
// segment's direction.  On a 41-segment half-wave dipole a central
// difference of the printed currents gives dI/dl to (k dl)^2 / 6 ~ 0.1 %
// away from the feed's kink and the wire ends; 1 % allowed.
TEST(PhysicsAudit, ChargeDensityIsTheCurrentSlope) {
  const DeckRun run = run_deck(deck("GW 1 41 0 0 -0.25 0 0 0.25 0.0001\nGE 0\n",
                                    "EX 0 1 21 0 1 0\nPQ 0 0 0 0\nXQ\n"));
  ASSERT_EQ(run.status, 0) << run.report;
  const auto l = run.lines();
  const auto h = find_lines(l, "CHARGE DENSITIES");
  ASSERT_EQ(h.size(), 1u);
  std::map<int, cplx> q;
  int i = h[0];
  while (i < static_cast<int>(l.size()) && l[i].find("PHASE") == std::string::npos) ++i;
  for (++i; i < static_cast<int>(l.size()) && l[i].size() >= 93; ++i)
    q[std::atoi(l[i].substr(1, 5).c_str())] = {num(l[i], 49, 12), num(l[i], 61, 12)};
  ASSERT_EQ(q.size(), 41u);
  const auto t = current_tables(run);
  ASSERT_EQ(t.size(), 1u);
  const double dl = 0.5 / 41, w = 2 * kPi * 299.792458e6;
  int checked = 0;
  for (int s = 3; s <= 39; ++s) {
    if (std::abs(s - 21) <= 2) continue;
    const cplx slope = (t[0].at(s + 1) - t[0].at(s - 1)) / (2 * dl);
    const cplx want = cplx(0, 1) * slope / w;
    EXPECT_LT(rel(q.at(s), want), 0.01) << "segment " << s << ": " << q.at(s) << " vs " << want;
    ++checked;
  }
  EXPECT_EQ(checked, 32);
}
