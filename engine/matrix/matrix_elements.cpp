#include "engine/matrix/matrix_elements.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/fields/basis_functions.hpp"
#include "engine/fields/patch_fields.hpp"
#include "engine/fields/segment_efield.hpp"
#include "engine/fields/segment_hfield.hpp"
#include "shared/basis_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"

namespace {

constexpr double PI = 3.141592654;

// Address of the entry of local row r and matrix column u under a storage
// mode (0 normal, 1 transposed, 2 transposed and split at LD1).
inline cplx& entry(cplx* MA1, int LD1, cplx* MA2, int LD2, int mode, int r, int u) {
  if (mode == 0) return MA1[(r - 1) + static_cast<long>(LD1) * (u - 1)];
  if (mode == 2 && u > LD1) return MA2[(u - LD1 - 1) + static_cast<long>(LD2) * (r - 1)];
  return MA1[(u - 1) + static_cast<long>(LD1) * (r - 1)];
}

// Real vector times three consecutive complex field components.
inline cplx dot(double x, double y, double z, int f) {
  return x * SRCELM.ELFLD(f) + y * SRCELM.ELFLD(f + 1) + z * SRCELM.ELFLD(f + 2);
}

// Add the basis pieces of the source segment, weighted by the projected
// fields of its constant, sine and cosine terms, into local row r.
void add_pieces(cplx Pk, cplx Ps, cplx Pc, cplx* MA1, int LD1, cplx* MA2, int LD2, int mode,
                int r) {
  for (int n = 1; n <= SEGBAS.NBAS; ++n) {
    const cplx v = SEGBAS.BASA(n) * Pk + SEGBAS.BASB(n) * Ps + SEGBAS.BASC(n) * Pc;
    entry(MA1, LD1, MA2, LD2, mode, r, SEGBAS.BASJ(n)) += v;
  }
}

// Own basis current of segment I at its end joined to a patch (e = -1 end
// 1, +1 end 2), times e: the weight of the junction field OUT(9).
double junction_weight(int I, int e) {
  const int n = SEGBAS.NBAS;
  const double x = PI * SEGGEO.SEGLEN(I) * e;
  return (SEGBAS.BASA(n) + SEGBAS.BASB(n) * std::sin(x) + SEGBAS.BASC(n) * std::cos(x)) * e;
}

}  // namespace

bool quarters_cross_rows(int pf, int pl, int i1, int i2) {
  int quarter = 1;
  for (int I = i1; I <= i2; ++I) {
    if (quarter != 1) return true;
    int p = 0;
    if (SEGGEO.JCON1(I) > 9999) p = SEGGEO.JCON1(I) - 10000;
    if (SEGGEO.JCON2(I) > 9999) p = SEGGEO.JCON2(I) - 10000;
    if (GNDPAR.IGND < 1) continue;
    for (int P = pf; P <= pl; ++P)
      if (P == p || quarter > 1) quarter = quarter == 4 ? 1 : quarter + 1;
  }
  return false;
}

int extended_end_code(int J, int iend) {
  const int code = iend == 1 ? SEGGEO.JCON1(J) : SEGGEO.JCON2(J);
  if (code == 0) return 1;
  if (code == J) {
    const double cx = SEGGEO.SEGCX(J), cy = SEGGEO.SEGCY(J);
    return cx * cx + cy * cy <= 1e-8 ? 0 : 2;
  }
  if (code > 9999) return 2;
  const int k = std::abs(code);
  bool back;
  if (iend == 1)
    back = code < 0 ? SEGGEO.JCON1(k) == -J : SEGGEO.JCON2(k) == J;
  else
    back = code < 0 ? SEGGEO.JCON2(k) == -J : SEGGEO.JCON1(k) == J;
  if (!back) return 2;
  const double c = SEGGEO.SEGCX(J) * SEGGEO.SEGCX(k) + SEGGEO.SEGCY(J) * SEGGEO.SEGCY(k) +
                   SEGSZ.SEGCZ(J) * SEGSZ.SEGCZ(k);
  if (std::abs(c) < 0.999999) return 2;
  if (std::abs(SEGGEO.SEGRAD(k) / SEGGEO.SEGRAD(J) - 1.0) > 1e-6) return 2;
  return 0;
}

