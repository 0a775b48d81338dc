#include <gtest/gtest.h>

#include <cmath>

#include "model/loading.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "tests/test_support.hpp"

namespace {

constexpr double PI = 3.14159265358979;
constexpr double MU0 = 4e-7 * PI;
constexpr double C_MPS = 299.8e6;  // the solver's speed of light

// Internal impedance per metre of a round wire of radius a (m), conductivity
// sigma at angular frequency w, from the skin-effect closed forms.
double surface_resistance(double w, double sigma) { return std::sqrt(w * MU0 / (2 * sigma)); }

}  // namespace

// Far above the skin depth the wire behaves as a plane conductor: the
// impedance per metre is (1 + j) Rs / (2 pi a).
TEST(Skinz, HighFrequencyIsThePlaneSurfaceImpedance) {
  const double sigma = 5.8e7, a = 1e-3, W = 1.0;  // copper, 1 mm, 299.8 MHz
  cplx z;
  SKINZ(z, sigma * W, a / W);
  const double w = 2 * PI * C_MPS / W;
  const double rs = surface_resistance(w, sigma) / (2 * PI * a) * W;  // per wavelength
  EXPECT_NEAR(z.real() / rs, 1.0, 2e-3);
  EXPECT_NEAR(z.imag() / rs, 1.0, 2e-3);
}

// A thin wire at low frequency: the direct-current resistance 1/(sigma pi
// a^2) and the internal inductance mu0 / (8 pi) per metre.
TEST(Skinz, LowFrequencyIsDirectCurrentResistanceAndInternalInductance) {
  const double sigma = 1e6, a = 1e-5, W = 1000.0;
  cplx z;
  SKINZ(z, sigma * W, a / W);
  const double rdc = W / (sigma * PI * a * a);
  const double w = 2 * PI * C_MPS / W;
  const double xint = w * MU0 / (8 * PI) * W;
  EXPECT_NEAR(z.real() / rdc, 1.0, 1e-4);
  EXPECT_NEAR(z.imag() / xint, 1.0, 2e-3);
}

// The three approximations meet where they hand over (x = 8 and x = 110).
TEST(Skinz, ApproximationsAgreeAtTheirBoundaries) {
  const double A = 1e-3;
  for (double x : {8.0, 110.0}) {
    const double sw = std::pow(x / A, 2) / 2368.705;
    cplx lo, hi;
    SKINZ(lo, sw * (1 - 1e-9), A);
    SKINZ(hi, sw * (1 + 1e-9), A);
    EXPECT_LT(std::abs(hi - lo) / std::abs(lo), x < 100 ? 1e-4 : 8e-3) << "x = " << x;
  }
}

namespace {
// Four segments of 0.05 wavelength, tags 1 1 3 3, at 299.8 MHz.
void four_segments() {
  reset_records(500);
  STRCNT.NSEG = STRCNT.NSEGC = 4;
  STRCNT.NSEGB = 1;
  SEGGEO.WAVLEN = 299.8 / double(299.8f);
  const int tags[4] = {1, 1, 3, 3};
  for (int i = 1; i <= 4; ++i) {
    SEGGEO.SEGLEN(i) = 0.05;
    SEGGEO.SEGRAD(i) = 0.001;
    SEGGEO.ITAG(i) = tags[i - 1];
  }
}
void card(int k, int type, int tag, int from, int thru, double r, double l, double c) {
  MAINSAV.LCTYPE(k) = type;
  MAINSAV.LCTAG(k) = tag;
  MAINSAV.LCFROM(k) = from;
  MAINSAV.LCTHRU(k) = thru;
  MAINSAV.LCVAL1(k) = r;
  MAINSAV.LCVAL2(k) = l;
  MAINSAV.LCVAL3(k) = c;
  LOADZ.NLOADC = k;
}
void apply() {
  LDAPPLY(MAINSAV.LCTYPE, MAINSAV.LCTAG, MAINSAV.LCFROM, MAINSAV.LCTHRU, MAINSAV.LCVAL1,
          MAINSAV.LCVAL2, MAINSAV.LCVAL3);
}
cplx total_load(int i) { return LOADZ.LOADIMP(i) * SEGGEO.SEGLEN(i); }
}  // namespace

