#include "engine/excitation/current_coefficients.hpp"

#include <cmath>
#include <string>

#include "engine/fields/basis_functions.hpp"
#include "shared/basis_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

void slope_source_basis(int I) {
  const int keep = SEGGEO.JCON1(I);
  SEGGEO.JCON1(I) = 0;
  TBF(I, 0);
  SEGGEO.JCON1(I) = keep;
}

// A voltage V across a gap at the end of the source segment sets the slope
// of the current there; with the thin-wire approximation of the field of a
// slope discontinuity the imposed amplitude is
//   Ic = -j V / (60 (B cos(kh) + C sin(kh)) (ln(2h/a) - 1) WAVLEN),
// B, C the source segment's own basis piece, h its half length and a its
// radius in wavelengths, k = 2 pi.
cplx slope_source_amplitude(int I, cplx V) {
  const double tp = 6.283185308;
  const int nb = SEGBAS.NBAS;
  const double h = SEGGEO.SEGLEN(I) * 0.5;
  const double gap = std::log((h + h) / SEGGEO.SEGRAD(I)) - 1.0;
  const double d = (SEGBAS.BASB(nb) * std::cos(tp * h) + SEGBAS.BASC(nb) * std::sin(tp * h)) *
                   gap * SEGGEO.WAVLEN;
  // The thin-wire form has no finite amplitude when the segment is e times
  // as long as its radius, or when its own basis piece has no slope at the
  // gap; neither is a gap that the model can drive.  A segment shorter than
  // e radii turns the sign of the gap factor, and with it the imposed
  // current against the voltage (a source that absorbs power): no gap the
  // model can drive either.
  if (!(gap > 0.0) || d == 0.0 || !std::isfinite(d))
    stop_with_message("CURRENT-SLOPE SOURCE ON SEGMENT " + std::to_string(I) +
                      " HAS NO FINITE AMPLITUDE: SEGMENT TOO THICK FOR A GAP SOURCE");
  return cplx(0, -0.01666666667) * V / d;
}

namespace {
// Add amplitude a times the pieces now in SEGBAS to the coefficients.
void add_pieces(cplx a) {
  CURCOF_t& C = CURCOF;
  for (int k = 1; k <= SEGBAS.NBAS; ++k) {
    const int j = SEGBAS.BASJ(k);
    const double pa = SEGBAS.BASA(k), pb = SEGBAS.BASB(k), pc = SEGBAS.BASC(k);
    C.CCAR(j) += pa * a.real();
    C.CCAI(j) += pa * a.imag();
    C.CCBR(j) += pb * a.real();
    C.CCBI(j) += pb * a.imag();
    C.CCCR(j) += pc * a.real();
    C.CCCI(j) += pc * a.imag();
  }
}
}  // namespace

void CURCOEF(cplx* VEC) {
  const int nseg = STRCNT.NSEG;
  // VEC is one-based in the solver's terms: VEC[i - 1] is entry i.
  auto v = [VEC](int i) -> cplx& { return VEC[i - 1]; };
  if (nseg > 0) {
    CURCOF_t& C = CURCOF;
    for (int i = 1; i <= nseg; ++i)
      C.CCAR(i) = C.CCAI(i) = C.CCBR(i) = C.CCBI(i) = C.CCCR(i) = C.CCCI(i) = 0;
    for (int i = 1; i <= nseg; ++i) {
      TBF(i, 1);
      add_pieces(v(i));
    }
    for (int k = 1; k <= EXCIT.NSLPC; ++k) {
      const int i = EXCIT.SLPCSG(k);
      slope_source_basis(i);
      add_pieces(slope_source_amplitude(i, EXCIT.SLPCUR(k)));
    }
    // Current at the segment centre (s = 0): A + C.
    for (int i = 1; i <= nseg; ++i)
      v(i) = cplx(C.CCAR(i) + C.CCCR(i), C.CCAI(i) + C.CCCI(i));
  }
  // Patch unknowns (along t1, t2) to x, y, z; from the last patch back so
  // that the three-entry layout can overwrite the two-entry one in place.
  for (int k = STRCNT.NPAT; k >= 1; --k) {
    const int m = STRCNT.NDIM - k + 1;
    const cplx c1 = v(nseg + 2 * k - 1), c2 = v(nseg + 2 * k);
    v(nseg + 3 * k - 2) = c1 * SEGGEO.SEGLEN(m) + c2 * SEGGEO.PT2X(m);
    v(nseg + 3 * k - 1) = c1 * SEGGEO.SEGCX(m) + c2 * SEGGEO.PT2Y(m);
    v(nseg + 3 * k) = c1 * SEGGEO.SEGCY(m) + c2 * SEGGEO.PT2Z(m);
  }
}
