// Sommerfeld ground tables and their interpolation: table entries against
// an independent real-axis quadrature of the ground integrals, the closed
// forms of the R = 0 row against the limit of the integrated rows, the
// edge cases of the permittivity, and the interpolation against the table
// and against direct evaluations between the grid points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ground/sommerfeld_tables.hpp"
#include "engine/ground/segment_ground_correction.hpp"
#include "engine/ground/grid_point_integrals.hpp"
#include "shared/fmt.hpp"
#include "shared/ground_table_records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/sommerfeld_reference.hpp"

namespace {

using C = std::complex<double>;
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180;

// A lossy ground, eps = 10 - 5j, given as a negative SIG so that it does
// not depend on the frequency.  Its Re KG is large enough that the points
// of R near 1 take the contour between the branch cuts.
const C kEps(10, -5);
void make_tables(C eps = kEps) { GRTAB(10.0, eps.real(), eps.imag()); }

// Table scaling: -j 4.77147 R exp(+j K0 R).
C con(double r) { return C(0, -4.77147) * r * std::exp(C(0, 2 * PI * r)); }

double grid_r(int g, int i) { return GRIDTAB.GRIDX0[g - 1] + (i - 1) * GRIDTAB.GRIDDX[g - 1]; }
double grid_t(int g, int j) { return GRIDTAB.GRIDY0[g - 1] + (j - 1) * GRIDTAB.GRIDDY[g - 1]; }

double qmax(const C q[4]) {
  double m = 0;
  for (int i = 0; i < 4; ++i) m = std::max(m, std::abs(q[i]));
  return m;
}

// Direct evaluation at (R, THETA), scaled as the tables are.
void direct(double r, double th, C out[4]) {
  SOMPAR.SPHDIS = std::max(r * std::cos(th), 1e-8);
  SOMPAR.SPHSUM = r * std::sin(th);
  GPTVAL(out[0], out[1], out[2], out[3]);
  for (int q = 0; q < 4; ++q) out[q] *= con(r);
}

}  // namespace

// Points of every grid, in the Bessel form (near the vertical), the Hankel
// form round the branch points and the Hankel form between the branch cuts
// (R near 1, low angles), against the real-axis quadrature, to the 1e-4
// tolerance of the Romberg and Shanks steps (worst seen 4e-5 of the field).
TEST(GroundTables, EntriesMatchIndependentQuadrature) {
  make_tables();
  struct Pt {
    int g, i, j;
  };
  const Pt pts[] = {
      {1, 6, 4}, {1, 3, 7}, {1, 9, 8}, {1, 11, 10},  // R 0.1/30, 0.04/60, 0.16/70, 0.2/90
      {2, 7, 3}, {2, 17, 3}, {2, 17, 5}, {2, 4, 5},  // 0.5/10, 1.0/10, 1.0/20, 0.35/20
      {3, 5, 3}, {3, 9, 8}, {3, 3, 6}, {3, 9, 1},    // 0.6/40, 1.0/90, 0.4/70, 1.0/20
  };
  for (const Pt& p : pts) {
    const double r = grid_r(p.g, p.i), th = grid_t(p.g, p.j);
    SCOPED_TRACE(testing::Message() << "grid " << p.g << " R=" << r << " THETA=" << th / DEG);
    const double rho = std::max(r * std::cos(th), 1e-8), z = r * std::sin(th);
    const somref::Quantities q = somref::Integrals(kEps, rho, z).evaluate();
    const C ref[4] = {q.erv * con(r), q.ezv * con(r), q.erh * con(r), q.eph * con(r)};
    const double size = qmax(ref);
    for (int k = 1; k <= 4; ++k)
      EXPECT_LT(std::abs(GRIDTAB.at(p.g, p.i, p.j, k) - ref[k - 1]) / size, 2e-4) << "quantity " << k;
  }
}

// The R = 0 row comes from closed forms: it is the limit of the integrated
// rows.  The entries at R = 0.02 differ from it by 7 to 27 %; extrapolated
// to R = 0 by a cubic through R = 0.02 .. 0.08 they come within 4 % (the
// near field has R log R terms that polynomials follow slowly).  At THETA
// = 90 degrees ERV = 0 and EPH = -ERH exactly.
TEST(GroundTables, ZeroDistanceRowIsTheLimitOfTheIntegratedRows) {
  make_tables();
  for (int j = 1; j <= 10; ++j) {
    SCOPED_TRACE(j);
    for (int q = 1; q <= 4; ++q) {
      const C p1 = GRIDTAB.at(1, 2, j, q), p2 = GRIDTAB.at(1, 3, j, q), p3 = GRIDTAB.at(1, 4, j, q),
              p4 = GRIDTAB.at(1, 5, j, q);
      const C lim = 4.0 * p1 - 6.0 * p2 + 4.0 * p3 - p4;
      const C row0 = GRIDTAB.at(1, 1, j, q);
      const double size = std::max(std::abs(row0), std::abs(GRIDTAB.at(1, 2, j, 2)));
      EXPECT_LT(std::abs(row0 - lim) / size, 5e-2) << "quantity " << q;
      if (std::abs(row0) > 0) {
        EXPECT_LT(std::abs(row0 - lim), std::abs(row0 - p1));
      }
    }
  }
  EXPECT_EQ(GRIDTAB.at(1, 1, 10, 1), C(0, 0));
  EXPECT_EQ(GRIDTAB.at(1, 1, 10, 4), -GRIDTAB.at(1, 1, 10, 3));
}

