#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/matrix_elements.hpp"
#include "engine/matrix_fill.hpp"
#include "engine/storage_plan.hpp"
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
