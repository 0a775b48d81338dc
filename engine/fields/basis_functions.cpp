// Current basis functions.
//
// The basis function of segment I is -1 + B sin(ks) + C cos(ks) on I and
// A + B sin(ks) + C cos(ks) on every segment sharing a junction with I
// (s from that segment's centre, k = 2 pi, lengths in wavelengths).  At
// every junction the currents obey Kirchhoff's law and the charge density
// dI/ds on each wire is proportional to its radius factor
//   F = 1 / (ln(2 / (k a)) - gamma),
// the charge of a thin wire of radius a; at a free end the current vanishes
// (or, with the end-cap term, matches the charge on the end cap).  An end
// on the ground plane joins the segment's image; an end joined to a patch
// is treated in the same way.
#include "engine/fields/basis_functions.hpp"

#include <cmath>
#include <cstdlib>

#include "shared/basis_records.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

const double PI = 3.141592654;

// Electrical quantities of segment j: x = pi L (half the electrical
// length), sin x, cos x, sin 2x, cos 2x, 1 - cos 2x and the radius factor.
struct SegQ {
  double s, c, s2, c2, om, f;
};
SegQ seg_quantities(int j, bool central) {
  SegQ q;
  const double x = PI * SEGGEO.SEGLEN(j);
  q.s = std::sin(x);
  q.c = std::cos(x);
  q.s2 = 2.0 * q.s * q.c;
  q.c2 = q.c * q.c - q.s * q.s;
  if (x > double(0.015f)) {
    q.om = central ? 1.0 - q.c2 : (1.0 - q.c * q.c) + q.s * q.s;
  } else {
    // 1 - cos 2x by its series in t = 4 x^2 for short segments.
    const double t = 4.0 * x * x;
    q.om = ((t * 0.0013888889 - 0.041666666667) * t + 0.5) * t;
  }
  q.f = 1.0 / (std::log(1.0 / (PI * SEGGEO.SEGRAD(j))) - 0.577215664);
  return q;
}

// One raw piece of a basis function on neighbour j.
struct Piece {
  int j;
  double a, b, c;
};

// The neighbours met at one end of segment I, with the junction sum G of
// F Omega / sin 2x over them.
struct EndWalk {
  int n = 0;
  double g = 0.0;
  Piece p[MAXBAS];
};

bool code_in_range(int code) { return std::abs(code) <= STRCNT.NSEG; }

// Walk the junction ring at end iend (1 or 2) of segment I, counting the
// neighbours of both ends in `count`.  Returns false on a connection error
// (a ring that reaches a free end or does not close within the limit).
bool walk_end(int I, int iend, int& count, EndWalk& w) {
  w = EndWalk();
  int code = iend == 1 ? SEGGEO.JCON1(I) : SEGGEO.JCON2(I);
  if (code > 10000) code = I;
  if (code == 0) return true;
  int m = iend == 1 ? -1 : 1;
  double sig = -1.0;
  for (;;) {
    if (!code_in_range(code)) return false;
    if (code < 0) {
      code = -code;
    } else {
      sig = -sig;
      m = -m;
    }
    const int j = code;
    if (++count >= MAXBAS) return false;
    const SegQ q = seg_quantities(j, false);
    w.g += q.f * q.om / q.s2;
    Piece pc{j, sig * q.f / q.s2, q.f / (2.0 * q.c), -sig * q.f / (2.0 * q.s)};
    if (j == I) {
      // Ground image or patch join: the segment meets its own image.
      pc.b = -pc.b;
      w.p[w.n++] = pc;
      return true;
    }
    w.p[w.n++] = pc;
    const int next = m == 1 ? SEGGEO.JCON2(j) : SEGGEO.JCON1(j);
    if (std::abs(next) == I) return true;
    if (next == 0) return false;
    code = next;
  }
}

// Self piece of segment I and the scale factors P (end-1 pieces) and Q
// (end-2 pieces), from the junction sums of both ends and the end-cap term
// x of a free end.
struct SelfPiece {
  double p = 0, q = 0, b = 0, c = 0;
};
SelfPiece self_piece(int I, double x, const EndWalk& e1, const EndWalk& e2) {
  const SegQ q = seg_quantities(I, true);
  const double f = q.f, g1 = e1.g, g2 = e2.g;
  SelfPiece sp;
  if (e1.n > 0 && e2.n > 0) {
    const double d = (f * f - g1 * g2) * q.s2 + f * (g1 + g2) * q.c2;
    sp.p = (f * q.om + g2 * q.s2) / d;
    sp.q = -(f * q.om + g1 * q.s2) / d;
    sp.b = f * (sp.p + sp.q) * q.s / q.s2;
    sp.c = f * (sp.p - sp.q) * q.c / q.s2;
  } else if (e2.n > 0) {
    sp.q = -(x * q.s2 + q.om) / ((f - x * g2) * q.s2 + (x * f + g2) * q.c2);
    const double d2 = q.c2 - x * q.s2;
    sp.b = ((q.c - x * q.s) * f * sp.q + q.s) / d2;
    sp.c = ((x * q.c + q.s) * f * sp.q + q.c) / d2;
  } else if (e1.n > 0) {
    sp.p = (x * q.s2 + q.om) / ((f - x * g1) * q.s2 + (x * f + g1) * q.c2);
    const double d2 = q.c2 - x * q.s2;
    sp.b = ((q.c - x * q.s) * f * sp.p - q.s) / d2;
    sp.c = (q.c - (x * q.c + q.s) * f * sp.p) / d2;
  } else {
    sp.b = 0.0;
    sp.c = 1.0 / (q.c - x * q.s);
  }
  return sp;
}

