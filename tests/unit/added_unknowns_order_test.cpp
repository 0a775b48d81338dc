// The block elimination of the unknowns added to a stored Green's
// function shares its products among the threads: the reduced matrix
// D - C X (each element's sum from zero in ascending k, then subtracted,
// on every kernel path) and the solve's products with C and with X must
// keep, element by element, the operations of the loops on one thread,
// whatever the number of threads and of right-hand sides.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/product_kernel.hpp"
#include "engine/green_file/added_unknowns_solve.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/basis_records.hpp"
#include "shared/records.hpp"
#include "shared/thread_pool.hpp"
#include "tests/test_support.hpp"

namespace {

struct Blocks {
  int neq, neq2;
  std::vector<cplx> a, b, c, d;  // A factored; B, C, D in the fill's layouts
  std::vector<int> piv;          // NEQ + NEQ2 pivot entries
};

// Random blocks with exact zeros of both signs among them (a product of
// zeros, and the sign of a zero sum subtracted from a zero, are where a
// reordered or re-signed sum shows first).
Blocks random_blocks(int neq, int neq2, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto fill = [&](std::vector<cplx>& v, std::size_t n, bool zeros) {
    v.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      v[i] = cplx(u(g), u(g));
      if (zeros && i % 7 == 3) v[i] = cplx(i % 2 ? -0.0 : 0.0, -0.0);
    }
  };
  Blocks s{neq, neq2, {}, {}, {}, {}, std::vector<int>(neq + neq2)};
  fill(s.a, static_cast<std::size_t>(neq) * neq, false);
  for (int i = 0; i < neq; ++i) s.a[static_cast<std::size_t>(i) * neq + i] += 4.0;
  fill(s.b, static_cast<std::size_t>(neq) * neq2, true);
  fill(s.c, static_cast<std::size_t>(neq) * neq2, true);
  fill(s.d, static_cast<std::size_t>(neq2) * neq2, true);
  // A whole column of C zero: its sums are zero from the first product on.
  for (int k = 0; k < neq; ++k) s.c[static_cast<std::size_t>(neq) * (neq2 - 1) + k] = cplx(-0.0, 0.0);
  LUDEC_by_columns(neq, s.a.data(), s.piv.data(), neq);
  return s;
}

// One stored section of NEQ segments in core, the added blocks in core.
void plan_in_core(int neq, int neq2) {
  MATSTO.MCASE = 1;
  MATSTO.ICASX = 1;
  MATSTO.NBCBLK = 1;
  MATSTO.NBCRC = MATSTO.NBCLST = neq2;
  SEGBAS.NNGFJS = SEGBAS.NNGFJP = 0;
}

// The elimination on one thread with the loops written out.
void reference_factor(Blocks& s) {
  const int neq = s.neq, neq2 = s.neq2;
  SYMSLV(s.a.data(), s.piv.data(), s.b.data(), neq, neq2, neq, neq, 0, 0, 13, 13);
  for (int i = 0; i < neq2; ++i)
    for (int j = 0; j < neq2; ++j) {
      cplx t(0, 0);
      for (int k = 0; k < neq; ++k)
        t += s.c[static_cast<std::size_t>(neq) * i + k] * s.b[static_cast<std::size_t>(neq) * j + k];
      s.d[static_cast<std::size_t>(neq2) * i + j] -= t;
    }
  LUDEC_by_columns(neq2, s.d.data(), s.piv.data() + neq, neq2);
}

void reference_solve(Blocks& s, cplx* v) {
  const int neq = s.neq, neq2 = s.neq2;
  SYMSLV(s.a.data(), s.piv.data(), v, neq, 1, neq, neq, 0, 0, 13, 13);
  cplx* y = v + neq;
  for (int j = 0; j < neq2; ++j) {
    cplx t(0, 0);
    for (int i = 0; i < neq; ++i) t += s.c[static_cast<std::size_t>(neq) * j + i] * v[i];
    y[j] -= t;
  }
  LUSOLV(neq2, s.d.data(), s.piv.data() + neq, y, neq2);
  for (int i = 0; i < neq; ++i) {
    cplx t(0, 0);
    for (int j = 0; j < neq2; ++j) t += s.b[i + static_cast<std::size_t>(neq) * j] * y[j];
    v[i] -= t;
  }
}

bool same_bits(const std::vector<cplx>& x, const std::vector<cplx>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(cplx)) == 0;
}

}  // namespace

TEST(AddedUnknownsOrder, ReducedMatrixAndSolvesAsTheLoopsOnOneThread) {
  const struct {
    int neq, neq2;
  } sizes[] = {{1, 1}, {37, 23}, {300, 41}, {70, 75}};
  const int nrhs = 5;
  reset_records();
  for (const auto& z : sizes) {
    SCOPED_TRACE("NEQ " + std::to_string(z.neq) + ", NEQ2 " + std::to_string(z.neq2));
    plan_in_core(z.neq, z.neq2);
    Blocks ref = random_blocks(z.neq, z.neq2, 11u + z.neq);
    reference_factor(ref);
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const long ld = z.neq + z.neq2;
    std::vector<cplx> rhs(ld * nrhs);
    for (auto& v : rhs) v = cplx(u(g), u(g));
    std::vector<cplx> ref_x = rhs;
    for (int r = 0; r < nrhs; ++r) reference_solve(ref, ref_x.data() + ld * r);

    const ProductPath best = product_path();
    for (ProductPath path : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512})
    for (int threads : {1, 3, 0}) {
      if (!product_path_available(path)) continue;
      SCOPED_TRACE(std::string(product_path_name(path)) + ", threads " + std::to_string(threads));
      force_product_path(path);
      set_thread_count(threads);
      Blocks s = random_blocks(z.neq, z.neq2, 11u + z.neq);
      NGFFAC(s.a.data(), s.b.data(), s.c.data(), s.d.data(), s.b.data(), s.piv.data(), nullptr,
             z.neq, z.neq, 0, 0, z.neq, z.neq2);
      EXPECT_TRUE(same_bits(s.b, ref.b)) << "X = A^-1 B";
      EXPECT_TRUE(same_bits(s.d, ref.d)) << "factors of D - C X";
      EXPECT_EQ(s.piv, ref.piv);
      // All columns together, and one at a time.
      std::vector<cplx> x = rhs;
      NGFSLV_many(s.a.data(), s.b.data(), s.c.data(), s.d.data(), x.data(), nrhs, s.piv.data(),
                  z.neq, z.neq, z.neq, 0, 0, 0, z.neq, z.neq2);
      EXPECT_TRUE(same_bits(x, ref_x)) << nrhs << " right-hand sides together";
      x = rhs;
      for (int r = 0; r < nrhs; ++r)
        NGFSLV(s.a.data(), s.b.data(), s.c.data(), s.d.data(), x.data() + ld * r, s.piv.data(),
               z.neq, z.neq, z.neq, 0, 0, 0, z.neq, z.neq2);
      EXPECT_TRUE(same_bits(x, ref_x)) << "one right-hand side at a time";
    }
    force_product_path(best);
  }
  set_thread_count(0);
}
