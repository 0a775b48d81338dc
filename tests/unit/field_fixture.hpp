// Structures with prescribed currents for the far- and near-field tests:
// straight wires whose current coefficients represent a given current
// distribution exactly, so that the radiated field has a closed form.
#pragma once
#include <cmath>
#include <complex>

#include "shared/records.hpp"
#include "tests/test_support.hpp"

namespace fieldfix {

const double TWO_PI = 6.283185308;
// Free-space impedance carried by the field routines, 4 pi times 29.97922085.
const double ETA = 4.0 * 3.141592653589793 * 29.97922085;

struct V3 {
  double x, y, z;
};
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A wire of nseg segments centred at c along unit vector d, total length
// len (wavelengths), appended after the segments already loaded.  Current
// on the wire: I(u) = I0 sin(k (len/2 - |u|)) for the standing wave of a
// centre-fed dipole (u from the centre along d), which on each segment is
// A + B sin(ks) + C cos(ks) exactly.
inline void add_dipole(V3 c, V3 d, double len, int nseg, double rad, std::complex<double> I0,
                       int tag = 1) {
  const double k = TWO_PI;
  const double dl = len / nseg;
  for (int n = 0; n < nseg; ++n) {
    const int i = ++STRCNT.NSEG;
    const double u = -0.5 * len + (n + 0.5) * dl;  // segment centre
    SEGGEO.SEGX(i) = c.x + u * d.x;
    SEGGEO.SEGY(i) = c.y + u * d.y;
    SEGGEO.SEGZ(i) = c.z + u * d.z;
    SEGGEO.SEGLEN(i) = dl;
    SEGGEO.SEGRAD(i) = rad;
    SEGGEO.SEGCX(i) = d.x;
    SEGGEO.SEGCY(i) = d.y;
    SEGSZ.SEGCZ(i) = d.z;
    SEGGEO.ITAG(i) = tag;
    SEGGEO.JCON1(i) = n == 0 ? 0 : i - 1;
    SEGGEO.JCON2(i) = n == nseg - 1 ? 0 : i + 1;
    // sin(k(h - |u+s|)) on a segment wholly on one side of the centre:
    // u+s > 0: sin(k(h-u)) cos(ks) - cos(k(h-u)) sin(ks); u+s < 0: sin(k(h+u)) cos(ks) + cos(k(h+u)) sin(ks).
    const double h = 0.5 * len;
    std::complex<double> B, C;
    if (u > 0) {
      C = I0 * std::sin(k * (h - u));
      B = -I0 * std::cos(k * (h - u));
    } else {
      C = I0 * std::sin(k * (h + u));
      B = I0 * std::cos(k * (h + u));
    }
    CURCOF.CCAR(i) = 0, CURCOF.CCAI(i) = 0;
    CURCOF.CCBR(i) = B.real(), CURCOF.CCBI(i) = B.imag();
    CURCOF.CCCR(i) = C.real(), CURCOF.CCCI(i) = C.imag();
  }
}

// A single short segment with uniform current I0 (constant term only).
inline void add_element(V3 c, V3 d, double len, std::complex<double> I0) {
  const int i = ++STRCNT.NSEG;
  SEGGEO.SEGX(i) = c.x, SEGGEO.SEGY(i) = c.y, SEGGEO.SEGZ(i) = c.z;
  SEGGEO.SEGLEN(i) = len;
  SEGGEO.SEGRAD(i) = 1e-4;
  SEGGEO.SEGCX(i) = d.x, SEGGEO.SEGCY(i) = d.y, SEGSZ.SEGCZ(i) = d.z;
  SEGGEO.JCON1(i) = SEGGEO.JCON2(i) = 0;
  CURCOF.CCAR(i) = I0.real(), CURCOF.CCAI(i) = I0.imag();
  CURCOF.CCBR(i) = CURCOF.CCBI(i) = CURCOF.CCCR(i) = CURCOF.CCCI(i) = 0;
}

// Empty structure in free space at a wavelength of 1 m.
inline void empty_structure() {
  reset_records(500);
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = 0;
  STRCNT.NPAT = 0;
  SEGGEO.WAVLEN = 1.0;
  GNDPAR.IGND = 1;
  GNDPAR.IGTYP = 0;
  GNDPAR.RPMODE = 0;
  GNDPAR.GNDZR = 1.0;
}

}  // namespace fieldfix
