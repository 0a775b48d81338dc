#include "model/impedance_table.hpp"

#include <cmath>

#include "model/segment_lookup.hpp"
#include "shared/fmt.hpp"
#include "shared/int_power.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"

// Five slots per frequency (resistance, reactance, magnitude, phase, one
// unused) in RUNSTA.ZINTAB, a table of its own beside the receiving-pattern
// magnitudes, so that both reports of a deck can be right.
void store_input_impedance() {
  RUNSTA_t& R = RUNSTA;
  if (R.ZNMODE == 0) return;
  // Frequencies beyond the table's room are not stored (the product in 64
  // bits: the frequency number may be any count up to the largest integer).
  if (5LL * R.IFREQ - 4 > MAXZTB - 3) return;
  const int k = 5 * R.IFREQ - 4;
  const cplx z = NETWRK.ZINPUT;
  R.ZINTAB(k) = z.real();
  R.ZINTAB(k + 1) = z.imag();
  R.ZINTAB(k + 2) = std::abs(z);
  R.ZINTAB(k + 3) = ZPHASE(z);
  if (R.ZNMODE != 2 && R.ZINTAB(k + 2) > R.ZNFAC) R.ZNFAC = R.ZINTAB(k + 2);
}

void print_impedance_table() {
  RUNSTA_t& R = RUNSTA;
  if (R.ZNMODE == 0) return;
  // With no voltage source left in the lists the table has no source
  // segment; it is printed with segment 0.
  int seg = 0;
  if (EXCIT.NSLP > 0) seg = EXCIT.SLPSEG(EXCIT.NSLP);
  else if (EXCIT.NAPP > 0) seg = EXCIT.APPSEG(EXCIT.NAPP);
  int n = R.NFREQ;
  const int nmax = (MAXZTB - 3 + 4) / 5;  // 40 frequencies
  const bool truncated = n > nmax;
  if (truncated) n = nmax;

  // A normalisation value of 0 (the card asked for normalisation to its F3
  // and gave 0) would divide by zero: the largest stored magnitude is used
  // instead, as when no value is given.
  double norm = R.ZNFAC;
  if (norm == 0) {
    for (int j = 1; j <= n; ++j) norm = std::fmax(norm, R.ZINTAB(5 * j - 2));
    if (norm == 0) norm = 1;
    R.ZNFAC = norm;
  }
  WRITE(REPORT,
        FMT("(/,/,/,36X,32H- - - INPUT IMPEDANCE DATA - - -,/,45X,18HSOURCE SEGMENT NO.,I4,/,"
            "45X,21HNORMALIZATION FACTOR=,1P,E12.5,/,/,7X,5HFREQ.,13X,"
            "34H-  -  UNNORMALIZED IMPEDANCE  -  -,21X,32H-  -  NORMALIZED IMPEDANCE  -  -,/,"
            "19X,10HRESISTANCE,4X,9HREACTANCE,6X,9HMAGNITUDE,4X,5HPHASE,7X,10HRESISTANCE,4X,"
            "9HREACTANCE,6X,9HMAGNITUDE,4X,5HPHASE,/,8X,3HMHZ,11X,4HOHMS,10X,4HOHMS,11X,"
            "4HOHMS,5X,7HDEGREES,47X,7HDEGREES,/)"),
        seg, R.ZNFAC);
  if (truncated)
    WRITE(REPORT,
          FMT("(/,/,/,4X,62HSTORAGE FOR IMPEDANCE NORMALIZATION TOO SMALL, ARRAY TRUNCATED)"));
  const double fmhz = GNDELEC.FMHZ;
  double f = R.FSTYPE == 1 ? fmhz / ipow(R.FSTEP, R.NFREQ - 1)
                           : fmhz - (R.NFREQ - 1) * R.FSTEP;
  for (int j = 1; j <= n; ++j) {
    const int k = 5 * j - 4;
    const double t[4] = {R.ZINTAB(k), R.ZINTAB(k + 1), R.ZINTAB(k + 2), R.ZINTAB(k + 3)};
    WRITE(REPORT,
          FMT("(3X,F9.3,2X,1P,2(2X,E12.5),3X,E12.5,2X,0P,F7.2,2X,1P,2(2X,E12.5),3X,E12.5,2X,"
              "0P,F7.2)"),
          f, t[0], t[1], t[2], t[3], t[0] / norm, t[1] / norm, t[2] / norm, t[3]);
    f = R.FSTYPE == 1 ? f * R.FSTEP : f + R.FSTEP;
  }
  WRITE(REPORT, FMT("(/,/,/,/,/)"));
}
