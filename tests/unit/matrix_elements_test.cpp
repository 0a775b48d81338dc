#include <gtest/gtest.h>

#include <vector>

#include "engine/fields/basis_functions.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/wire_fixture.hpp"

namespace {

const cplx kUnset(-777.0, 777.0);

// A bent wire of four segments and a separate straight one of two.
void two_wires() {
  auto w = run({0.0, 0.0, 0.0}, {0.2, 0.0, 0.05}, 2, 0.002);
  auto v = run({0.2, 0.0, 0.05}, {0.25, 0.18, 0.1}, 2, 0.002);
  auto u = run({-0.3, 0.2, -0.1}, {-0.3, 0.2, 0.15}, 2, 0.001);
  w.insert(w.end(), v.begin(), v.end());
  w.insert(w.end(), u.begin(), u.end());
  load_wires(w, 6, 0);
  SRCELM.ELAPX = 1.0;
  SRCELM.ELEK = 0;
}

// Two free patches.
void two_patches() {
  const double r = std::sqrt(0.5);
  load_patches({{{0.1, 0.4, 0.2}, {1, 0, 0}, {0, r, r}, 0.01, 1.0},
                {{0.3, 0.1, -0.2}, {0, 1, 0}, {0, 0, 1}, 0.012, -1.0}},
               2);
}

}  // namespace

// The three storage modes address the same entries: mode 0 is the
// transpose of mode 1; mode 2 splits the unknowns at LD1 between the areas.
TEST(MatrixElements, StorageModesAddressTheSameEntries) {
  reset_records(500);
  two_wires();
  const int n = 6;
  for (int J : {2, 3, 5}) {
    std::vector<cplx> t(n * n, 0.0), nrm(n * n, 0.0), a1(3 * n, 0.0), a2(3 * n, 0.0);
    TRIO(J);
    ZWIRWI(J, 1, n, t.data(), n, nullptr, n, 1);
    ZWIRWI(J, 1, n, nrm.data(), n, nullptr, n, 0);
    ZWIRWI(J, 1, n, a1.data(), 3, a2.data(), 3, 2);
    double big = 0;
    for (int r = 1; r <= n; ++r)
      for (int u = 1; u <= n; ++u) {
        const cplx v = t[(u - 1) + n * (r - 1)];
        big = std::max(big, std::abs(v));
        EXPECT_EQ(nrm[(r - 1) + n * (u - 1)], v);
        EXPECT_EQ(u <= 3 ? a1[(u - 1) + 3 * (r - 1)] : a2[(u - 4) + 3 * (r - 1)], v);
      }
    EXPECT_GT(big, 0.0);
    // Every unknown within LD1: MA2 is left alone.
    std::vector<cplx> b1(n * n, 0.0), b2(4, kUnset);
    ZWIRWI(J, 1, n, b1.data(), n, b2.data(), 2, 2);
    EXPECT_EQ(b1, t);
    for (auto z : b2) EXPECT_EQ(z, kUnset);
  }
}

// Entries are added to what the area holds.
TEST(MatrixElements, WireEntriesAreAdded) {
  reset_records(500);
  two_wires();
  std::vector<cplx> once(36, 0.0), twice(36, 0.0);
  TRIO(3);
  ZWIRWI(3, 1, 6, once.data(), 6, nullptr, 6, 1);
  ZWIRWI(3, 1, 6, twice.data(), 6, nullptr, 6, 1);
  ZWIRWI(3, 1, 6, twice.data(), 6, nullptr, 6, 1);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(twice[i], once[i] + once[i]);
}

// A patch-row range may begin on an even row or end on an odd row: the
// rows inside the range get the values of a full-range call, the others
// are not written.
TEST(MatrixElements, PatchRowRangesMayCutAPatch) {
  reset_records(500);
  two_wires();
  two_patches();
  const int nu = 6;
  // segment source on patch rows
  TRIO(2);
  std::vector<cplx> full(nu * 4, 0.0), part(nu * 2, 0.0);
  ZPATWI(2, 1, 4, full.data(), nu, nullptr, nu, 1);
  ZPATWI(2, 2, 3, part.data(), nu, nullptr, nu, 1);
  for (int u = 1; u <= nu; ++u)
    for (int row : {2, 3}) EXPECT_EQ(part[(u - 1) + nu * (row - 2)], full[(u - 1) + nu * (row - 1)]);
  // patch sources on patch rows: 4 unknowns (two per patch)
  std::vector<cplx> pf(4 * 4, kUnset), pp(4 * 2, kUnset);
  ZPATPA(1, 2, 1, 4, pf.data(), 4, 1);
  ZPATPA(1, 2, 2, 3, pp.data(), 4, 1);
  for (int u = 1; u <= 4; ++u)
    for (int row : {2, 3}) EXPECT_EQ(pp[(u - 1) + 4 * (row - 2)], pf[(u - 1) + 4 * (row - 1)]);
  // A range of one odd row writes that row only; the normal layout holds
  // the same values transposed.
  std::vector<cplx> one(4 * 2, kUnset), nrm(2 * 4, kUnset);
  ZPATPA(1, 2, 3, 3, one.data(), 4, 1);
  ZPATPA(1, 2, 1, 2, nrm.data(), 2, 0);
  for (int u = 1; u <= 4; ++u) {
    EXPECT_EQ(one[u - 1], pf[(u - 1) + 4 * 2]);
    EXPECT_EQ(one[(u - 1) + 4], kUnset);
    for (int row : {1, 2}) EXPECT_EQ(nrm[(row - 1) + 2 * (u - 1)], pf[(u - 1) + 4 * (row - 1)]);
  }
}

