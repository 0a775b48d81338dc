#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/lu.hpp"
#include "engine/matrix_elements.hpp"
#include "engine/matrix_fill.hpp"
#include "engine/storage_plan.hpp"
#include "engine/symmetric_solve.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/wire_fixture.hpp"

namespace {

// Filled matrix of the wires now in the records, no symmetry, entry
// (equation, unknown) in natural order.
std::vector<cplx> fill_of(int n, int ekmode) {
  LOADZ.NLOADC = 0;
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  FILLZ(n, CMAT.data(), 1.0, ekmode);
  std::vector<cplx> z(static_cast<size_t>(n) * n);
  for (int e = 1; e <= n; ++e)
    for (int u = 1; u <= n; ++u) z[(e - 1) + static_cast<size_t>(n) * (u - 1)] = CMAT(u + n * (e - 1));
  return z;
}

}  // namespace

// Reversing a segment changes nothing physical: its unknown and its
// equation change sign and every other entry stays.  Reversed segments
// meet their neighbours end 1 to end 1 and end 2 to end 2 (codes -k),
// where the extended kernel must still see a straight continuation, and
// a reversed last segment puts its free end at end 1.
TEST(ReviewMatrix, ReversedSegmentsGiveTheSameMatrixUpToSigns) {
  reset_records(500);
  const int n = 7;
  const auto straight = run({0.0, 0.0, -0.25}, {0.0, 0.0, 0.25}, n, 0.01);
  const std::vector<int> flipped = {3, 7};
  auto w = straight;
  for (int k : flipped) std::swap(w[k - 1].a, w[k - 1].b);
  for (int ek : {0, 1}) {
    SCOPED_TRACE("extended kernel " + std::to_string(ek));
    load_wires(straight, n, 0);
    const auto z0 = fill_of(n, ek);
    load_wires(w, n, 0);
    ASSERT_EQ(SEGGEO.JCON2(2), -3);
    ASSERT_EQ(SEGGEO.JCON1(3), -4);
    ASSERT_EQ(SEGGEO.JCON1(7), 0);
    EXPECT_EQ(extended_end_code(3, 1), 0);
    EXPECT_EQ(extended_end_code(3, 2), 0);
    EXPECT_EQ(extended_end_code(2, 2), 0);
    EXPECT_EQ(extended_end_code(4, 1), 0);
    const auto z1 = fill_of(n, ek);
    auto sign = [&](int i) {
      for (int k : flipped)
        if (k == i) return -1.0;
      return 1.0;
    };
    double big = 0;
    for (auto v : z0) big = std::max(big, std::abs(v));
    for (int e = 1; e <= n; ++e)
      for (int u = 1; u <= n; ++u) {
        const size_t i = (e - 1) + static_cast<size_t>(n) * (u - 1);
        EXPECT_LT(std::abs(z1[i] - sign(e) * sign(u) * z0[i]), 1e-11 * big)
            << "equation " << e << " unknown " << u;
      }
  }
}

// Only the first section carries equations: a load on a segment of the
// second section is left to the loading step and does not enter the fill,
// not even where its number falls among the first section's patch rows.
TEST(ReviewMatrix, LoadsOfLaterSectionsStayOutOfTheFill) {
  reset_records(500);
  // Two segments and one patch per section, mirrored in the plane x = 0:
  // NEQSEC = 4, so segment 3 (first of section 2) would land on row 3.
  const auto half = run({0.1, 0.05, 0.0}, {0.1, 0.05, 0.3}, 2, 0.002);
  std::vector<Wire> w = half;
  for (Wire c : half) {
    c.a.x = -c.a.x, c.b.x = -c.b.x;
    w.push_back(c);
  }
  const double r = std::sqrt(0.5);
  const std::vector<Patch> pats = {{{0.3, 0.2, 0.15}, {0, 1, 0}, {0, r, r}, 0.01, 1.0},
                                   {{-0.3, 0.2, 0.15}, {0, 1, 0}, {0, r, r}, 0.01, -1.0}};
  auto fill = [&](bool load) {
    load_wires(w, 2, 1);
    load_patches(pats, 1);
    for (int i = 1; i <= 4; ++i) LOADZ.LOADIMP(i) = i > 2 && load ? cplx(300.0, -40.0) : cplx(0.0);
    LOADZ.NLOADC = load ? 1 : 0;
    MATSTO.IMAT = 0;
    MATPLAN(4, 8, IRESRV, 0, 1);
    EXPECT_EQ(MATSTO.MCASE, 2);
    FILLZ(8, CMAT.data(), 1.0, 0);
    return std::vector<cplx>(CMAT.data(), CMAT.data() + 8 * 4);
  };
  const auto bare = fill(false);
  const auto loaded = fill(true);
  EXPECT_EQ(loaded, bare);
  // and a load on the first section does reach its own equation
  load_wires(w, 2, 1);
  load_patches(pats, 1);
  LOADZ.LOADIMP(1) = cplx(300.0, -40.0);
  LOADZ.NLOADC = 1;
  FILLZ(8, CMAT.data(), 1.0, 0);
  double moved = 0;
  for (int i = 0; i < 32; ++i) moved = std::max(moved, std::abs(CMAT.data()[i] - bare[i]));
  EXPECT_GT(moved, 1.0);
}

