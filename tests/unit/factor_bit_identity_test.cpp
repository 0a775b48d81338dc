// The blocked, threaded factorisation must give exactly the factors and
// pivots of the column-by-column elimination, on every product path and
// every thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/product_kernel.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/thread_pool.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/wire_fixture.hpp"

namespace {

struct Case {
  const char* name;
  int n, ld;
  std::vector<cplx> a;  // ld x n, the fill's layout
};

Case random_case(int n, int ld, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Case c{"random", n, ld, std::vector<cplx>(static_cast<size_t>(ld) * n)};
  for (auto& z : c.a) z = cplx(u(g), u(g));
  return c;
}

// Entries of equal magnitude everywhere: the pivot search meets exact ties
// in every column of the first steps and must resolve them the same way.
Case tie_case(int n, unsigned seed) {
  std::mt19937 g(seed);
  const cplx vals[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.5, 0.5}, {-0.5, 0.5}};
  Case c{"ties", n, n, std::vector<cplx>(static_cast<size_t>(n) * n)};
  for (auto& z : c.a) z = vals[g() % 6];
  return c;
}

// The interaction matrix of parallel wires, as the fill leaves it.
Case filled_case() {
  reset_records(500);
  std::vector<Wire> w;
  for (int k = 0; k < 4; ++k) {
    auto r = run({0.3 * k, 0.1 * k, -1.0}, {0.3 * k, 0.1 * k, 1.0}, 40, 0.001);
    w.insert(w.end(), r.begin(), r.end());
  }
  load_wires(w, static_cast<int>(w.size()), 0);
  const int n = STRCNT.NSEG;
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  FILLZ(n, CMAT.data(), 1.0, 0);
  return Case{"filled", n, n, std::vector<cplx>(CMAT.data(), CMAT.data() + static_cast<long>(n) * n)};
}

void expect_same_factors(const Case& c) {
  std::vector<cplx> ref = c.a;
  std::vector<int> refp(c.n);
  LUDEC_by_columns(c.n, ref.data(), refp.data(), c.ld);
  const ProductPath saved = product_path();
  for (ProductPath p : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512}) {
    if (!product_path_available(p)) continue;
    force_product_path(p);
    for (int threads : {1, 3, 0}) {
      set_thread_count(threads);
      std::vector<cplx> a = c.a;
      std::vector<int> piv(c.n, -1);
      LUDEC(c.n, a.data(), piv.data(), c.ld);
      EXPECT_EQ(piv, refp) << c.name << " n=" << c.n << " " << product_path_name(p) << " threads "
                           << threads;
      EXPECT_EQ(0, std::memcmp(a.data(), ref.data(), a.size() * sizeof(cplx)))
          << c.name << " n=" << c.n << " " << product_path_name(p) << " threads " << threads;
    }
  }
  force_product_path(saved);
  set_thread_count(0);
}

}  // namespace

TEST(FactorBitIdentity, RandomMatricesOfManyOrders) {
  // orders below, at and between multiples of the panel widths (64 on one
  // thread, 32 on more), last panels whose triangles halve unevenly, and a
  // leading dimension larger than the order
  for (int n : {127, 128, 129, 161, 200, 333, 437}) expect_same_factors(random_case(n, n, 7u + n));
  expect_same_factors(random_case(270, 301, 99u));
}

TEST(FactorBitIdentity, ExactPivotTies) {
  for (int n : {150, 260}) expect_same_factors(tie_case(n, 3u + n));
}

TEST(FactorBitIdentity, FilledInteractionMatrix) { expect_same_factors(filled_case()); }