// Each load type gives the circuit impedance of its elements at the
// segment: series and parallel R, L, C, per metre, fixed.
TEST(Ldapply, LoadTypesGiveTheirCircuitImpedance) {
  four_segments();
  const double w = 2 * PI * C_MPS / SEGGEO.WAVLEN;
  struct Case {
    int type;
    double r, l, c;
    cplx expect;  // total impedance on the loaded segment
  };
  const double W = SEGGEO.WAVLEN, len = 0.05 * W;
  const cplx J(0, 1);
  const Case cases[] = {
      {0, 50, 0, 0, cplx(50, 0)},
      {0, 10, 1e-7, 1e-11, 10.0 + J * (w * 1e-7) + 1.0 / (J * w * 1e-11)},
      {-1, 10, 0, 0, cplx(10, 0)},
      {1, 75, 0, 0, cplx(75, 0)},
      {1, 100, 1e-7, 2e-12, 1.0 / (1.0 / 100 + 1.0 / (J * w * 1e-7) + J * w * 2e-12)},
      {2, 3, 2e-6, 0, len * (3.0 + J * (w * 2e-6))},
      {3, 400, 1e-6, 1e-12,
       1.0 / (1.0 / (400 * len) + 1.0 / (J * w * 1e-6 * len) + J * w * 1e-12 * len)},
      {4, 20, -30, 0, cplx(20, -30)},
  };
  for (const Case& c : cases) {
    four_segments();
    card(1, c.type, 0, 2, 2, c.r, c.l, c.c);
    apply();
    EXPECT_NEAR(std::abs(total_load(2) - c.expect) / std::abs(c.expect), 0, 1e-9)
        << "type " << c.type;
    EXPECT_EQ(total_load(1), cplx(0, 0));
    EXPECT_EQ(total_load(3), cplx(0, 0));
  }
}

// Tag selection counts only the tag's segments; two cards on one segment add.
TEST(Ldapply, TagPositionsAndRepeatedLoadsAdd) {
  four_segments();
  card(1, 0, 3, 2, 2, 5, 0, 0);   // second segment of tag 3: segment 4
  card(2, 0, 0, 0, 0, 1, 0, 0);   // every segment
  card(3, 4, 1, 0, 0, 0, 7, 0);   // all of tag 1: j 7
  apply();
  EXPECT_NEAR(std::abs(total_load(1) - cplx(1, 7)), 0, 1e-12);
  EXPECT_NEAR(std::abs(total_load(2) - cplx(1, 7)), 0, 1e-12);
  EXPECT_NEAR(std::abs(total_load(3) - cplx(1, 0)), 0, 1e-12);
  EXPECT_NEAR(std::abs(total_load(4) - cplx(6, 0)), 0, 1e-12);
}

// Loads of the first of two symmetric sections replace the second's.
TEST(Ldapply, FirstSymmetricSectionIsCopied) {
  four_segments();
  STRCNT.NSEGC = 2;
  card(1, 0, 0, 1, 1, 9, 0, 0);
  card(2, 0, 0, 4, 4, 3, 0, 0);
  apply();
  EXPECT_NEAR(total_load(3).real(), 9, 1e-12);
  EXPECT_NEAR(total_load(4).real(), 0, 1e-12);
}

// Faulty cards end the run with a failure status.
TEST(LdapplyDeathTest, FaultyCardsStopTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [](int type, int tag, int from, int thru, double r) {
    four_segments();
    card(1, type, tag, from, thru, r, 0, 0);
    apply();
    stop_run(0);
  };
  EXPECT_EXIT(run(6, 0, 0, 0, 1), testing::ExitedWithCode(STATUS_FAILED), "");
  EXPECT_EXIT(run(0, 7, 0, 0, 1), testing::ExitedWithCode(STATUS_FAILED), "");
  EXPECT_EXIT(run(0, 0, 9, 9, 1), testing::ExitedWithCode(STATUS_FAILED), "");
  EXPECT_EXIT(run(1, 0, 1, 1, 0), testing::ExitedWithCode(STATUS_FAILED), "");
  EXPECT_EXIT(run(5, 0, 1, 1, -1), testing::ExitedWithCode(STATUS_FAILED), "");
  EXPECT_EXIT(run(0, 0, 1, 1, 1), testing::ExitedWithCode(0), "");
}

// Per-metre loads (types 2 and 3) take the square of the segment length as
// one product, w0 C (SL SL): the value added is the table's formula to the
// last bit.  The lengths and capacitances are chosen so that the other
// order, (w0 C SL) SL, gives other bits for some of them.
TEST(Ldapply, PerMetreLoadsSquareTheSegmentLengthFirst) {
  const double W0 = 1883698955.0;  // 2 pi x 299.8E6
  const double lengths[] = {0.05, 0.0731, 0.1234567, 0.0173, 0.0297};
  const double caps[] = {1e-12, 3.3e-12, 4.7e-11};
  const double R = 2.5, L = 1.5e-6;
  int other_order_differs = 0;
  for (double sl : lengths) {
    for (double c : caps) {
      for (int type : {2, 3}) {
        four_segments();
        SEGGEO.SEGLEN(2) = sl;
        const double W = SEGGEO.WAVLEN;
        card(1, type, 0, 2, 2, R, L, c);
        apply();
        const double sq = W0 * c * (sl * sl), other = W0 * c * sl * sl;
        cplx expect;
        if (type == 2) {
          expect = cplx(R * W, W0 * L - 1.0 / sq);
          if (1.0 / sq != 1.0 / other) ++other_order_differs;
        } else {
          expect = 1.0 / cplx(1.0 / (R * W), sq - 1.0 / (W0 * L));
          if (sq != other) ++other_order_differs;
        }
        EXPECT_EQ(LOADZ.LOADIMP(2), expect) << "type " << type << ", SL " << sl << ", C " << c;
      }
    }
  }
  EXPECT_GT(other_order_differs, 0) << "no case tells the two orders apart";
}