// A ground identical to free space (eps = 1) reflects nothing: every
// entry of the three tables is zero.
TEST(GroundTables, FreeSpaceGroundGivesZeroTables) {
  GRTAB(30.0, 1.0, 0.0);
  EXPECT_EQ(GRIDTAB.GRIDEPS, C(1, 0));
  for (int g = 1; g <= 3; ++g)
    for (int i = 1; i <= GRIDTAB.GRIDNX[g - 1]; ++i)
      for (int j = 1; j <= GRIDTAB.GRIDNY[g - 1]; ++j)
        for (int q = 1; q <= 4; ++q) ASSERT_EQ(GRIDTAB.at(g, i, j, q), C(0, 0)) << g << i << j << q;
}

// The permittivity of the tables: from the conductivity and frequency, or
// a negative SIG taken as its imaginary part whatever the frequency.
TEST(GroundTables, PermittivityOfTheTables) {
  GRTAB(10.0, 4.0, 0.0);
  EXPECT_EQ(GRIDTAB.GRIDEPS, C(4, 0));
  // 0.01 S/m at 10 MHz: -sigma lambda 59.96 with the single-precision
  // constants of the wavelength and of 1/(2 pi c eps0).
  GRTAB(10.0, 4.0, 0.01);
  EXPECT_EQ(GRIDTAB.GRIDEPS, C(4.0, -0.01 * (double(299.8f) / 10.0) * double(59.96f)));
  make_tables();
  EXPECT_EQ(GRIDTAB.GRIDEPS, kEps);
  const C a = GRIDTAB.at(2, 5, 3, 2), b = GRIDTAB.at(3, 4, 4, 3);
  GRTAB(123.0, kEps.real(), kEps.imag());
  EXPECT_EQ(GRIDTAB.at(2, 5, 3, 2), a);
  EXPECT_EQ(GRIDTAB.at(3, 4, 4, 3), b);
}

// At the grid points the interpolation gives the table values, in the
// grid the choice rule assigns to each point (to the rounding of the
// cubics' 1/6, held as 0.1666666667).
TEST(GroundInterpolation, ReproducesTableValuesAtGridPoints) {
  make_tables();
  for (int g = 1; g <= 3; ++g) {
    for (int i = 1; i <= GRIDTAB.GRIDNX[g - 1]; ++i) {
      for (int j = 1; j <= GRIDTAB.GRIDNY[g - 1]; ++j) {
        const double r = grid_r(g, i), th = grid_t(g, j);
        const int owner = r <= GRIDTAB.GRIDX0[1] ? 1 : (th > GRIDTAB.GRIDY0[2] ? 3 : 2);
        if (owner != g) continue;
        C v[4], t[4];
        GRIDINT(r, th, v[0], v[1], v[2], v[3]);
        for (int q = 1; q <= 4; ++q) t[q - 1] = GRIDTAB.at(g, i, j, q);
        for (int q = 1; q <= 4; ++q) {
          EXPECT_LE(std::abs(v[q - 1] - t[q - 1]), 1e-9 * qmax(t))
              << "grid " << g << " (" << i << "," << j << ") q " << q;
        }
      }
    }
  }
}

