/*
 * Turns a solved current vector into REPORT tables and, where requested, PLOT records.
 * report_currents must run first: it rebuilds STRLOSS, which report_power_budget subtracts from
 * the input power. For receiving patterns it also leaves one magnitude per incidence angle in
 * NRMTAB, and report_receiving_pattern normalises these once the angles are done. The segment
 * tables pick their rows in a serial pass and then format them through table_lines on the threads.
 */
#include "model/current_reports.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "model/segment_lookup.hpp"
#include "results/decibel.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "shared/thread_pool.hpp"

namespace {

// Selection of segments by tag and a range of positions within the tag
// (tag 0: absolute segment numbers).  `count` walks with the segments and
// must start at 0 before segment 1.
bool selected(int tag, int from, int to, int i, int& count) {
  // A segment with another tag leaves count alone, so from and to are positions within the tag:
  // tag 3 with range 2 to 2 picks the second segment tagged 3. With tag 0, count equals i.
  if (tag != 0 && SEGGEO.ITAG(i) != tag) return false;
  ++count;
  return from <= count && count <= to;
}

bool voltage_excitation(int extype) { return extype == 0 || extype == 5 || extype < 0; }

// The lines of a table, line(k) for k = 0 .. n-1, formatted on the threads
// in blocks of 256; their records come out in the order of k.
void table_lines(int n, const std::function<void(int)>& line) {
  constexpr int BLOCK = 256;
  // The block count rounds up: 600 lines make 3 blocks, the last holding k = 512 to 599, and n = 0
  // makes none. Blocks may run at the same time, so line(k) must not write state that other lines
  // use.
  parallel_for((n + BLOCK - 1) / BLOCK, [&](int b) {
    for (int k = b * BLOCK; k < std::min(n, (b + 1) * BLOCK); ++k) line(k);
  });
}

}  // namespace

std::string plane_wave_type_text(int extype) {
  switch (extype) {
    case 1: return "LINEAR";
    case 2: return "RIGHT ";
    case 3: return "LEFT  ";
    default: return "      ";
  }
}