namespace {

// The left-looking elimination written out step by step with a work
// column, as the factorisation is defined: earlier interchanges and
// multipliers applied to the column in order, pivot by the largest squared
// magnitude (ties to the later row), multipliers by one scaled reciprocal.
void reference_lu(int n, std::vector<cplx>& a, std::vector<int>& ipvt) {
  auto A = [&](int i, int j) -> cplx& { return a[(i - 1) + static_cast<size_t>(n) * (j - 1)]; };
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) std::swap(A(i, j), A(j, i));
  std::vector<cplx> d(n + 1);
  for (int r = 1; r <= n; ++r) {
    for (int k = 1; k <= n; ++k) d[k] = A(k, r);
    for (int i = 1; i < r; ++i) {
      const int p = ipvt[i - 1];
      const cplx t = d[p];
      A(i, r) = t;
      d[p] = d[i];
      for (int k = i + 1; k <= n; ++k) {
        const cplx l = A(k, i);
        d[k] = cplx(d[k].real() - (l.real() * t.real() - l.imag() * t.imag()),
                    d[k].imag() - (l.real() * t.imag() + l.imag() * t.real()));
      }
    }
    auto m2 = [](cplx z) { return z.real() * z.real() + z.imag() * z.imag(); };
    double best = m2(d[r]);
    ipvt[r - 1] = r;
    for (int k = r + 1; k <= n; ++k)
      if (m2(d[k]) >= best) best = m2(d[k]), ipvt[r - 1] = k;
    const int p = ipvt[r - 1];
    A(r, r) = d[p];
    d[p] = d[r];
    if (r < n) {
      const cplx q = scaled_div(cplx(1.0, 0.0), A(r, r));
      for (int k = r + 1; k <= n; ++k) A(k, r) = d[k] * q;
    }
  }
}

}  // namespace

// Orders beyond one column panel of the in-core factorisation give exactly
// the factors and pivots of the step-by-step elimination, so that results
// do not depend on how the work is grouped.
TEST(ReviewMatrix, FactorsEqualTheStepByStepElimination) {
  reset_records(500);
  for (int n : {33, 70}) {
    std::mt19937 g(5u + n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> a(static_cast<size_t>(n) * n);
    for (auto& z : a) z = cplx(u(g), u(g));
    auto ref = a;
    std::vector<int> piv(n), rpiv(n);
    LUDEC(n, a.data(), piv.data(), n);
    reference_lu(n, ref, rpiv);
    EXPECT_EQ(piv, rpiv) << "order " << n;
    int moved = 0;
    for (int i = 0; i < n; ++i) moved += piv[i] != i + 1;
    EXPECT_GT(moved, n / 2);
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], ref[i]) << "order " << n << " element " << i;
  }
}

