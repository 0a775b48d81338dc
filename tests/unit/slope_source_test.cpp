// The current-slope voltage source: the current it imposes on the source
// segment, checked against the thin-wire gap relation, and its list-3
// bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/excitation/current_coefficients.hpp"
#include "engine/excitation/slope_source.hpp"
#include "shared/basis_records.hpp"
#include "shared/fmt.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/wire_fixture.hpp"

namespace {

constexpr double PI = 3.14159265358979;
constexpr double ETA = 376.730313;  // free-space impedance, ohms

// A straight 21-segment wire of half a wavelength along z, radius a
// (wavelengths), at a wavelength of `wavlen` metres, as the fill leaves the
// kernel switches.
void slope_wire(double a, double wavlen) {
  reset_records(500);
  load_wires(run({0, 0, -0.25}, {0, 0, 0.25}, 21, a), 21, 0);
  SEGGEO.WAVLEN = wavlen;
  SRCELM.ELAPX = 1.0;
  SRCELM.ELEK = 0;
  // Scalars the build set-up leaves alone: no loads, list 3 empty as the
  // excitation vector starts every excitation.
  LOADZ.NLOADC = 0;
  LOADZ.LDNGF = 0;
  EXCIT.NSLPC = 0;
}

struct Piece {
  cplx a, b, c;
};
Piece coefficients(int i) {
  return {cplx(CURCOF.CCAR(i), CURCOF.CCAI(i)), cplx(CURCOF.CCBR(i), CURCOF.CCBI(i)),
          cplx(CURCOF.CCCR(i), CURCOF.CCCI(i))};
}

// A voltage V across a gap at the first end of the source segment puts a
// charge jump dq = 2 pi eps V / (ln(D/a) - 1) on the wire (the charge per
// length of a thin wire of length scale D = segment length held at V).
// With the continuity equation q = j I'/w the imposed current has, at that
// end, zero value and the slope I' = -j k V 2 pi / (eta (ln(D/a) - 1)),
// k = 2 pi / wavelength in metres; nothing flows on the far side of the
// gap.  Coefficients scaled by the wavelength are amperes.
TEST(SlopeSource, ImposedCurrentHasTheGapChargeJump) {
  struct Case {
    double a, wavlen;
    cplx v;
  };
  for (const Case& t : {Case{1e-3, 1.0, {1, 0}}, Case{1e-5, 2.5, {3, -2}}, Case{1e-4, 0.3, {0, 1}}}) {
    slope_wire(t.a, t.wavlen);
    const int src = 11;
    std::vector<cplx> rhs(21), vec(21);
    SLPSRC(src, t.v, rhs.data());
    CURCOEF(vec.data());  // zero vector: only the imposed current remains

    const double h = SEGGEO.SEGLEN(src) / 2, kh = 2 * PI * h;
    const Piece p = coefficients(src);
    const double w = t.wavlen;
    const cplx i_gap = (p.a - p.b * std::sin(kh) + p.c * std::cos(kh)) * w;
    // dI/dz in A/m at z = -h: the scaled slope 2 pi (B cos kh + C sin kh).
    const cplx slope = 2 * PI * (p.b * std::cos(kh) + p.c * std::sin(kh));
    const double lam = std::log(2 * h / t.a) - 1;
    const cplx expect = cplx(0, -1) * (2 * PI / w) * t.v * 2.0 * PI / (ETA * lam);
    EXPECT_LT(std::abs(i_gap), 1e-9 * std::abs(slope) * w) << t.a;
    // 60 ohms in place of eta / 2 pi = 59.96: agreement to 0.1 %.
    EXPECT_LT(std::abs(slope / expect - 1.0), 1e-3) << t.a << " " << slope << " vs " << expect;
    // The imposed current stays on the source segment and beyond its end 2.
    const Piece before = coefficients(src - 1);
    EXPECT_EQ(std::abs(before.a) + std::abs(before.b) + std::abs(before.c), 0.0);
    EXPECT_GT(std::abs(coefficients(src + 1).c), 0.0);
  }
}

// Each call appends the voltage itself (not the amplitude) to list 3, the
// right-hand side is linear in V, the end-1 code is left as it was, and an
// unloaded structure gets no load term (the field alone).
TEST(SlopeSource, ListThreeAndLinearity) {
  slope_wire(1e-3, 1.0);
  const int jc = SEGGEO.JCON1(11);
  ASSERT_NE(jc, 0);
  std::vector<cplx> one(21), two(21);
  SLPSRC(11, cplx(1, 0), one.data());
  EXPECT_EQ(EXCIT.NSLPC, 1);
  SLPSRC(11, cplx(0.5, 2), two.data());
  SLPSRC(11, cplx(0.5, -2), two.data());
  EXPECT_EQ(EXCIT.NSLPC, 3);
  EXPECT_EQ(EXCIT.SLPCUR(2), cplx(0.5, 2));
  EXPECT_EQ(EXCIT.SLPCSG(3), 11);
  EXPECT_EQ(SEGGEO.JCON1(11), jc);
  for (int i = 0; i < 21; ++i) EXPECT_LT(std::abs(two[i] - one[i]), 1e-12 * std::abs(one[10]));
  // The strongest field of the imposed current is near its charge jump.
  EXPECT_GT(std::abs(one[10]), std::abs(one[0]));

  // A series load R on segment 12 adds R times the imposed centre current
  // there.
  std::vector<cplx> loaded(21);
  EXCIT.NSLPC = 0;
  LOADZ.NLOADC = 1;
  LOADZ.LOADIMP(12) = cplx(50.0, 0);
  SLPSRC(11, cplx(1, 0), loaded.data());
  std::vector<cplx> vec(21);
  CURCOEF(vec.data());
  EXPECT_LT(std::abs(loaded[11] - one[11] - 50.0 * vec[11]), 1e-9 * std::abs(loaded[11]));
  EXPECT_LT(std::abs(loaded[12] - one[12]), 1e-12 * std::abs(one[12]) + 1e-30);
  LOADZ.NLOADC = 0;
  EXCIT.NSLPC = 0;
}

}  // namespace

// A segment exactly e times as long as its radius leaves the thin-wire gap
// formula with a zero denominator: the run stops with a message instead of
// carrying an infinite current into the reports.
TEST(SlopeSourceAmplitudeDeathTest, SegmentTooThickForTheGapFormula) {
  const std::string rep = test_scratch_path("report.out");
  std::remove(rep.c_str());
  EXPECT_EXIT(
      {
        reset_records(500);
        REPORT.open_write(rep);
        const double x = std::exp(1.0);
        ASSERT_EQ(std::log(x) - 1.0, 0.0);
        STRCNT.NSEG = 1;
        SEGGEO.SEGLEN(1) = x;
        SEGGEO.SEGRAD(1) = 1.0;
        SEGGEO.SEGCX(1) = 0;
        SEGGEO.SEGCY(1) = 0;
        SEGSZ.SEGCZ(1) = 1;
        SEGGEO.WAVLEN = 1;
        SEGBAS.NBAS = 1;
        SEGBAS.BASB(1) = 1;
        SEGBAS.BASC(1) = 0;
        slope_source_amplitude(1, cplx(1, 0));
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(rep),
            " CURRENT-SLOPE SOURCE ON SEGMENT 1 HAS NO FINITE AMPLITUDE: SEGMENT TOO THICK FOR A GAP "
            "SOURCE\n");
}