void report_currents() {
  RUNSTA_t& R = RUNSTA;
  // Cleared before the early return, so a structure without segments reports zero loss instead of
  // the previous solution's.
  FLDPAR.STRLOSS = 0;
  if (STRCNT.NSEG <= 0) return;
  const int ptmode = R.PTMODE;
  // PTMODE -1 prints no table, values below -1 list all segments, and 0 lists the selected ones.
  // Positive values give receiving-pattern lines, except 3, which only stores magnitudes.
  if (ptmode <= 0 && ptmode != -1) {
    WRITE(REPORT, FMT("(/,/,/,29X,'- - - CURRENTS AND LOCATION - - -',/,/,33X,"
                      "'DISTANCES IN WAVELENGTHS')"));
    WRITE(REPORT, FMT("(/,/,2X,'SEG.',2X,'TAG',4X,'COORD. OF SEG. CENTER',5X,'SEG.',12X,"
                      "'- - - CURRENT (AMPS) - - -',/,2X,'NO.',3X,'NO.',5X,'X',8X,'Y',8X,"
                      "'Z',6X,'LENGTH',5X,'REAL',8X,'IMAG.',7X,'MAG.',8X,'PHASE')"));
  } else if (ptmode > 0 && ptmode != 3 && R.EXICNT == 1) {
    // This function runs once per incidence angle, so the heading is written at the first angle
    // only and later angles add lines beneath it.
    WRITE(REPORT,
          FMT("(/,/,/,33X,'- - - RECEIVING PATTERN PARAMETERS - - -',/,43X,'ETA=',F7.2,"
              "' DEGREES',/,43X,'TYPE -',A6,/,43X,'AXIAL RATIO=',F6.3,/,/,11X,'THETA',6X,"
              "'PHI',10X,'-  CURRENT  -',9X,'SEG',/,11X,'(DEG)',5X,'(DEG)',7X,'MAGNITUDE',"
              "4X,'PHASE',6X,'NO.',/)"),
          R.EXVAL3, plane_wave_type_text(FLDPAR.EXTYPE), FLDPAR.EXVAL6);
  }
  const bool loaded = LOADZ.NLOADC != 0 || LOADZ.LDNGF != 0;
  int count = 0;
  std::vector<int> lines;  // segments with a line in the table
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    R.SEGCUR = SEGGEO.WAVLEN * CURVEC(i);
    const double mag = std::abs(R.SEGCUR);
    const cplx zl = LOADZ.LOADIMP(i);
    // Summed ahead of the print tests, so the loss covers unlisted segments too. The half is for
    // peak amplitudes: 2 A through a real part of 10 over length 0.1 adds 0.5 * 4 * 10 * 0.1 = 2
    // W.
    if (loaded && std::fabs(zl.real()) >= 1.0E-20)
      FLDPAR.STRLOSS += 0.5 * mag * mag * zl.real() * SEGGEO.SEGLEN(i);
    if (ptmode == -1) continue;
    bool line = ptmode < -1;
    if (!line) {
      if (!selected(R.PTTAG, R.PTFROM, R.PTTO, i, count)) continue;
      if (ptmode == 0) {
        line = true;
      } else {
        // The angle counter is the table index, which is the order report_receiving_pattern reads
        // back. Angles beyond MAXZTB are not stored. If several segments are selected, the last
        // one's magnitude and number remain.
        if (ptmode > 1 && R.EXICNT <= MAXZTB) {
          R.NRMTAB(R.EXICNT) = mag;
          R.RCVSEG = i;
        }
        if (ptmode != 3)
          WRITE(REPORT, FMT("(10X,2(F7.2,3X),1X,1P,E11.4,3X,0P,F7.2,4X,I5)"), R.EXVAL1,
                R.EXVAL2, mag, ZPHASE(R.SEGCUR), i);
      }
    }
    if (line) lines.push_back(i);
  }
  table_lines(static_cast<int>(lines.size()), [&](int k) {
    const int i = lines[k];
    // Computed again into a local because R.SEGCUR is shared and these lines run on several
    // threads.
    const cplx cur = SEGGEO.WAVLEN * CURVEC(i);
    const double mag = std::abs(cur);
    const double ph = ZPHASE(cur);
    WRITE(REPORT, FMT("(1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3)"), i, SEGGEO.ITAG(i),
          SEGGEO.SEGX(i), SEGGEO.SEGY(i), SEGGEO.SEGZ(i), SEGGEO.SEGLEN(i), cur.real(), cur.imag(),
          mag, ph);
    if (PLTFLG.PLKIND == 1) {
      if (PLTFLG.PLOPT1 == 1)
        WRITEFREE(PLOT, cur);
      else if (PLTFLG.PLOPT1 == 2)
        WRITEFREE(PLOT, mag, ph);
    }
  });
}

void report_charges() {
  const RUNSTA_t& R = RUNSTA;
  if (R.PQMODE == -1 || STRCNT.NSEG <= 0) return;
  WRITE(REPORT,
        FMT("(/,/,/,34X,28H- - - CHARGE DENSITIES - - -,/,/,36X,24HDISTANCES IN WAVELENGTHS,"
            "/,/,/,2X,4HSEG.,2X,3HTAG,4X,21HCOORD. OF SEG. CENTER,5X,4HSEG.,10X,"
            "31HCHARGE DENSITY (COULOMBS/METER),/,2X,3HNO.,3X,3HNO.,5X,1HX,8X,1HY,8X,1HZ,6X,"
            "6HLENGTH,5X,4HREAL,8X,5HIMAG.,7X,4HMAG.,8X,5HPHASE)"));
  // Charge per metre from the continuity equation: q = j I' / omega, with
  // I' = 2 pi B / WAVLEN at the centre; 1E-6 / FMHZ collects the constants.
  const double f = 1.0E-6 / GNDELEC.FMHZ;
  int count = 0;
  std::vector<int> lines;
  // PQMODE -2 takes all segments without calling selected; count is then unused.
  for (int i = 1; i <= STRCNT.NSEG; ++i)
    if (R.PQMODE == -2 || selected(R.PQTAG, R.PQFROM, R.PQTO, i, count)) lines.push_back(i);
  table_lines(static_cast<int>(lines.size()), [&](int k) {
    const int i = lines[k];
    // This is j * f * B written out: B = 1 + 2j gives q = -2f + jf.
    const cplx q(-f * CURCOF.CCBI(i), f * CURCOF.CCBR(i));
    WRITE(REPORT, FMT("(1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3)"), i, SEGGEO.ITAG(i),
          SEGGEO.SEGX(i), SEGGEO.SEGY(i), SEGGEO.SEGZ(i), SEGGEO.SEGLEN(i), q.real(), q.imag(),
          std::abs(q), ZPHASE(q));
  });
}