// The product kernel alone against the serial formula, every path, with
// edges that do not fill a register tile.
TEST(FactorBitIdentity, ProductKernelMatchesSerialUpdate) {
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int m = 37, n = 11, k = 13;
  std::vector<cplx> A(m * k), B(k * n), C0(m * n);
  for (auto* v : {&A, &B, &C0})
    for (auto& z : *v) z = cplx(u(g), u(g));
  std::vector<cplx> ref = C0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i)
      for (int l = 0; l < k; ++l) {
        const cplx a = A[i + m * l], b = B[l + k * j];
        const double pr = a.real() * b.real() - a.imag() * b.imag();
        const double pi = a.real() * b.imag() + a.imag() * b.real();
        ref[i + m * j] = cplx(ref[i + m * j].real() - pr, ref[i + m * j].imag() - pi);
      }
  const ProductPath saved = product_path();
  for (ProductPath p : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512}) {
    if (!product_path_available(p)) continue;
    force_product_path(p);
    std::vector<double> pack;
    pack_product_lhs(m, k, A.data(), m, pack);
    std::vector<cplx> C = C0;
    product_subtract(m, n, k, pack.data(), B.data(), k, C.data(), m);
    EXPECT_EQ(0, std::memcmp(C.data(), ref.data(), C.size() * sizeof(cplx))) << product_path_name(p);
  }
  force_product_path(saved);
}

// Small pivots in several panels and then a zero column: the blocked
// elimination, which eliminates each next panel while the threads update
// the rest, writes the same warnings in the same order and stops at the
// same row as the column-by-column one.
TEST(FactorBitIdentityDeathTest, WarningsAndSingularStopInPanelOrder) {
  reset_records(500);
  const int n = 300;
  Case c = random_case(n, n, 11u);
  // In the fill's layout column e holds equation e: scale unknown u down
  // (row u of every column) for a small pivot, zero unknown 260 outright.
  for (int u : {5, 70, 140, 200, 260})
    for (int e = 1; e <= n; ++e)
      c.a[(u - 1) + static_cast<size_t>(n) * (e - 1)] *= u == 260 ? 0.0 : 1e-6;
  auto report_of = [&](bool blocked, const char* leaf) {
    const std::string path = test_scratch_path(leaf);
    auto run = [&] {
      REPORT.open_write(path);
      set_thread_count(blocked ? 0 : 1);
      std::vector<cplx> a = c.a;
      std::vector<int> piv(n);
      if (blocked)
        LUDEC(n, a.data(), piv.data(), n);
      else
        LUDEC_by_columns(n, a.data(), piv.data(), n);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "");
    return read_file(path);
  };
  const std::string by_columns = report_of(false, "factor_columns.txt");
  const std::string blocked = report_of(true, "factor_blocked.txt");
  EXPECT_EQ(blocked, by_columns);
  EXPECT_NE(by_columns.find("ZERO PIVOT AT ROW"), std::string::npos) << by_columns;
  int warnings = 0;
  for (size_t p = 0; (p = by_columns.find(" PIVOT(", p)) != std::string::npos; ++p) ++warnings;
  EXPECT_GE(warnings, 5) << by_columns;
}

// The column step alone against axpy_sub on every path, for every length
// up to a few vectors (the vector part and the scalar tail), with signed
// zeros among the values.
TEST(FactorBitIdentity, ColumnStepMatchesTheScalarStep) {
  std::mt19937 g(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const ProductPath saved = product_path();
  for (ProductPath p : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512}) {
    if (!product_path_available(p)) continue;
    force_product_path(p);
    for (long n = 0; n <= 13; ++n)
      for (cplx t : {cplx(u(g), u(g)), cplx(-0.0, 0.5), cplx(0.25, -0.0)}) {
        std::vector<cplx> a(n), d(n);
        for (long k = 0; k < n; ++k) {
          a[k] = k % 4 == 1 ? cplx(-0.0, u(g)) : cplx(u(g), u(g));
          d[k] = k % 3 == 2 ? cplx(-0.0, -0.0) : cplx(u(g), u(g));
        }
        std::vector<cplx> ref = d;
        axpy_sub(n, a.data(), t, ref.data());
        column_subtract(n, a.data(), t, d.data());
        EXPECT_TRUE(n == 0 || std::memcmp(d.data(), ref.data(), n * sizeof(cplx)) == 0)
            << product_path_name(p) << " n=" << n;
      }
  }
  force_product_path(saved);
}