// End-cap term of segment I: the charge on a flat end cap of the wire.
double end_cap(int I) {
  const double xa = PI * SEGGEO.SEGRAD(I);
  return xa * (1.0 - 0.5 * xa * xa) / (1.0 - xa * xa);
}

void scale_end1(Piece& pc, const SelfPiece& sp) {
  pc.a *= sp.p;
  pc.b *= sp.p;
  pc.c *= sp.p;
}
void scale_end2(Piece& pc, const SelfPiece& sp) {
  pc.a *= -sp.q;
  pc.b *= sp.q;
  pc.c *= -sp.q;
}

[[noreturn]] void connection_error(const Format& f, int seg) {
  WRITE(REPORT, f, seg);
  stop_run(STATUS_FAILED);
}

}  // namespace

void SBF(int I, int K, double& PA, double& PB, double& PC) {
  PA = PB = PC = 0.0;
  int found = 0;
  int count = 0;
  EndWalk w[2];
  for (int iend = 1; iend <= 2; ++iend) {
    if (!walk_end(I, iend, count, w[iend - 1]))
      connection_error(FMT("(43H SBF - SEGMENT CONNECTION ERROR FOR SEGMENT,I5)"), I);
    for (int n = 0; n < w[iend - 1].n; ++n) {
      const Piece& pc = w[iend - 1].p[n];
      if (pc.j == K) {
        PA = pc.a;
        PB = pc.b;
        PC = pc.c;
        found = iend;
      }
    }
  }
  const SelfPiece sp = self_piece(I, end_cap(I), w[0], w[1]);
  Piece pk{K, PA, PB, PC};
  if (found == 1) scale_end1(pk, sp);
  if (found == 2) scale_end2(pk, sp);
  PA = pk.a;
  PB = pk.b;
  PC = pk.c;
  if (K != I) return;
  PA = PA - 1.0;
  PB = PB + sp.b;
  PC = PC + sp.c;
}

void TBF(int I, int CAPSW) {
  SEGBAS_t& B = SEGBAS;
  B.NBAS = 0;
  int count = 0;
  EndWalk w[2];
  for (int iend = 1; iend <= 2; ++iend)
    if (!walk_end(I, iend, count, w[iend - 1]))
      connection_error(FMT("(43H TBF - SEGMENT CONNECTION ERROR FOR SEGMENT,I5)"), I);
  const SelfPiece sp = self_piece(I, CAPSW != 0 ? end_cap(I) : 0.0, w[0], w[1]);
  for (int iend = 1; iend <= 2; ++iend) {
    for (int n = 0; n < w[iend - 1].n; ++n) {
      Piece pc = w[iend - 1].p[n];
      if (iend == 1)
        scale_end1(pc, sp);
      else
        scale_end2(pc, sp);
      ++B.NBAS;
      B.BASJ(B.NBAS) = pc.j;
      B.BASA(B.NBAS) = pc.a;
      B.BASB(B.NBAS) = pc.b;
      B.BASC(B.NBAS) = pc.c;
    }
  }
  ++B.NBAS;
  B.BASJ(B.NBAS) = I;
  B.BASA(B.NBAS) = -1.0;
  B.BASB(B.NBAS) = sp.b;
  B.BASC(B.NBAS) = sp.c;
}

void TRIO(int J) {
  SEGBAS_t& B = SEGBAS;
  const Format& err = FMT("(44H TRIO - SEGMENT CONNENTION ERROR FOR SEGMENT,I5)");
  B.NBAS = 0;
  for (int iend = 1; iend <= 2; ++iend) {
    int code = iend == 1 ? SEGGEO.JCON1(J) : SEGGEO.JCON2(J);
    if (code > 10000 || code == 0) continue;
    int m = iend == 1 ? -1 : 1;
    for (;;) {
      if (!code_in_range(code)) connection_error(err, J);
      if (code < 0) {
        code = -code;
      } else {
        m = -m;
      }
      if (code == J) break;
      const int j = code;
      ++B.NBAS;
      if (B.NBAS >= MAXBAS) connection_error(err, J);
      SBF(j, J, B.BASA(B.NBAS), B.BASB(B.NBAS), B.BASC(B.NBAS));
      B.BASJ(B.NBAS) = j;
      code = m == 1 ? SEGGEO.JCON2(j) : SEGGEO.JCON1(j);
      if (code == 0) connection_error(err, J);
    }
  }
  ++B.NBAS;
  SBF(J, J, B.BASA(B.NBAS), B.BASB(B.NBAS), B.BASC(B.NBAS));
  B.BASJ(B.NBAS) = J;
}