// Tangential electric field at the centre of each observation segment I
// (at its surface radius) of the basis function pieces on source segment J:
// Z(I, u) += sum over pieces of A Ek + B Es + C Ec projected on I.
void ZWIRWI(int J, int I1, int I2, cplx* MA1, int LD1, cplx* MA2, int LD2, int KSTORE) {
  const int mode = KSTORE == 0 || KSTORE == 2 ? KSTORE : 1;
  load_segment_source(J);
  if (SRCELM.ELEK != 0) {
    SRCELM.ELEND1 = extended_end_code(J, 1);
    SRCELM.ELEND2 = extended_end_code(J, 2);
  }
  for (int I = I1; I <= I2; ++I) {
    SEGFLD(SEGGEO.SEGX(I), SEGGEO.SEGY(I), SEGGEO.SEGZ(I), SEGGEO.SEGRAD(I), I - J);
    const double cx = SEGGEO.SEGCX(I), cy = SEGGEO.SEGCY(I), cz = SEGSZ.SEGCZ(I);
    add_pieces(dot(cx, cy, cz, 1), dot(cx, cy, cz, 4), dot(cx, cy, cz, 7), MA1, LD1, MA2, LD2,
               mode, I - I1 + 1);
  }
}

// Magnetic-field equations of the patches: the tangential H of the source
// segment at the patch centre, row 2p-1 along t2, row 2p along t1, with the
// sign of the outward normal: Z = -w v.H.
void ZPATWI(int J, int I1, int I2, cplx* MA1, int LD1, cplx* MA2, int LD2, int KSTORE) {
  const int mode = KSTORE == 0 || KSTORE == 2 ? KSTORE : 1;
  load_segment_source(J);
  for (int I = I1; I <= I2; ++I) {
    const int k = STRCNT.NDIM + 1 - (I + 1) / 2;
    const bool odd = I % 2 == 1;
    if (odd || I == I1) SEGHFLD(SEGGEO.SEGX(k), SEGGEO.SEGY(k), SEGGEO.SEGZ(k), 0.0);
    double vx, vy, vz;
    if (odd) {
      vx = SEGGEO.PT2X(k), vy = SEGGEO.PT2Y(k), vz = SEGGEO.PT2Z(k);
    } else {
      vx = SEGGEO.SEGLEN(k), vy = SEGGEO.SEGCX(k), vz = SEGGEO.SEGCY(k);
    }
    const double w = -SEGSZ.SEGCZ(k);
    add_pieces(w * dot(vx, vy, vz, 1), w * dot(vx, vy, vz, 4), w * dot(vx, vy, vz, 7), MA1, LD1,
               MA2, LD2, mode, I - I1 + 1);
  }
}