namespace {

P3 turn(P3 p, double c, double s) { return {c * p.x - s * p.y, s * p.x + c * p.y, p.z}; }

// Full and section-by-section solution of NSECT copies of one section
// turned about the z axis (wires and patches), with the same loads and
// right-hand side; the largest difference relative to the largest value.
double rotated_mismatch(const std::vector<Wire>& ws, const std::vector<Patch>& ps, int nsect,
                        int ekmode) {
  std::vector<Wire> w;
  std::vector<Patch> p;
  for (int k = 0; k < nsect; ++k) {
    const double a = 2 * M_PI * k / nsect, c = std::cos(a), s = std::sin(a);
    for (Wire x : ws) w.push_back({turn(x.a, c, s), turn(x.b, c, s), x.rad});
    for (Patch q : ps) p.push_back({turn(q.c, c, s), turn(q.t1, c, s), turn(q.t2, c, s), q.area, q.sign});
  }
  const int nw = static_cast<int>(w.size()), np = static_cast<int>(p.size());
  const int nsc = static_cast<int>(ws.size()), npc = static_cast<int>(ps.size());
  const int neq = nw + 2 * np;
  std::vector<cplx> b(neq);
  for (int i = 0; i < neq; ++i) b[i] = cplx(std::sin(0.9 * i + 0.3), std::cos(1.7 * i));
  auto solve = [&](int nsegc, int npatc, int isymf) {
    const int igtyp = GNDPAR.IGTYP, ignd = GNDPAR.IGND;
    load_wires(w, nsegc, isymf);
    load_patches(p, npatc);
    GNDPAR.IGND = ignd, GNDPAR.IGTYP = igtyp;
    // an end on the ground plane names its own segment
    for (int i = 1; i <= nw; ++i)
      if (ignd == 2 && std::abs(w[i - 1].a.z) < 1e-12) SEGGEO.JCON1(i) = i;
    LOADZ.NLOADC = 1;
    for (int i = 1; i <= nw; ++i) LOADZ.LOADIMP(i) = cplx(40.0 + 7.0 * ((i - 1) % nsc), 15.0);
    const int nr = nsegc + 2 * npatc;
    MATSTO.IMAT = 0;
    MATPLAN(nr, neq, IRESRV, 0, isymf);
    FILLZ(neq, CMAT.data(), 1.0, ekmode);
    SYMFAC(nr, neq, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13, 14);
    auto x = b;
    SYMSLV(CMAT.data(), PIVIDX.data(), x.data(), neq, 1, nsegc, nw, npatc, np, 13, 14);
    return x;
  };
  const auto full = solve(nw, np, 0);
  const auto sym = solve(nsc, npc, -1);
  EXPECT_EQ(MATSTO.MCASE, 2);
  double d = 0, m = 0;
  for (int i = 0; i < neq; ++i) d = std::max(d, std::abs(sym[i] - full[i])), m = std::max(m, std::abs(full[i]));
  EXPECT_GT(m, 0.0);
  return d / m;
}

}  // namespace

// Rotational sections with patches: each section's patch unknowns follow
// its segments, the patch sources of every section enter the first
// section's equations, and the complex modes of the rotation carry them.
// Once in free space, once over a perfect ground with the extended kernel
// on a wire that stands on the ground.
TEST(ReviewMatrix, RotatedSectionsWithPatchesGiveTheFullSolution) {
  reset_records(500);
  const double r = std::sqrt(0.5);
  const std::vector<Patch> pat = {{{0.35, 0.1, 0.2}, {0, 1, 0}, {-r, 0, r}, 0.01, 1.0}};
  {
    SCOPED_TRACE("free space, 3 sections");
    GNDPAR.IGND = 1, GNDPAR.IGTYP = 0;
    auto w = run({0.15, 0.05, 0.05}, {0.2, 0.12, 0.3}, 3, 0.002);
    EXPECT_LT(rotated_mismatch(w, pat, 3, 0), 1e-9);
  }
  {
    SCOPED_TRACE("perfect ground, 4 sections");
    GNDPAR.IGND = 2, GNDPAR.IGTYP = 1;
    auto w = run({0.2, 0.0, 0.0}, {0.2, 0.0, 0.2}, 2, 0.003);   // stands on the ground
    auto v = run({0.2, 0.0, 0.2}, {0.3, 0.15, 0.28}, 2, 0.003);
    w.insert(w.end(), v.begin(), v.end());
    EXPECT_LT(rotated_mismatch(w, pat, 4, 1), 1e-9);
    GNDPAR.IGND = 1, GNDPAR.IGTYP = 0;
  }
}
