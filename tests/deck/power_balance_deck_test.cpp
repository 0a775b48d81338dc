// Power balance of a scatterer on the real executable: the optical
// theorem ties the power taken from a plane wave (scattered plus absorbed)
// to the forward-scattered far field.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/report_tables.hpp"
#include "tests/test_support.hpp"

using namespace rtab;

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
TEST(PowerBalance, ScattererObeysTheOpticalTheorem) {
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