// Electric field of the patch currents along the observation segments, with
// the field of the current that flows from a wire into the four quarters of
// the patch it ends on.
void ZWIRPA(int P1, int P2, int I1, int I2, cplx* MA1, cplx* MA2, int IOFF, int LD1,
            int KSTORE) {
  FArr1<cplx, 9> OUT;
  if (KSTORE < 0) {
    const int J = P1;
    if (J < I1 || J > I2) return;
    int p, e;
    if (SEGGEO.JCON1(J) > 9999) {
      p = SEGGEO.JCON1(J) - 10000, e = -1;
    } else if (SEGGEO.JCON2(J) > 9999) {
      p = SEGGEO.JCON2(J) - 10000, e = 1;
    } else {
      return;
    }
    if (p > STRCNT.NPATF) return;
    load_patch_source(p);
    SRCELM.ELIMG = 1;
    JNCEFLD(SEGGEO.SEGX(J), SEGGEO.SEGY(J), SEGGEO.SEGZ(J), SEGGEO.SEGCX(J), SEGGEO.SEGCY(J),
            SEGSZ.SEGCZ(J), OUT);
    const int u = SEGBAS.BASJ(SEGBAS.NBAS);
    MA2[(J - I1) + static_cast<long>(LD1) * (u - 1)] += junction_weight(J, e) * OUT(9);
    return;
  }
  const bool normal = KSTORE == 0;
  auto at = [&](cplx* MA, int r, int u) -> cplx& {
    return normal ? MA[(r - 1) + static_cast<long>(LD1) * (u - 1)]
                  : MA[(u - 1) + static_cast<long>(LD1) * (r - 1)];
  };
  int quarter = 1;
  for (int I = I1; I <= I2; ++I) {
    const int r = I - I1 + 1;
    int p = 0, e = 0;
    if (SEGGEO.JCON1(I) > 9999) p = SEGGEO.JCON1(I) - 10000, e = -1;
    if (SEGGEO.JCON2(I) > 9999) p = SEGGEO.JCON2(I) - 10000, e = 1;
    const double xi = SEGGEO.SEGX(I), yi = SEGGEO.SEGY(I), zi = SEGGEO.SEGZ(I);
    const double cx = SEGGEO.SEGCX(I), cy = SEGGEO.SEGCY(I), cz = SEGSZ.SEGCZ(I);
    for (int P = P1; P <= P2; ++P) {
      const int c1 = 2 * (P - P1) + 1, c2 = c1 + 1;
      load_patch_source(P);
      for (int m = 1; m <= GNDPAR.IGND; ++m) {
        SRCELM.ELIMG = m;
        if (m == 1 && (P == p || quarter > 1)) {
          if (quarter == 1) {
            // The four quarters share one junction-field evaluation.
            JNCEFLD(xi, yi, zi, cx, cy, cz, OUT);
            TRIO(I);
            int col = I - IOFF;
            if (I <= STRCNT.NSEGF)
              col = (STRCNT.NSEG - STRCNT.NSEGF) + 2 * (STRCNT.NPAT - STRCNT.NPATF) +
                    SEGGEO.JNCIDX(I);
            const cplx term = junction_weight(I, e) * OUT(9);
            at(MA2, r, col) += term;
            SRCELM.ELFLD(7) = term;
          }
          at(MA1, r, c1) = OUT(quarter);
          at(MA1, r, c2) = OUT(4 + quarter);
          quarter = quarter == 4 ? 1 : quarter + 1;
        } else {
          DIPFLD(xi, yi, zi);
          at(MA1, r, c1) += dot(cx, cy, cz, 1);
          at(MA1, r, c2) += dot(cx, cy, cz, 4);
        }
      }
    }
  }
}

// Magnetic-field equations of the patches for patch sources: the tangential
// H of each source current at the observation patch centre, with the jump
// of half the surface current on the patch itself (n x H = J on the
// surface: +-0.5 on the self terms).
void ZPATPA(int P1, int P2, int I1, int I2, cplx* MA1, int LD1, int KSTORE) {
  const bool normal = KSTORE == 0;
  auto at = [&](int row, int col) -> cplx& {
    const int r = row - I1 + 1;
    return normal ? MA1[(r - 1) + static_cast<long>(LD1) * (col - 1)]
                  : MA1[(col - 1) + static_cast<long>(LD1) * (r - 1)];
  };
  for (int q = (I1 + 1) / 2; q <= (I2 + 1) / 2; ++q) {
    const int k = STRCNT.NDIM + 1 - q;
    const double w = SEGSZ.SEGCZ(k);
    const double u1x = w * SEGGEO.SEGLEN(k), u1y = w * SEGGEO.SEGCX(k), u1z = w * SEGGEO.SEGCY(k);
    const double u2x = w * SEGGEO.PT2X(k), u2y = w * SEGGEO.PT2Y(k), u2z = w * SEGGEO.PT2Z(k);
    const int odd = 2 * q - 1, even = 2 * q;
    const bool put_odd = odd >= I1, put_even = odd < I2;
    for (int P = P1; P <= P2; ++P) {
      load_patch_source(P);
      PATHFLD(SEGGEO.SEGX(k), SEGGEO.SEGY(k), SEGGEO.SEGZ(k));
      cplx e11 = -dot(u2x, u2y, u2z, 1), e12 = -dot(u2x, u2y, u2z, 4);
      cplx e21 = -dot(u1x, u1y, u1z, 1), e22 = -dot(u1x, u1y, u1z, 4);
      if (P == q) {
        e11 -= 0.5;
        e22 += 0.5;
      }
      const int c1 = 2 * (P - P1) + 1, c2 = c1 + 1;
      if (put_odd) {
        at(odd, c1) = e11;
        at(odd, c2) = e12;
      }
      if (put_even) {
        at(even, c1) = e21;
        at(even, c2) = e22;
      }
    }
  }
}