// Many right-hand sides solved at once (the blocked forward substitution,
// the back substitution in vector lanes) get exactly the operations of
// LUSOLV on each alone: on every path and thread count, for counts around
// the lane widths, over a leading dimension larger than the order, and
// for right-hand sides of exact zeros and unit vectors (signed zeros), as
// the network ports give.
TEST(FactorBitIdentity, ManyRightHandSidesSolveAsEachAlone) {
  reset_records(500);
  struct Order {
    int n, ld;
  };
  const ProductPath saved = product_path();
  for (const Order o : {Order{130, 130}, Order{333, 401}, Order{600, 607}}) {
    const Case c = random_case(o.n, o.ld, 31u + o.n);
    std::vector<cplx> a = c.a;
    std::vector<int> piv(o.n);
    LUDEC(o.n, a.data(), piv.data(), o.ld);
    for (int nrhs : {1, 2, 7, 8, 9, 23, 40}) {
      const long ldb = o.n + 3;
      std::mt19937 g(4 + nrhs);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      std::vector<cplx> b(static_cast<size_t>(ldb) * nrhs, cplx(7.0, -7.0));
      for (int r = 0; r < nrhs; ++r)
        for (int k = 0; k < o.n; ++k) {
          cplx& v = b[static_cast<size_t>(r) * ldb + k];
          if (r % 3 == 1)
            v = k == (r * 37) % o.n ? cplx(1.0, 0.0) : cplx(r % 2 ? -0.0 : 0.0, 0.0);
          else if (r % 3 == 2 && k < o.n / 2)
            v = cplx(0.0, -0.0);
          else
            v = cplx(u(g), u(g));
        }
      // The reference: LUSOLV reading U in place (as it does inside a
      // parallel loop, where it runs on one thread).
      std::vector<cplx> ref = b;
      parallel_for(1, [&](int) {
        for (int r = 0; r < nrhs; ++r)
          LUSOLV(o.n, a.data(), piv.data(), ref.data() + static_cast<size_t>(r) * ldb, o.ld);
      });
      // Alone, large orders read U from gathered rows.
      std::vector<cplx> alone = b;
      for (int r = 0; r < nrhs; ++r)
        LUSOLV(o.n, a.data(), piv.data(), alone.data() + static_cast<size_t>(r) * ldb, o.ld);
      EXPECT_EQ(0, std::memcmp(alone.data(), ref.data(), alone.size() * sizeof(cplx)))
          << "n=" << o.n << " nrhs=" << nrhs << " LUSOLV alone";
      for (ProductPath p : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512}) {
        if (!product_path_available(p)) continue;
        force_product_path(p);
        for (int threads : {1, 3, 0}) {
          set_thread_count(threads);
          std::vector<cplx> x = b;
          LUSOLV_many(o.n, a.data(), piv.data(), x.data(), ldb, nrhs, o.ld);
          EXPECT_EQ(0, std::memcmp(x.data(), ref.data(), x.size() * sizeof(cplx)))
              << "n=" << o.n << " nrhs=" << nrhs << " " << product_path_name(p) << " threads "
              << threads;
        }
      }
    }
  }
  force_product_path(saved);
  set_thread_count(0);
}

// SYMSLV hands all its right-hand sides to the solver at once.
TEST(FactorBitIdentity, SymmetricSolveOfManyAsEachAlone) {
  reset_records(500);
  const int n = 150, nrhs = 23;
  STRCNT.NSEGC = STRCNT.NSEG = n;
  STRCNT.NPATC = STRCNT.NPAT = 0;
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  const Case c = random_case(n, n, 31u);
  std::copy(c.a.begin(), c.a.end(), CMAT.data());
  std::vector<int> piv(n);
  LUDEC(n, CMAT.data(), piv.data(), n);
  std::mt19937 g(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> b(static_cast<size_t>(n) * nrhs);
  for (auto& v : b) v = cplx(u(g), u(g));
  std::vector<cplx> ref = b;
  for (int r = 0; r < nrhs; ++r) LUSOLV(n, CMAT.data(), piv.data(), ref.data() + r * n, n);
  for (int threads : {1, 0}) {
    set_thread_count(threads);
    std::vector<cplx> x = b;
    SYMSLV(CMAT.data(), piv.data(), x.data(), n, nrhs, n, n, 0, 0, 13, 14);
    EXPECT_EQ(0, std::memcmp(x.data(), ref.data(), x.size() * sizeof(cplx))) << threads;
  }
  set_thread_count(0);
}
