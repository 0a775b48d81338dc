// Radiation pattern: gains and polarisation of the far field over a
// theta/phi grid.
//
// Power gain in a direction: G = 4 pi r^2 |E|^2 / (2 eta Pin); with the
// field of FARFLD (E r per wavelength) this is 2 pi WAVLEN^2 |E|^2/(eta Pin).
// Directive gain divides by the radiated power instead.  The average power
// gain is the integral of G over the requested solid angle divided by it,
// by the trapezoidal rule in phi and exact cos theta strips in theta.
#include "results/radiation_pattern.hpp"

#include <cmath>
#include <vector>

#include "engine/fields/thin_wire_kernels.hpp"
#include "model/segment_lookup.hpp"
#include "results/decibel.hpp"
#include "results/far_field.hpp"
#include "results/field_near_ground.hpp"
#include "results/point_batches.hpp"
#include "shared/fmt.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"

namespace {

const double DEGRAD = 0.01745329252;
const double RADDEG = 57.29577951;
const double PI = 3.141592654;

// Word tables, eight characters each; the report prints the first six.
const char* const GAIN_WORDS[4] = {"    -   ", "POWER   ", "- DIRE  ", "CTIVE   "};
const char* const AXIS_WORDS[4] = {" MAJOR  ", " MINOR  ", " VERT.  ", " HOR.   "};
const char* const NORM_WORDS[10] = {" MAJOR  ", " AXIS   ", " MINOR  ", " AXIS   ", "   VER  ",
                                    "TICAL   ", " HORIZ  ", "ONTAL   ", "        ", "TOTAL   "};
const char* const SENSE_WORDS[4] = {"LINEAR  ", "RIGHT   ", "LEFT    ", "        "};

// Second medium beyond the cliff, ground screen: the parameter block.
void print_ground_parameters() {
  FLDPAR_t& F = FLDPAR;
  WRITE(REPORT, FMT("(/,/,/,31X,39H- - - FAR FIELD GROUND PARAMETERS - - -,/,/)"));
  if (GNDPAR.RPMODE > 3)
    WRITE(REPORT,
          FMT("(40X,25HRADIAL WIRE GROUND SCREEN,/,40X,I5,6H WIRES,/,40X,12HWIRE LENGTH=,F8.2,7H METERS,/,40X,12HWIRE RADIUS=,1P,E10.3,7H METERS)"),
          GNDPAR.NRADW, GNDELEC.RSCRLN, GNDELEC.RSCRRD);
  if (GNDPAR.RPMODE == 4) return;
  const char* word = (GNDPAR.RPMODE == 2 || GNDPAR.RPMODE == 5) ? "LINEAR  " : "CIRCLE  ";
  const double wl = SEGGEO.WAVLEN;
  GNDPAR.CLFDW = F.CLFEDG / wl;
  GNDPAR.CLFHW = F.CLFHGT / wl;
  // Relative impedance 1/sqrt(eps_r - j sigma/(omega eps0)); 59.96 lambda
  // is sigma/(omega eps0) per S/m.
  const cplx eps2(F.EPSMD2, -F.SIGMD2 * wl * double(59.96f));
  if (eps2 != 0.0) GNDPAR.GNDZR2 = std::sqrt(1.0 / eps2);
  WRITE(REPORT,
        FMT("(40X,A6,6H CLIFF,/,40X,14HEDGE DISTANCE=,F9.2,7H METERS,/,40X,7HHEIGHT=,F8.2,7H METERS,/,40X,15HSECOND MEDIUM -,/,40X,27HRELATIVE DIELECTRIC CONST.=,F7.3,/,40X,13HCONDUCTIVITY=,1P,E10.3,5H MHOS)"),
        word, F.CLFEDG, F.CLFHGT, F.EPSMD2, F.SIGMD2);
  // A second medium without permittivity or conductivity has no
  // impedance; the pattern beyond the cliff would be undefined.
  if (eps2 == 0.0 && GNDPAR.IGND == 2)
    stop_with_message("THE SECOND MEDIUM NEEDS A DIELECTRIC CONSTANT OR A CONDUCTIVITY");
}

// Gain store: the gains of the normalised table live in the storage of the
// complex work vector, two doubles per complex word.
double* gain_store() { return reinterpret_cast<double*>(WKCPX.data()); }
long gain_store_capacity() { return 4L * MAXMAT; }

// Directions over a ground with theta beyond 90.01 degrees are skipped.
// theta depends on the theta index only and runs monotonically, so the
// stored directions of every phi value are one run of theta indices,
// kth0 .. kth0 + nkept - 1; the n-th stored gain's grid position follows.
struct KeptThetas {
  long long kth0 = 1;
  long long nkept = 0;
};
bool skipped(double theta) {
  return GNDPAR.IGND == 2 && theta > double(90.01f) && GNDPAR.RPMODE != 1;
}
KeptThetas kept_thetas() {
  KeptThetas k;
  for (GridAxis th(FLDPAR.RPNTH, FLDPAR.RPTH0, FLDPAR.RPDTH); th.advance();) {
    if (skipped(th.value)) continue;
    if (k.nkept == 0) k.kth0 = th.index;
    ++k.nkept;
  }
  return k;
}

// The directions of a pattern in order: phi outermost, theta innermost,
// the skipped ones left out.
struct Direction {
  long long kph, kth;
  double theta, phi;  // degrees
};
class PatternGrid {
 public:
  explicit PatternGrid(const FLDPAR_t& F)
      : ph_(F.RPNPH, F.RPPH0, F.RPDPH),
        th_(F.RPNTH, F.RPTH0, F.RPDTH),
        empty_(F.RPNPH < 1 || F.RPNTH < 1) {
    th_.index = th_.count;  // as if a theta run had just ended
  }
  bool next(Direction& d) {
    if (empty_) return false;
    for (;;) {
      if (th_.at_last()) {
        if (!ph_.advance()) return false;
        th_.restart();
      }
      th_.advance();
      if (skipped(th_.value)) continue;
      d = {ph_.index, th_.index, th_.value, ph_.value};
      return true;
    }
  }