// Between the grid points the interpolation follows direct evaluations of
// the integrals, and across the borders of the grids (R = 0.2 and THETA =
// 20 degrees) it stays continuous, both within the interpolation error
// (a few 1e-3 of the field for cubics over steps of 0.02 to 0.1
// wavelength and 5 to 10 degrees, largest at the edges of a grid).
TEST(GroundInterpolation, FollowsDirectValuesAndIsContinuousAcrossGrids) {
  make_tables();
  const double pts[][2] = {{0.013, 5}, {0.071, 44}, {0.155, 83}, {0.27, 3}, {0.66, 13},
                           {0.93, 17}, {0.33, 27}, {0.57, 52}, {0.97, 88}, {0.45, 21}};
  for (const auto& p : pts) {
    const double r = p[0], th = p[1] * DEG;
    C v[4], d[4];
    GRIDINT(r, th, v[0], v[1], v[2], v[3]);
    direct(r, th, d);
    const double size = qmax(d);
    for (int q = 0; q < 4; ++q)
      EXPECT_LT(std::abs(v[q] - d[q]) / size, 5e-3) << "R=" << r << " THETA=" << p[1] << " q " << q + 1;
  }
  const double e = 1e-9;
  const double r2 = GRIDTAB.GRIDX0[1], t3 = GRIDTAB.GRIDY0[2];
  const double border[][4] = {{r2, 10 * DEG, r2 + e, 10 * DEG}, {r2, 55 * DEG, r2 + e, 55 * DEG},
                              {0.63, t3, 0.63, t3 + e}, {0.91, t3, 0.91, t3 + e}};
  for (const auto& b : border) {
    C v[4], w[4];
    GRIDINT(b[0], b[1], v[0], v[1], v[2], v[3]);
    GRIDINT(b[2], b[3], w[0], w[1], w[2], w[3]);
    for (int q = 0; q < 4; ++q)
      EXPECT_LT(std::abs(v[q] - w[q]) / qmax(v), 3e-3) << b[0] << " " << b[1] << " q " << q + 1;
  }
}

// A block fitted once serves the points of its three by three cells with
// the values a fresh fit gives; new tables empty the cache, so the first
// value after them comes from the new tables.
TEST(GroundInterpolation, CachedBlockAndNewTables) {
  make_tables();
  const double pts[][2] = {{0.61, 0.50}, {0.64, 0.55}, {0.69, 0.66}, {0.52, 0.41}, {0.73, 0.95}};
  for (const auto& p : pts) {
    C a[4], b[4];
    GRIDINT(p[0], p[1], a[0], a[1], a[2], a[3]);
    empty_gridint_cache();
    GRIDINT(p[0], p[1], b[0], b[1], b[2], b[3]);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(a[q], b[q]);
    // Leave the block of the first point in the cache for the next one.
    GRIDINT(pts[0][0], pts[0][1], a[0], a[1], a[2], a[3]);
  }
  C before[4], after[4];
  GRIDINT(0.62, 0.52, before[0], before[1], before[2], before[3]);
  GRTAB(10.0, 1.0, 0.0);
  GRIDINT(0.62, 0.52, after[0], after[1], after[2], after[3]);
  for (int q = 0; q < 4; ++q) {
    EXPECT_NE(before[q], C(0, 0));
    EXPECT_EQ(after[q], C(0, 0));
  }
}

// A contour piece laid through the branch point K0 along the real axis
// has an integrand that grows as 1/sqrt(lambda - K0): ROM1 refines towards
// it down to its step limit, prints its warning once (the lambda of the
// step, the step and the piece, then the five samples of each integrand)
// and goes on.
TEST(GroundIntegrals, StepLimitWarningOncePerPiece) {
  make_tables();
  const std::string path = std::string(KAV2D_BIN_DIR) + "/console_rom1.txt";
  ASSERT_TRUE(CONSOLE.open_write(path));
  SOMPAR.SPFORM = 0;
  SOMPAR.SPHDIS = 0.1;
  SOMPAR.SPHSUM = 0.5;
  SOMPTH.CTRBEG = SOMPAR.SPKFRE - 0.7;
  SOMPTH.CTREND = SOMPAR.SPKFRE + 0.3;
  C sums[6];
  ROM1(6, sums, 2);
  CONSOLE.close();
  const std::string out = read_file(path);
  std::remove(path.c_str());
  size_t n = 0;
  for (size_t k = out.find("ROM1 --"); k != std::string::npos; k = out.find("ROM1 --", k + 1)) ++n;
  EXPECT_EQ(n, 1u) << out;
  EXPECT_EQ(out.rfind(" ROM1 -- STEP SIZE LIMITED AT LAMBDA = 6.28", 0), 0u) << out;
  // The heading, the position record, and six records of ten numbers.
  std::vector<std::string> lines;
  for (size_t a = 0, b; (b = out.find('\n', a)) != std::string::npos; a = b + 1)
    lines.push_back(out.substr(a, b - a));
  ASSERT_EQ(lines.size(), 8u) << out;
  EXPECT_EQ(lines[1].size(), 1u + 6 * 12) << lines[1];
  for (int i = 2; i < 8; ++i) EXPECT_EQ(lines[i].size(), 1u + 10 * 12) << lines[i];
  for (const C& s : sums) EXPECT_TRUE(std::isfinite(s.real()) && std::isfinite(s.imag()));
}