// Extended-kernel end codes: 0 where the wire continues straight into one
// segment of the same radius or stands vertically on the ground, 1 at a
// free end, 2 at any other end.
TEST(MatrixElements, ExtendedKernelEndCodes) {
  reset_records(500);
  // 1-2 straight; 2-3 bend; 4-5 straight with a radius change; 6 vertical
  // on the ground; 7 tilted on the ground; 8, 9, 10 meet at one point.
  std::vector<Wire> w = {
      {{0, 0, 1}, {0, 0, 1.1}, 0.001},      {{0, 0, 1.1}, {0, 0, 1.2}, 0.001},
      {{0, 0, 1.2}, {0.1, 0, 1.25}, 0.001}, {{1, 0, 1}, {1, 0, 1.1}, 0.001},
      {{1, 0, 1.1}, {1, 0, 1.2}, 0.002},    {{2, 0, 0}, {2, 0, 0.1}, 0.001},
      {{3, 0, 0}, {3.05, 0, 0.1}, 0.001},   {{4, 0, 1}, {4, 0, 1.1}, 0.001},
      {{4, 0, 1.1}, {4, 0, 1.2}, 0.001},    {{4, 0, 1.1}, {4.1, 0, 1.1}, 0.001},
  };
  load_wires(w, 10, 0);
  // ground ends name their own segment; the junction of 8, 9, 10 is a ring
  SEGGEO.JCON1(6) = 6;
  SEGGEO.JCON1(7) = 7;
  SEGGEO.JCON2(8) = 9, SEGGEO.JCON1(9) = -10, SEGGEO.JCON1(10) = 8;
  struct Case { int seg, end, code; };
  for (Case c : {Case{1, 1, 1}, Case{1, 2, 0}, Case{2, 1, 0}, Case{2, 2, 2}, Case{3, 1, 2},
                 Case{3, 2, 1}, Case{4, 2, 2}, Case{5, 1, 2}, Case{6, 1, 0}, Case{7, 1, 2},
                 Case{8, 2, 2}, Case{9, 1, 2}})
    EXPECT_EQ(extended_end_code(c.seg, c.end), c.code) << "segment " << c.seg << " end " << c.end;
  // an end joined to a patch
  SEGGEO.JCON2(3) = 10001;
  EXPECT_EQ(extended_end_code(3, 2), 2);
}

// A wire standing on a patch split into four quarters.  The junction term
// is the same whether it comes with the patch sources (mode 1) or alone
// (mode -1, the patch belonging to a stored structure); a second
// observation segment that is not joined gets the ordinary patch field of
// every quarter, as when it is evaluated alone.
TEST(MatrixElements, WireToPatchJunction) {
  reset_records(500);
  load_wires({{{0, 0, 0}, {0, 0, 0.1}, 0.001}, {{0.3, 0.0, 0.05}, {0.3, 0.0, 0.15}, 0.001}}, 2, 0);
  SEGGEO.JCON1(1) = 10001;
  const double d = 0.05;
  std::vector<Patch> q;
  for (auto [sx, sy] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}})
    q.push_back({{sx * d, sy * d, 0.0}, {1, 0, 0}, {0, 1, 0}, 4 * d * d, 1.0});
  load_patches(q, 4);
  SRCELM.ELAPX = 1.0;
  SRCELM.ELEK = 0;

  // transposed layout, leading dimension 8 for both areas: the patch
  // unknowns (t1, t2 of each quarter) in a1, the segment unknowns in a2
  std::vector<cplx> a1(8 * 2, 0.0), a2(8 * 2, 0.0);
  ZWIRPA(1, 4, 1, 2, a1.data(), a2.data(), 0, 8, 1);
  const cplx junction = a2[(1 - 1) + 8 * (1 - 1)];  // unknown of segment 1, row 1
  EXPECT_NE(junction, cplx(0.0, 0.0));
  EXPECT_EQ(a2[(2 - 1) + 8 * (2 - 1)], cplx(0.0, 0.0));  // segment 2 is not joined

  // the second row alone
  std::vector<cplx> b1(8, 0.0), b2(8, 0.0);
  ZWIRPA(1, 4, 2, 2, b1.data(), b2.data(), 0, 8, 1);
  for (int u = 1; u <= 8; ++u) EXPECT_EQ(a1[(u - 1) + 8], b1[u - 1]) << u;

  // the junction term alone, for the stored-structure form
  STRCNT.NPATF = 4;
  STRCNT.NSEGF = 0;
  TRIO(1);
  SEGBAS.BASJ(SEGBAS.NBAS) = 1;
  std::vector<cplx> c2(2 * 2, 0.0);
  ZWIRPA(1, 0, 1, 2, nullptr, c2.data(), 0, 2, -1);
  EXPECT_EQ(c2[0], junction);
}
