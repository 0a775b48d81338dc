#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/matrix/in_core_lu.hpp"
#include "engine/green_file/added_unknowns_solve.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"

namespace {

// A structure of NSECT identical sections has an interaction matrix (in
// per-section order) whose section blocks depend only on the relative
// position of the two sections: (t - s) mod NSECT for rotations, and
// (s - 1) xor (t - 1) for mirror images.  The test builds such a matrix from
// random blocks, solves it in full, and solves it from the first section's
// equations through the mode combination, SYMFAC and SYMSLV.
struct Sections {
  int nsect, nsegc, npatc, n, neq;
  bool plane;
  std::vector<std::vector<cplx>> blk;  // blk[d]: n x n, (a, b) at a + n*b (0-based)

  Sections(int nsect_, int nsegc_, int npatc_, bool plane_, unsigned seed)
      : nsect(nsect_), nsegc(nsegc_), npatc(npatc_), n(nsegc_ + 2 * npatc_),
        neq(nsect_ * (nsegc_ + 2 * npatc_)), plane(plane_) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    blk.resize(nsect);
    for (int d = 0; d < nsect; ++d) {
      blk[d].resize(static_cast<size_t>(n) * n);
      for (auto& z : blk[d]) z = cplx(u(g), u(g));
    }
    for (int a = 0; a < n; ++a) blk[0][a + n * a] += cplx(3.0 * n, 1.0);  // well conditioned
  }
  // Entry of equation e and unknown u in per-section order (1-based).
  cplx z(int e, int u) const {
    const int s = (e - 1) / n, t = (u - 1) / n;
    const int d = plane ? (s ^ t) : ((t - s) % nsect + nsect) % nsect;
    return blk[d][(e - 1) % n + n * ((u - 1) % n)];
  }
  // Natural position (segments of all sections, then all patch values) of
  // per-section position q.
  int natural(int q) const {
    const int s = (q - 1) / n, i = (q - 1) % n;
    return i < nsegc ? s * nsegc + i + 1 : nsect * nsegc + s * 2 * npatc + (i - nsegc) + 1;
  }
};

std::vector<cplx> full_solution(const Sections& S, const std::vector<cplx>& b) {
  // Full matrix in natural order, transposed layout.
  const int N = S.neq;
  std::vector<cplx> a(static_cast<size_t>(N) * N);
  for (int e = 1; e <= N; ++e)
    for (int u = 1; u <= N; ++u)
      a[(S.natural(u) - 1) + static_cast<size_t>(N) * (S.natural(e) - 1)] = S.z(e, u);
  std::vector<int> piv(N);
  std::vector<cplx> x = b;
  LUDEC(N, a.data(), piv.data(), N);
  LUSOLV(N, a.data(), piv.data(), x.data(), N);
  return x;
}

void run_case(int nsect, int nsegc, int npatc, bool plane, int nrhs) {
  SCOPED_TRACE(std::to_string(nsect) + (plane ? " plane" : " rotational") + " sections, " +
               std::to_string(nsegc) + " segments, " + std::to_string(npatc) + " patches");
  reset_records(500);
  Sections S(nsect, nsegc, npatc, plane, 17u * nsect + nsegc + 5u * npatc);
  const int n = S.n, N = S.neq;
  MATPLAN(n, N, IRESRV, 0, plane ? 1 : -1);
  ASSERT_EQ(MATSTO.MCASE, nsect == 1 ? 1 : 2);

  // The first section's equations, one array column each, modes combined.
  for (int c = 1; c <= n; ++c) {
    cplx* col = CMAT.at(1 + static_cast<long>(N) * (c - 1));
    for (int u = 1; u <= N; ++u) col[u - 1] = S.z(c, u);
    if (nsect > 1) combine_modes(col, n, nsect);
  }
  SYMFAC(n, N, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13, 14);

  std::mt19937 g(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> b(static_cast<size_t>(N) * nrhs);
  for (auto& v : b) v = cplx(u(g), u(g));
  std::vector<cplx> x = b;
  SYMSLV(CMAT.data(), PIVIDX.data(), x.data(), N, nrhs, nsegc, nsect * nsegc, npatc,
         nsect * npatc, 13, 14);
  for (int r = 0; r < nrhs; ++r) {
    std::vector<cplx> br(b.begin() + static_cast<long>(r) * N, b.begin() + static_cast<long>(r + 1) * N);
    const auto xf = full_solution(S, br);
    double diff = 0, mag = 0;
    for (int i = 0; i < N; ++i) {
      diff = std::max(diff, std::abs(x[static_cast<size_t>(r) * N + i] - xf[i]));
      mag = std::max(mag, std::abs(xf[i]));
    }
    // The rotational modes use the angle step 6.2831853072/NSECT, which is
    // 2.1e-11 above 2*pi/NSECT: the largest angle, (NSECT-1)^2 steps, is off
    // by that much times (NSECT-1)^2/NSECT, and the solution with it.
    const double dth = plane ? 0.0 : 2.1e-11 * (nsect - 1) * (nsect - 1) / nsect;
    EXPECT_LT(diff / mag, 1e-12 + 4 * dth) << "right-hand side " << r + 1;
  }
}

}  // namespace

TEST(SymmetricSolve, PlaneSectionsMatchTheFullSolution) {
  for (int ns : {2, 4, 8}) run_case(ns, 3, 0, true, 2);
  run_case(2, 2, 1, true, 1);  // segments and patches: per-section reordering
  run_case(4, 1, 2, true, 1);
  run_case(2, 0, 2, true, 1);  // patches alone
}

TEST(SymmetricSolve, RotationalSectionsMatchTheFullSolution) {
  for (int ns : {3, 6, 16}) run_case(ns, 2, 0, false, 1);
  run_case(3, 2, 1, false, 2);
  run_case(6, 1, 1, false, 1);
}

TEST(SymmetricSolve, NoSymmetryIsOneFactorisation) { run_case(1, 5, 2, true, 1); }

// Two mirror sections: the forward transform gives the half sum and half
// difference per position, and the inverse sum and difference.
TEST(SymmetricSolve, TwoSectionTransformOnIdentity) {
  reset_records(500);
  const int n = 2, N = 4;
  MATPLAN(n, N, IRESRV, 0, 1);
  // Identity matrix of the first section: each mode's block is the identity
  // too (the second section's block is zero), so SYMSLV returns b.
  for (int c = 1; c <= n; ++c) {
    cplx* col = CMAT.at(1 + static_cast<long>(N) * (c - 1));
    for (int u = 1; u <= N; ++u) col[u - 1] = u == c ? 1.0 : 0.0;
    combine_modes(col, n, 2);
    // combined column: v1 + v2 at c, v1 - v2 at n + c
    EXPECT_EQ(col[c - 1], cplx(1, 0));
    EXPECT_EQ(col[n + c - 1], cplx(1, 0));
  }
  SYMFAC(n, N, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13, 14);
  std::vector<cplx> b = {cplx(1, 2), cplx(3, 4), cplx(5, 6), cplx(7, 8)};
  auto x = b;
  NGFSLV(CMAT.data(), CMAT.data(), CMAT.data(), CMAT.data(), x.data(), PIVIDX.data(), n, 0, N, 0,
         0, 0, N, 0);
  for (int i = 0; i < N; ++i) EXPECT_LT(std::abs(x[i] - b[i]), 1e-15);
}
