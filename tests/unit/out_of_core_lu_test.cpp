// Out-of-core LU over column blocks on the scratch units: what each unit
// holds after the factorisation, the pivot warnings, and solutions of
// random complex systems checked by their residual.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/out_of_core_lu.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "shared/fmt.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/report_capture.hpp"

namespace {

using Mat = std::vector<cplx>;  // column-major, leading dimension n

// The transposed matrix M of a system A x = b as the fill leaves it: array
// column e is equation e, element u the coefficient of unknown u.
Mat random_matrix(int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Mat m(static_cast<size_t>(n) * n);
  for (auto& z : m) z = cplx(d(g), d(g));
  return m;
}

// Block partition of n columns in blocks of ncol, as the planner sets it.
void plan(int n, int ncol) {
  MATSTO = MATSTO_t{};
  MATSTO.MCASE = 3;
  MATSTO.NSCOL = ncol;
  block_rule(n, ncol, MATSTO.NSBLK, MATSTO.NSLAST);
}

// Write M to `unit` as full-length column blocks, the last block padded.
void put_blocks(const Mat& m, int n, int unit) {
  const long w = static_cast<long>(MATSTO.NSCOL) * n;
  for (int b = 1; b <= MATSTO.NSBLK; ++b) {
    Mat blk(w, cplx(0.0, 0.0));
    const int nc = b == MATSTO.NSBLK ? MATSTO.NSLAST : MATSTO.NSCOL;
    std::copy(m.begin() + static_cast<long>(b - 1) * w,
              m.begin() + static_cast<long>(b - 1) * w + static_cast<long>(nc) * n, blk.begin());
    BLKPUT(blk.data(), unit, 1, 2 * w);
  }
  scratch_rewind(unit);
}

// All records of a unit, from its start.
std::vector<Mat> records(int unit) {
  scratch_rewind(unit);
  std::vector<Mat> out;
  std::vector<unsigned char> raw;
  while (scratch_unit(unit).read(raw)) {
    Mat r(raw.size() / sizeof(cplx));
    std::memcpy(r.data(), raw.data(), raw.size());
    out.push_back(r);
  }
  scratch_rewind(unit);
  return out;
}

// The in-core factors of M itself (rows = unknowns), by LUDEC, which
// transposes what it is given: so it is given A = M^T.
Mat incore_factors_of_m(const Mat& m, int n, std::vector<int>& piv) {
  Mat a(m.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i + static_cast<long>(n) * j] = m[j + static_cast<long>(n) * i];
  piv.assign(n, 0);
  LUDEC(n, a.data(), piv.data(), n);
  return a;
}

// Column g of a block partition of an n-row matrix.
cplx at_block(const std::vector<Mat>& blocks, int n, int row, int g) {
  const int b = (g - 1) / MATSTO.NSCOL, c = (g - 1) % MATSTO.NSCOL;
  return blocks[b][(row - 1) + static_cast<long>(n) * c];
}

// Factor M (on unit 11) with units 12, 13, 14 as the driver passes them.
void factor(const Mat& m, int n, std::vector<int>& raw, std::vector<int>& perm) {
  put_blocks(m, n, 11);
  raw.assign(n, 0);
  perm.assign(n, 0);
  BLKFAC(CMAT.data(), n, 1, raw.data(), 11, 12, 13, 14);
}

}  // namespace

// Finished blocks equal the in-core factors of the same transposed matrix,
// element for element, with the same interchanges: every element gets the
// same updates in the same order, however the columns are blocked (blocks
// narrower and wider than the panels the columns are worked in).  After
// the factorisation unit 12 holds blocks 1..NSBLK in order; with three
// blocks the work unit 13 holds what pass 1 left of blocks 2 and 3; with
// two blocks no work unit is written.
TEST(OutOfCoreFactor, BlocksOnEachUnitMatchTheInCoreFactors) {
  struct Case {
    int n, ncol;
  } cases[] = {{10, 5}, {9, 5}, {12, 4}, {11, 4}, {23, 4}, {100, 70}, {150, 40}, {131, 33}};
  for (const Case& cs : cases) {
    SCOPED_TRACE("n=" + std::to_string(cs.n) + " ncol=" + std::to_string(cs.ncol));
    reset_records(500);
    ScratchDir dir;
    plan(cs.n, cs.ncol);
    const int n = cs.n;
    const Mat m = random_matrix(n, 7 + n);
    std::vector<int> raw, perm, piv;
    factor(m, n, raw, perm);
    const Mat lu = incore_factors_of_m(m, n, piv);
    EXPECT_EQ(raw, piv);

    const auto fin = records(12);
    ASSERT_EQ(static_cast<int>(fin.size()), MATSTO.NSBLK);
    for (const Mat& r : fin) EXPECT_EQ(r.size(), static_cast<size_t>(MATSTO.NSCOL) * n);
    for (int g = 1; g <= n; ++g)
      for (int k = 1; k <= n; ++k)
        ASSERT_EQ(at_block(fin, n, k, g), lu[(k - 1) + static_cast<long>(n) * (g - 1)])
            << "element " << k << " of column " << g;

    const auto work = records(13);
    if (MATSTO.NSBLK == 2) {
      EXPECT_TRUE(work.empty());
    } else if (MATSTO.NSBLK == 3) {
      // Pass 1 factored block 2 and brought block 3 up to date with the
      // steps of block 1 only (block 2's multipliers were not in core with
      // it yet): its rows 1..NSCOL are final, the rest waits for pass 2.
      ASSERT_EQ(work.size(), 2u);
      EXPECT_EQ(work[0], fin[1]);
      for (int c = 1; c <= MATSTO.NSLAST; ++c)
        for (int k = 1; k <= MATSTO.NSCOL; ++k)
          EXPECT_EQ(work[1][(k - 1) + static_cast<long>(n) * (c - 1)],
                    fin[2][(k - 1) + static_cast<long>(n) * (c - 1)]);
    }
  }
}

