#include "engine/excitation/slope_source.hpp"

#include <cmath>

#include "engine/excitation/current_coefficients.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "engine/fields/segment_efield.hpp"
#include "engine/fields/segment_hfield.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"

// The imposed current Ic (basis function of the source segment, formed
// with end 1 free) radiates E on every segment and H on every patch; that
// field is subtracted from the excitation (tangential E on segments, the
// patch equations take the tangential H), and its drop across a loaded
// segment is added.
void SLPSRC(int ISEG, cplx V, cplx* RHS) {
  auto rhs = [RHS](int i) -> cplx& { return RHS[i - 1]; };
  const SEGGEO_t& G = SEGGEO;
  const int nseg = STRCNT.NSEG;
  slope_source_basis(ISEG);
  const cplx ic = slope_source_amplitude(ISEG, V);

  EXCIT.NSLPC += 1;
  EXCIT.SLPCUR(EXCIT.NSLPC) = V;
  EXCIT.SLPCSG(EXCIT.NSLPC) = ISEG;

  const bool loaded = LOADZ.NLOADC > 0 || LOADZ.LDNGF > 0;
  SRCELM_t& S = SRCELM;
  for (int k = 1; k <= SEGBAS.NBAS; ++k) {
    const int j = SEGBAS.BASJ(k);
    const double ba = SEGBAS.BASA(k), bb = SEGBAS.BASB(k), bc = SEGBAS.BASC(k);
    load_segment_source(j);
    if (S.ELEK != 0) {
      S.ELEND1 = extended_end_code(j, 1);
      S.ELEND2 = extended_end_code(j, 2);
    }
    for (int i2 = 1; i2 <= nseg; ++i2) {
      SEGFLD(G.SEGX(i2), G.SEGY(i2), G.SEGZ(i2), G.SEGRAD(i2), i2 - j);
      const double sx = G.SEGCX(i2), sy = G.SEGCY(i2), sz = SEGSZ.SEGCZ(i2);
      const cplx e0 = sx * S.ELFLD(1) + sy * S.ELFLD(2) + sz * S.ELFLD(3);
      const cplx e1 = sx * S.ELFLD(4) + sy * S.ELFLD(5) + sz * S.ELFLD(6);
      const cplx e2 = sx * S.ELFLD(7) + sy * S.ELFLD(8) + sz * S.ELFLD(9);
      rhs(i2) -= (ba * e0 + bb * e1 + bc * e2) * ic;
    }
    for (int m = 1; m <= STRCNT.NPAT; ++m) {
      const int p = STRCNT.NDIM - m + 1;
      const double sg = SEGSZ.SEGCZ(p);
      SEGHFLD(G.SEGX(p), G.SEGY(p), G.SEGZ(p), 0.0);
      const cplx hx = ba * S.ELFLD(1) + bb * S.ELFLD(4) + bc * S.ELFLD(7);
      const cplx hy = ba * S.ELFLD(2) + bb * S.ELFLD(5) + bc * S.ELFLD(8);
      const cplx hz = ba * S.ELFLD(3) + bb * S.ELFLD(6) + bc * S.ELFLD(9);
      const cplx h2 = G.PT2X(p) * hx + G.PT2Y(p) * hy + G.PT2Z(p) * hz;
      const cplx h1 = G.SEGLEN(p) * hx + G.SEGCX(p) * hy + G.SEGCY(p) * hz;
      rhs(nseg + 2 * m - 1) += sg * h2 * ic;
      rhs(nseg + 2 * m) += sg * h1 * ic;
    }
    if (loaded) rhs(j) += LOADZ.LOADIMP(j) * ic * (ba + bc);
  }
}