void report_patch_currents() {
  if (STRCNT.NPAT <= 0) return;
  WRITE(REPORT,
        FMT("(/,/,/,/,41X,38H- - - - SURFACE PATCH CURRENTS - - - -,/,/,50X,"
            "23HDISTANCE IN WAVELENGTHS,/,50X,21HCURRENT IN AMPS/METER,/,/,28X,"
            "26H- - SURFACE COMPONENTS - -,19X,34H- - - RECTANGULAR COMPONENTS - - -,/,6X,"
            "12HPATCH CENTER,6X,16HTANGENT VECTOR 1,3X,16HTANGENT VECTOR 2,11X,1HX,19X,1HY,"
            "19X,1HZ,/,5X,1HX,6X,1HY,6X,1HZ,5X,4HMAG.,7X,5HPHASE,3X,4HMAG.,7X,5HPHASE,"
            "3(4X,4HREAL,6X,6HIMAG. ))"));
  const int nseg = STRCNT.NSEG;
  table_lines(STRCNT.NPAT, [&](int k0) {
    const int k = k0 + 1;
    // Patches are stored downward from the top of the geometry arrays: with NDIM = 1000, patch 1
    // is at 1000 and patch 3 at 998.
    const int p = STRCNT.NDIM + 1 - k;
    // Each patch has three entries, x, y and z, after the segment currents: with 10 segments,
    // patch 2 uses 14 to 16.
    const cplx ex = CURVEC(nseg + 3 * k - 2), ey = CURVEC(nseg + 3 * k - 1),
               ez = CURVEC(nseg + 3 * k);
    // For a patch, SEGLEN, SEGCX and SEGCY hold the x, y and z of the first tangent vector, so c1
    // and c2 are dot products with the two tangents. frequency_setup leaves these entries unscaled
    // for patches.
    const cplx c1 = ex * SEGGEO.SEGLEN(p) + ey * SEGGEO.SEGCX(p) + ez * SEGGEO.SEGCY(p);
    const cplx c2 = ex * SEGGEO.PT2X(p) + ey * SEGGEO.PT2Y(p) + ez * SEGGEO.PT2Z(p);
    WRITE(REPORT, FMT("(1X,I4,/,1X,3F7.3,2(1P,E11.4,0P,F8.2),1P,6E10.2)"), k, SEGGEO.SEGX(p),
          SEGGEO.SEGY(p), SEGGEO.SEGZ(p), std::abs(c1), ZPHASE(c1), std::abs(c2), ZPHASE(c2),
          ex, ey, ez);
    if (PLTFLG.PLKIND == 1) {
      switch (PLTFLG.PLOPT2) {
        case 1:
          WRITEFREE(PLOT, ex);
          break;
        case 2:
          WRITEFREE(PLOT, ey);
          break;
        case 3:
          WRITEFREE(PLOT, ez);
          break;
        case 4:
          WRITEFREE(PLOT, ex, ey, ez);
          break;
        default:
          break;
      }
    }
  });
}