 private:
  GridAxis ph_, th_;
  bool empty_;
};

void print_normalised_table(long nstored, double gmax) {
  FLDPAR_t& F = FLDPAR;
  const long N = std::min(nstored, gain_store_capacity());
  const double gnorm = std::abs(F.RPGNRM) > 1e-20 ? F.RPGNRM : gmax;
  const int n = F.RPNORM >= 6 ? 1 : F.RPNORM;
  WRITE(REPORT,
        FMT("(/,/,37X,31H- - - - NORMALIZED GAIN - - - -,/,/,37X,2A6,4HGAIN,/,38X,22HNORMALIZATION FACTOR =,F9.2,3H DB,/,/,3(4X,14H- - ANGLES - -,6X,4HGAIN,7X),/,3(4X,5HTHETA,5X,3HPHI,8X,2HDB,8X),/,3(3X,7HDEGREES,2X,7HDEGREES,16X))"),
        NORM_WORDS[2 * n - 2], NORM_WORDS[2 * n - 1], gnorm);
  const KeptThetas kt = kept_thetas();
  const double* g = gain_store();
  auto add_entry = [&](std::vector<double>& row, long e) {
    const long kph = (e - 1) / kt.nkept + 1;
    const long kth = kt.kth0 + (e - 1) % kt.nkept;
    row.push_back(F.RPTH0 + double(kth - 1) * F.RPDTH);
    row.push_back(F.RPPH0 + double(kph - 1) * F.RPDPH);
    row.push_back(g[e - 1] - gnorm);
  };
  const long R = (N + 2) / 3;
  const long L = 3 * R - N;
  const long start3 = L == 2 ? 2 * R : 2 * R + 1;
  for (long r = 1; r <= R; ++r) {
    std::vector<double> row;
    add_entry(row, r);
    if (r < R || L <= 1) add_entry(row, R + r);
    if (r < R || L == 0) add_entry(row, start3 + r - 1);
    WRITE(REPORT, FMT("(3(1X,2F9.2,1X,F9.2,6X))"), row);
  }
  // Directions beyond the store are not in the table: say so.
  if (nstored > N)
    REPORT.put_record(" ***** NORMALIZED GAIN TABLE CUT TO ITS STORE: " + std::to_string(N) +
                      " OF " + std::to_string(nstored) + " DIRECTIONS");
}

}  // namespace

