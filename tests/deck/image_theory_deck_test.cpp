// Image theory on the real executable: a monopole on a perfect ground is
// half a dipole, near fields over a perfect ground are those of the wire
// and its mirror image, and far fields over a lossy ground carry the
// Fresnel array factor of the source and its image.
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

// A quarter-wave monopole on a perfect ground is half of a half-wave
// dipole radiating into half the space: its gain at the horizon is the
// dipole's 2.15 dBi plus 3.01 dB, 5.16 dBi (0.05 dB for the thin wire's
// current, which is close to sinusoidal); it has no field straight up.
TEST(ImageTheory, QuarterWaveMonopoleGain) {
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

// Image theory for the near fields: above a perfect ground the fields of a
// wire are those of the wire and its mirror image in free space, the image
// carrying the current -I along the mirrored segment direction (vertical
// components equal, horizontal ones reversed).  The image is built by
// reflection in z = 0 and driven with -V on the mirrored feed.  Both runs
// solve the same equations, so the fields agree to the printed digits
// (E11.4: 1e-4 relative, phases 0.02 degree).
TEST(ImageTheory, NearFieldsOverPerfectGroundAreImageFields) {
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
TEST(ImageTheory, FarFieldOverLossyGroundHasTheFresnelArrayFactor) {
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