void report_power_budget() {
  if (!voltage_excitation(FLDPAR.EXTYPE)) return;
  const double pin = NETWRK.PWRIN;
  // Radiated power is a remainder, not an integral over the pattern: 10 W in, 1 W in networks and
  // 2 W in loads leave 7 W, an efficiency of 70 percent.
  const double prad = pin - NETWRK.PWRNET - FLDPAR.STRLOSS;
  // No input power at all (every source current zero) leaves the
  // efficiency undefined; it is shown as 0.
  const double eff = pin != 0 ? 100.0 * prad / pin : 0.0;
  WRITE(REPORT,
        FMT("(/,/,/,40X,'- - - POWER BUDGET - - -',/,/,43X,'INPUT POWER   =',1P,E11.4,"
            "' WATTS',/,43X,'RADIATED POWER=',E11.4,' WATTS',/,43X,'STRUCTURE LOSS=',E11.4,"
            "' WATTS',/,43X,'NETWORK LOSS  =',E11.4,' WATTS',/,43X,'EFFICIENCY    =',0P,F7.2,"
            "' PERCENT')"),
        pin, prad, FLDPAR.STRLOSS, NETWRK.PWRNET, eff);
}

void report_solution() {
  report_currents();
  report_charges();
  report_patch_currents();
  report_power_budget();
}

void report_receiving_pattern() {
  RUNSTA_t& R = RUNSTA;
  // The counts as the card gave them: a count of 0 (the loop still solved
  // one angle) lists no rows.
  const int nth = R.EXNTH;
  const int nph = R.EXNPH;
  // Widened before multiplying, since two large counts can exceed the int range.
  long long n = static_cast<long long>(nth) * nph;
  if (n > MAXZTB) {
    n = MAXZTB;
    WRITE(REPORT, FMT("(/,/,/,4X,'RECEIVING PATTERN STORAGE TOO SMALL,ARRAY TRUNCA','TED')"));
  }
  // Entry 1 is read even when n is 0, because one angle was still solved and stored.
  double normf = R.NRMTAB(1);
  for (int j = 2; j <= n; ++j)
    if (R.NRMTAB(j) > normf) normf = R.NRMTAB(j);
  WRITE(REPORT,
        FMT("(/,/,/,32X,'- - - NORMALIZED RECEIVING PATTERN - - -',/,41X,"
            "'NORMALIZATION FACTOR=',1P,E11.4,/,41X,'ETA=',0P,F7.2,' DEGREES',/,41X,"
            "'TYPE -',A6,/,41X,'AXIAL RATIO=',F6.3,/,41X,'SEGMENT NO.=',I5,/,/,21X,'THETA',"
            "6X,'PHI',9X,'-  PATTERN  -',/,21X,'(DEG)',5X,'(DEG)',8X,'DB',8X,'MAGNITUDE',/)"),
        normf, R.EXVAL3, plane_wave_type_text(FLDPAR.EXTYPE), FLDPAR.EXVAL6, R.RCVSEG);
  // The rows stop at the table's end (64-bit counters: a count may be the
  // largest integer).
  for (long long m = 1; m <= nph && (m - 1) * nth < n; ++m) {
    const double phi = R.EXPH0 + double(m - 1) * R.EXVAL5;
    for (long long k = 1; k <= nth; ++k) {
      // Theta runs fastest, matching next_incidence: with 19 thetas, the third theta of the second
      // phi is entry 22.
      const long long idx = k + (m - 1) * nth;
      // A truncated table can end partway through a phi row.
      if (idx > n) break;
      const double theta = R.EXTH0 + double(k - 1) * R.EXVAL4;
      // An all-zero pattern (no current reached the segment) has no
      // normalisation; its values are shown as 0.
      const double v = normf != 0 ? R.NRMTAB(idx) / normf : 0.0;
      WRITE(REPORT, FMT("(20X,2(F7.2,3X),1X,F7.2,4X,1P,E11.4)"), theta, phi, DBAMP(v), v);
    }
  }
  // Leaves the angles at the start of the grid, where the next frequency begins its sweep.
  R.EXVAL1 = R.EXTH0;
  R.EXVAL2 = R.EXPH0;
}