// Ellipse traced by Re[(E(theta) t + E(phi) p) exp(j w t)]: tilt of its
// major axis from t, tan 2 tilt = 2 |Et| |Ep| cos(dph) / (|Et|^2 - |Ep|^2),
// and the squared semi-axes.
Polarisation polarisation_ellipse(double et2, double ep2, double pht, double php) {
  Polarisation pol;
  if (et2 <= 1e-20 && ep2 <= 1e-20) return pol;
  double dph = php - pht;
  const double alt = php >= 0.0 ? dph - 360.0 : dph + 360.0;
  if (std::abs(dph) > std::abs(alt)) dph = alt;
  const double c = std::cos(dph * DEGRAD);
  const double T1 = et2 - ep2;
  const double T2 = 2.0 * std::sqrt(ep2) * std::sqrt(et2) * c;
  const double tilt = 0.5 * SATAN2(T2, T1);
  const double s = std::sin(tilt);
  const double T1p = T1 * s * s;
  const double T2p = T2 * s * std::cos(tilt);
  pol.emaj2 = T2p - T1p + et2;
  pol.emin2 = T1p - T2p + ep2;
  if (pol.emin2 < 0.0) pol.emin2 = 0.0;
  pol.axrat = pol.emaj2 > 0.0 ? std::sqrt(pol.emin2 / pol.emaj2) : 0.0;
  pol.tilt = tilt * RADDEG;
  if (pol.axrat > 1e-5)
    pol.sense = dph > 0.0 ? 3 : 2;
  else
    pol.sense = 1;
  return pol;
}