// After the interchanges, unit 13 holds the blocks in order and unit 14 the
// same blocks last first; the back substitution takes the short last block
// first.  Random systems of several right-hand sides, solved in one pass
// over the factor files, have residuals at the level of rounding and agree
// with the in-core LUDEC/LUSOLV of the same matrix.
TEST(OutOfCoreFactor, RandomSystemsSolveToRoundingLevel) {
  struct Case {
    int n, ncol;
  } cases[] = {{2, 1}, {10, 5}, {11, 4}, {40, 13}, {61, 7}, {120, 50}};
  for (const Case& cs : cases) {
    SCOPED_TRACE("n=" + std::to_string(cs.n) + " ncol=" + std::to_string(cs.ncol));
    reset_records(500);
    ScratchDir dir;
    plan(cs.n, cs.ncol);
    const int n = cs.n, nrhs = 3;
    const Mat m = random_matrix(n, 100 + n);
    std::vector<int> raw, perm;
    factor(m, n, raw, perm);
    BLKSWAP(CMAT.data(), n, 1, perm.data(), raw.data(), 12, 13, 14);

    const auto fwd = records(13), rev = records(14);
    ASSERT_EQ(static_cast<int>(fwd.size()), MATSTO.NSBLK);
    ASSERT_EQ(rev.size(), fwd.size());
    for (size_t b = 0; b < fwd.size(); ++b) EXPECT_EQ(rev[b], fwd[fwd.size() - 1 - b]);
    // perm is a permutation of 1..n
    std::vector<int> seen(n + 1, 0);
    for (int p : perm) ++seen.at(p);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(seen[i], 1);

    // Right-hand sides b_r; A(e, u) = M(u, e).
    Mat b(static_cast<size_t>(n) * nrhs);
    for (int i = 0; i < n * nrhs; ++i) b[i] = cplx(std::cos(0.3 * i + 1), std::sin(1.7 * i));
    Mat x = b;
    scratch_rewind(13);
    scratch_rewind(14);
    BLKSUBS(CMAT.data(), n, perm.data(), x.data(), n, nrhs, 13, 14);

    for (int r = 0; r < nrhs; ++r) {
      double res = 0, anorm = 0, xnorm = 0;
      for (int e = 0; e < n; ++e) {
        cplx s = 0;
        double row = 0;
        for (int u = 0; u < n; ++u) {
          s += m[u + static_cast<long>(n) * e] * x[u + static_cast<long>(n) * r];
          row += std::abs(m[u + static_cast<long>(n) * e]);
        }
        res = std::max(res, std::abs(s - b[e + static_cast<long>(n) * r]));
        anorm = std::max(anorm, row);
        xnorm = std::max(xnorm, std::abs(x[e + static_cast<long>(n) * r]));
      }
      EXPECT_LT(res / (anorm * xnorm), 50 * n * 1.1e-16) << "rhs " << r;

      Mat a = m;  // LUDEC takes the transposed layout, as the fill gives it
      std::vector<int> ipvt(n);
      LUDEC(n, a.data(), ipvt.data(), n);
      Mat y(b.begin() + static_cast<long>(n) * r, b.begin() + static_cast<long>(n) * (r + 1));
      LUSOLV(n, a.data(), ipvt.data(), y.data(), n);
      double d = 0, ym = 0;
      for (int i = 0; i < n; ++i) {
        d = std::max(d, std::abs(y[i] - x[i + static_cast<long>(n) * r]));
        ym = std::max(ym, std::abs(y[i]));
      }
      EXPECT_LT(d / ym, 1e-11) << "rhs " << r;
    }
  }
}