void FARPAT() {
  FLDPAR_t& F = FLDPAR;
  const double wl = SEGGEO.WAVLEN;
  const int mode = GNDPAR.RPMODE;

  if (mode >= 2 && mode <= 6) print_ground_parameters();

  double rngphs = 0.0, rinv = 0.0;
  const bool range = F.RPRNG >= 1e-20;
  if (mode == 1) {
    WRITE(REPORT,
          FMT("(/,/,/,28X,40H - - - RADIATED FIELDS NEAR GROUND - - -,/,/,8X,20H- - - LOCATION - - -,10X,16H- - E(THETA) - -,8X,14H- - E(PHI) - -,8X,17H- - E(RADIAL) - -,/,7X,3HRHO,6X,3HPHI,9X,1HZ,12X,3HMAG,6X,5HPHASE,9X,3HMAG,6X,5HPHASE,9X,3HMAG,6X,5HPHASE,/,5X,6HMETERS,3X,7HDEGREES,4X,6HMETERS,8X,7HVOLTS/M,3X,7HDEGREES,6X,7HVOLTS/M,3X,7HDEGREES,6X,7HVOLTS/M,3X,7HDEGREES,/)"));
  } else {
    WRITE(REPORT, FMT("(/,/,/,48X,30H- - - RADIATION PATTERNS - - -)"));
    if (range) {
      const double x = F.RPRNG / wl;
      // Beyond the kernels' phase range the range phase is rounding noise.
      if (beyond_phase_range(x))
        stop_with_message("ERROR - RADIATION PATTERN RANGE TOO FAR IN WAVELENGTHS");
      rngphs = -360.0 * (x - std::trunc(x));
      rinv = 1.0 / F.RPRNG;
      WRITE(REPORT,
            FMT("(54X,6HRANGE=,1P,E13.6,7H METERS,/,54X,12HEXP(-JKR)/R=,E12.5,9H AT PHASE,0P,F7.2,8H DEGREES,/)"),
            F.RPRNG, rinv, rngphs);
    }
    const int ig = F.RPGAIN != 0 ? 1 : 0;
    const int ia = F.RPAXIS != 0 ? 1 : 0;
    WRITE(REPORT,
          FMT("(/,2X,14H- - ANGLES - -,7X,2A6,7HGAINS -,7X,24H- - - POLARIZATION - - -,4X,20H- - - E(THETA) - - -,4X,18H- - - E(PHI) - - -,/,2X,5HTHETA,5X,3HPHI,7X,A6,2X,A6,3X,5HTOTAL,6X,5HAXIAL,5X,4HTILT,3X,5HSENSE,2(5X,9HMAGNITUDE,4X,6HPHASE ),/,2(1X,7HDEGREES,1X),3(6X,2HDB),8X,5HRATIO,5X,4HDEG.,8X,2(6X,7HVOLTS/M,4X,7HDEGREES))"),
          GAIN_WORDS[2 * ig], GAIN_WORDS[2 * ig + 1], AXIS_WORDS[2 * ia], AXIS_WORDS[2 * ia + 1]);
  }

  // Gain factors.  Voltage sources (types 0, 5 and below 0) and the
  // current element normalise by their input power; a factor whose power
  // is zero (no input or no radiated power) is taken as 0, and every gain
  // then prints at the floor.  An incident plane wave gives the bistatic
  // scattering cross-section over lambda^2 in place of a gain.
  double gp, gd;
  if (F.EXTYPE <= 0 || F.EXTYPE == 5 || F.EXTYPE == 4) {
    if (F.EXTYPE == 4) {
      // Power radiated in free space by the current element:
      // eta pi/3 (M/lambda)^2, M the dipole moment in A m.
      const double m = F.EXVAL6 / wl;
      F.RPPIN = double(394.51f) * m * m;
    }
    gp = F.RPPIN != 0.0 ? 2.0 * PI * wl * wl / (double(376.73f) * F.RPPIN) : 0.0;
    const double prad = F.RPPIN - F.STRLOSS - F.RPPNET;
    if (F.RPGAIN == 0)
      gd = gp;
    else
      gd = prad != 0.0 ? gp * F.RPPIN / prad : 0.0;
  } else {
    gp = gd = 4.0 * PI / (1.0 + F.EXVAL6 * F.EXVAL6);
  }

  long nstored = 0;
  double gmax = -1.0E10;
  double gsum = 0.0;
  double* store = gain_store();
  const double dthr = 0.5 * F.RPDTH * DEGRAD;
  const double dphr = F.RPDPH * DEGRAD;

  // The directions of the grid in order, walked in batches.  The far
  // fields of a batch are computed on the threads, then its gains, sums and
  // report lines follow in grid order before the next batch is walked; the
  // points near the ground (mode 1: theta the height, RPRNG the horizontal
  // distance, in metres) are computed and written by the threads, their
  // lines held and written in grid order.
  PatternGrid grid(F);
  const KernelRecords start = KernelRecords::save();
  KernelRecords last = start;
  std::vector<cplx> field_th, field_ph;
  for_each_batch<Direction>(grid, [&](const std::vector<Direction>& dirs) {
    const int ndir = static_cast<int>(dirs.size());
    if (mode == 1) {
      // A point out of the kernels' phase range has no meaningful field:
      // the distance, common to every point, is checked once.
      const double rho = F.RPRNG / wl;
      if (beyond_phase_range(rho))
        stop_with_message("ERROR - FIELD POINT NEAR GROUND TOO FAR IN WAVELENGTHS");
      parallel_for(ndir, [&](int d) {
        start.restore();
        const double theta = dirs[d].theta;
        if (beyond_phase_range(theta / wl))
          stop_with_message("ERROR - FIELD POINT NEAR GROUND TOO FAR IN WAVELENGTHS");
        cplx eth, eph, erd;
        RADGND(rho, dirs[d].phi * DEGRAD, theta / wl, eth, eph, erd, GNDPAR.GNDZR, GNDPAR.IGND);
        WRITE(REPORT, FMT("(3X,F9.2,2X,F7.2,2X,F9.2,1X,3(3X,1P,E11.4,2X,0P,F7.2))"), F.RPRNG,
              dirs[d].phi, theta, std::abs(eth), ZPHASE(eth), std::abs(eph), ZPHASE(eph),
              std::abs(erd), ZPHASE(erd));
        // The calling thread keeps the records of the grid's last point.
        if (d == ndir - 1) last = KernelRecords::save();
      });
      return;
    }
    field_th.resize(ndir);
    field_ph.resize(ndir);
    parallel_for(ndir, [&](int d) {
      FARFLD(dirs[d].theta * DEGRAD, dirs[d].phi * DEGRAD, field_th[d], field_ph[d]);
    });
    for (int d = 0; d < ndir; ++d) {
      const long long kph = dirs[d].kph, kth = dirs[d].kth;
      const double theta = dirs[d].theta, phi = dirs[d].phi;
      const double thr = theta * DEGRAD;
      const cplx eth = field_th[d], eph = field_ph[d];
      const double et2 = eth.real() * eth.real() + eth.imag() * eth.imag();
      const double ep2 = eph.real() * eph.real() + eph.imag() * eph.imag();
      double etm = std::sqrt(et2), epm = std::sqrt(ep2);
      double etp = ZPHASE(eth), epp = ZPHASE(eph);
      const Polarisation pol = polarisation_ellipse(et2, ep2, etp, epp);

      const double gmaj = DBPOW(gd * pol.emaj2);
      const double gmin = DBPOW(gd * pol.emin2);
      const double gvert = DBPOW(gd * et2);
      const double ghor = DBPOW(gd * ep2);
      const double gtot = DBPOW(gd * (et2 + ep2));
      const double g1 = F.RPAXIS == 0 ? gmaj : gvert;
      const double g2 = F.RPAXIS == 0 ? gmin : ghor;

      if (F.RPNORM > 0) {
        ++nstored;
        if (nstored <= gain_store_capacity()) {
          double gn;
          switch (F.RPNORM) {
            case 2: gn = gmin; break;
            case 3: gn = gvert; break;
            case 4: gn = ghor; break;
            case 5: gn = gtot; break;
            default: gn = gmaj; break;
          }
          store[nstored - 1] = gn;
          if (gn > gmax) gmax = gn;
        }
      }

      if (F.RPAVG != 0) {
        double t1 = thr - dthr, t2 = thr + dthr;
        if (kth == 1) t1 = thr;
        if (kth == F.RPNTH) t2 = thr;
        double da = std::abs(std::cos(t1) - std::cos(t2)) * dphr;
        if (kph == 1 || kph == F.RPNPH) da *= 0.5;
        gsum += (et2 + ep2) * gp * da;
        if (F.RPAVG == 2) continue;
      }

      etm *= wl;
      epm *= wl;
      if (range) {
        etm *= rinv;
        epm *= rinv;
        etp += rngphs;
        epp += rngphs;
      }
      WRITE(REPORT, FMT("(1X,F7.2,F9.2,3X,3F8.2,F11.5,F9.2,2X,A6,2(1P,E15.5,0P,F9.2))"), theta,
            phi, g1, g2, gtot, pol.axrat, pol.tilt, SENSE_WORDS[pol.sense - 1], etm, etp, epm, epp);

      if (PLTFLG.PLKIND == 3 && (PLTFLG.PLOPT1 == 1 || PLTFLG.PLOPT1 == 2)) {
        const double angle = PLTFLG.PLOPT1 == 1 ? theta : phi;
        if (PLTFLG.PLOPT2 == 1) WRITEFREE(PLOT, angle, etm, etp);
        if (PLTFLG.PLOPT2 == 2) WRITEFREE(PLOT, angle, epm, epp);
        if (PLTFLG.PLOPT3 == 1) WRITEFREE(PLOT, angle, g1);
        if (PLTFLG.PLOPT3 == 2) WRITEFREE(PLOT, angle, g2);
        if (PLTFLG.PLOPT3 == 3) WRITEFREE(PLOT, angle, gtot);
      }
    }
  });
  last.restore();

  if (F.RPAVG != 0) {
    const double th0 = F.RPTH0 * DEGRAD;
    const double thn = (F.RPTH0 + double(F.RPNTH - 1) * F.RPDTH) * DEGRAD;
    const double width = double(F.RPNPH - 1) * F.RPDPH * DEGRAD;
    const double solid = std::abs((std::cos(th0) - std::cos(thn)) * width);
    // A grid that spans no solid angle has no average; it prints as 0.
    const double avg = solid != 0.0 ? gsum / solid : 0.0;
    WRITE(REPORT,
          FMT("(/,/,3X,19HAVERAGE POWER GAIN=,1P,E12.5,7X,31HSOLID ANGLE USED IN AVERAGING=(,0P,F7.4,16H)*PI STERADIANS.,/,/)"),
          avg, solid / PI);
  }

  if (F.RPNORM > 0) print_normalised_table(nstored, gmax);
}