// A small pivot is reported with its row within the matrix and its squared
// magnitude: at the first step of the matrix, and at the first column of
// block J, (J - 1)*NSCOL + 1, whether J is factored on the first pass
// (J = 2) or on a later one (J = 3).
TEST(OutOfCoreFactor, SmallPivotsPrintTheirIndex) {
  const int n = 9, ncol = 3;
  for (int g : {1, ncol + 1, 2 * ncol + 1}) {
    SCOPED_TRACE("small pivot at " + std::to_string(g));
    reset_records(500);
    ScratchDir dir;
    ReportCapture rep("ooc_pivot_" + std::to_string(g));
    plan(n, ncol);
    Mat m(static_cast<size_t>(n) * n, cplx(0.0, 0.0));
    for (int i = 0; i < n; ++i) m[i + static_cast<long>(n) * i] = cplx(1.0 + 0.1 * i, 0.5);
    // couplings of unknown g into the earlier equations, eliminated before
    // its own step without touching its column
    for (int i = 0; i < g - 1; ++i) m[(g - 1) + static_cast<long>(n) * i] = cplx(0.3, -0.2);
    m[(g - 1) + static_cast<long>(n) * (g - 1)] = cplx(2.0e-6, 0.0);
    std::vector<int> raw, perm;
    factor(m, n, raw, perm);
    const auto lines = rep.lines();
    ASSERT_EQ(lines.size(), 2u);
    char want[64];
    std::snprintf(want, sizeof want, " PIVOT(%3d)=  4.00000000E-12", g);
    EXPECT_EQ(lines[0], want);
    EXPECT_EQ(lines[1].rfind(" CP TIME TAKEN FOR FACTORIZATION = ", 0), 0u) << lines[1];
  }
}

// A forward factor file that holds fewer blocks than the plan requires
// ends the solve with the EOF line and the forward-block code 121, status 1.
TEST(OutOfCoreFactorDeathTest, ShortFactorFileStopsWithTheEofLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = test_scratch_path("report.txt");
  std::remove(path.c_str());
  auto run_short_file = [&] {
    reset_records(500);
    ScratchDir dir;
    REPORT.open_write(path);
    const int n = 12;
    plan(n, 4);
    const Mat m = random_matrix(n, 5);
    std::vector<int> raw, perm;
    factor(m, n, raw, perm);
    BLKSWAP(CMAT.data(), n, 1, perm.data(), raw.data(), 12, 13, 14);
    // cut unit 13 after its second block
    scratch_rewind(13);
    std::vector<unsigned char> rec;
    scratch_unit(13).read(rec);
    scratch_unit(13).read(rec);
    scratch_unit(13).truncate_here();
    Mat x(n, cplx(1.0, 0.0));
    scratch_rewind(13);
    scratch_rewind(14);
    BLKSUBS(CMAT.data(), n, perm.data(), x.data(), n, 1, 13, 14);
    std::exit(0);
  };
  EXPECT_EXIT(run_short_file(), ::testing::ExitedWithCode(1), "");
  const auto lines = split_lines(read_file(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "  EOF ON UNIT 13  NBLKS=   1  NEOF=   121");
}

// A matrix whose inverse is known in closed form: A(i, j) = c*min(i, j) has
// the inverse (1/c) times the tridiagonal matrix of 2 on the diagonal (1 in
// the last place) and -1 beside it.  Every column of A's first row is a
// tie for the pivot, which goes to the later row.  All n unit vectors are
// solved in one pass over the factor files.
TEST(OutOfCoreFactor, MinimumMatrixGivesItsKnownInverse) {
  for (int ncol : {4, 5, 6}) {
    SCOPED_TRACE("ncol " + std::to_string(ncol));
    reset_records(500);
    ScratchDir dir;
    const int n = 11;
    plan(n, ncol);
    const cplx c(1.0, 2.0);
    Mat m(static_cast<size_t>(n) * n);  // symmetric: the layout does not matter
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        m[(i - 1) + static_cast<long>(n) * (j - 1)] = c * double(std::min(i, j));
    std::vector<int> raw, perm;
    factor(m, n, raw, perm);
    BLKSWAP(CMAT.data(), n, 1, perm.data(), raw.data(), 12, 13, 14);
    Mat x(static_cast<size_t>(n) * n, cplx(0.0, 0.0));
    for (int k = 0; k < n; ++k) x[k + static_cast<long>(n) * k] = 1.0;
    scratch_rewind(13);
    scratch_rewind(14);
    BLKSUBS(CMAT.data(), n, perm.data(), x.data(), n, n, 13, 14);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        const double t = i == j ? (i == n ? 1.0 : 2.0) : std::abs(i - j) == 1 ? -1.0 : 0.0;
        EXPECT_LT(std::abs(x[(i - 1) + static_cast<long>(n) * (j - 1)] - t / c), 1e-13)
            << "(" << i << ", " << j << ")";
      }
  }
}
