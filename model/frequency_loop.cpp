// The frequency loop.  For every frequency of the request: stepping and
// scaling of the geometry to wavelengths, loading, environment, matrix fill
// and factorisation, excitation and solution, the current reports,
// coupling, near fields and the pattern, with the excitation repeated for
// every incidence angle of a plane wave.  The loop is entered at the step
// that the progress level names and returns to the control-card loop.
#include "model/frequency_loop.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "engine/excitation/excitation_vector.hpp"
#include "engine/green_file/green_file_io.hpp"
#include "engine/ground/sommerfeld_tables.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/green_file/added_blocks_fill.hpp"
#include "engine/green_file/added_unknowns_solve.hpp"
#include "engine/excitation/networks.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "engine/fields/thin_wire_kernels.hpp"
#include "model/current_reports.hpp"
#include "model/impedance_table.hpp"
#include "model/loading.hpp"
#include "results/coupling.hpp"
#include "results/near_field.hpp"
#include "results/radiation_pattern.hpp"
#include "shared/fmt.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "shared/runtime.hpp"
#include "shared/signals.hpp"

namespace {

RUNSTA_t& R = RUNSTA;

// Speed of light in metres per microsecond and the factor of the ground's
// imaginary permittivity (sigma / (omega eps0) = 59.96 sigma lambda), both
// as single-precision values.
const double CVEL = double(299.8f);
const double ETAFAC = double(59.96f);

// The steps of the sequence, in order.
enum Step {
  S_FREQUENCY_START,
  S_EACH_FREQUENCY,
  S_LOADING,
  S_ENVIRONMENT,
  S_MATRIX,
  S_EXCITATION_START,
  S_EXCITATION,
  S_NEAR_FIELD,
  S_PATTERN,
  S_INCIDENCE,
  S_END_OF_FREQUENCY,
  S_NEXT_FREQUENCY,
  S_DONE,
};

void print_matrix_timing(double fill_time, double factor_time) {
  WRITE(REPORT,
        FMT("(/,/,/,32X,'- - - MATRIX TIMING - - -',/,/,24X,'FILL=',F9.3,' SEC.,  FACTOR=',F9.3,' SEC.')"),
        fill_time, factor_time);
}

// Matrix fill and factorisation for the current frequency and the MATRIX
// TIMING lines; then IPROG := 3 and NETDON := 0.  Returns S_EXCITATION_START,
// or S_DONE after writing the Green's-function file for a WG card.
Step matrix_step() {
  const double fill_start = run_clock();
  if (MATSTO.ICASX == 0) {
    FILLZ(NETWRK.NEQ, CMAT.at(1), R.APXRNG, R.EKMODE);
    const double fill_time = run_clock() - fill_start;
    const double factor_start = run_clock();
    SYMFAC(NETWRK.NEQSEC, NETWRK.NEQ, CMAT.at(1), PIVIDX.at(1), MAINSAV.SOLWK.at(1), 11, 12, 13,
           14);
    const double factor_time = run_clock() - factor_start;
    print_matrix_timing(fill_time, factor_time);
  } else if (NETWRK.NEQ2 > 0) {
    // New parts joined to a stored Green's function: only their blocks
    // are filled; the stored factors are used as read.
    const STRCNT_t& S = STRCNT;
    FILLNG(CMAT.at(R.LOCB), CMAT.at(R.LOCC), CMAT.at(R.LOCD), MATSTO.NBRROW, NETWRK.NEQ,
           NETWRK.NEQ2, R.APXRNG, R.EKMODE);
    const double fill_time = run_clock() - fill_start;
    const double factor_start = run_clock();
    NGFFAC(CMAT.at(1), CMAT.at(R.LOCB), CMAT.at(R.LOCC), CMAT.at(R.LOCD), CMAT.at(R.LOCX),
           PIVIDX.at(1), MAINSAV.SOLWK.at(1), S.NSEGC, S.NSEGF, S.NPATC, S.NPATF, NETWRK.NEQ,
           NETWRK.NEQ2);
    const double factor_time = run_clock() - factor_start;
    print_matrix_timing(fill_time, factor_time);
  }
  R.IPROG = 3;
  NETWRK.NETDON = 0;
  if (R.ICGRP == 12) {
    NGFWR();
    return S_DONE;
  }
  return S_EXCITATION_START;
}

// Network table (step 14): the two-ports, then the lines, or the other way
// round, each kind under its own header.
void network_table() {
  NETWRK_t& N = NETWRK;
  WRITE(REPORT, FMT("(/,/,/,44X,'- - - NETWORK DATA - - -')"));
  auto kind_of = [](int t) { return t == 3 ? 2 : t; };
  int kind = kind_of(N.NETTYP(1));
  for (int pass = 1; pass <= 2; ++pass) {
    if (kind == 2)
      WRITE(REPORT, FMT("(/,6X,'- FROM -    - TO -',11X,'TRANSMISSION LINE',15X,'-  -  SHUNT ADMITTANCES (MHOS)  -  -',14X,'LINE',/,6X,'TAG  SEG.','   TAG  SEG.',6X,'IMPEDANCE',6X,'LENGTH',12X,'- END ONE -',17X,'- END TWO -',12X,'TYPE',/,6X,'NO.   NO.   NO.   NO.',9X,'OHMS',8X,'METERS',9X,'REAL',10X,'IMAG.',9X,'REAL',10X,'IMAG.')"));
    else
      WRITE(REPORT, FMT("(/,6X,'- FROM -',4X,'- TO -',26X,'-  -  ADMITTANCE MATRIX',' ELEMENTS (MHOS)  -  -',/,6X,'TAG  SEG.   TAG  SEG.',13X,'(ON','E,ONE)',19X,'(ONE,TWO)',19X,'(TWO,TWO)',/,6X,'NO.   NO.   NO','.   NO.',8X,'REAL',10X,'IMAG.',9X,'REAL',10X,'IMAG.',9X,'REAL',10X,'IMAG.')"));
    int skipped = 0;
    for (int i = 1; i <= N.NNETW; ++i) {
      const int t = N.NETTYP(i);
      if (t / kind != 1) {
        skipped = kind_of(t);
        continue;
      }
      const int s1 = N.NETSG1(i), s2 = N.NETSG2(i);
      if (t > 1 && N.NETP2(i) <= 0) {
        const double dx = SEGGEO.SEGX(s2) - SEGGEO.SEGX(s1), dy = SEGGEO.SEGY(s2) - SEGGEO.SEGY(s1),
                     dz = SEGGEO.SEGZ(s2) - SEGGEO.SEGZ(s1);
        N.NETP2(i) = SEGGEO.WAVLEN * std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      const char* t1 = t == 2 ? "STRAIG" : t == 3 ? "CROSSE" : "      ";
      const char* t2 = t == 2 ? "HT" : t == 3 ? "D " : "  ";
      WRITE(REPORT, FMT("(4X,4(I5,1X),1P,6(3X,E11.4),3X,A6,A2)"), SEGGEO.ITAG(s1), s1,
            SEGGEO.ITAG(s2), s2, N.NETP1(i), N.NETP2(i), N.NETP3(i), N.NETP4(i), N.NETP5(i),
            N.NETP6(i), std::string(t1), std::string(t2));
    }
    if (skipped == 0) break;
    kind = skipped;
  }
}

bool voltage_source(int t) { return t == 0 || t == 5 || t < 0; }

// The incidence-angle counters and angles of a plane wave.
struct Incidence {
  int ith, iph;   // EXITH, EXIPH
  double th, ph;  // EXVAL1, EXVAL2
};

Incidence current_incidence() { return {R.EXITH, R.EXIPH, R.EXVAL1, R.EXVAL2}; }

// Step to the next incidence angle, theta fastest (counts of 0 act as 1);
// false after the last one, the counters and angles back at the first.
// The counters are compared before they are stepped, so that a count of
// the largest integer ends.
bool next_incidence(Incidence& a) {
  a.th += R.EXVAL4;
  if (a.ith < R.EXNTH) {
    ++a.ith;
    return true;
  }
  a.ith = 1;
  a.th = R.EXTH0;
  a.ph += R.EXVAL5;
  if (a.iph < R.EXNPH) {
    ++a.iph;
    return true;
  }
  a.iph = 1;
  a.ph = R.EXPH0;
  return false;
}

constexpr double DEGRAD = 0.01745329252;

// The excitation vector of a plane wave from theta and phi in degrees.
void plane_wave_vector(int t, double th, double ph, cplx* rhs) {
  EXCVEC(th * DEGRAD, ph * DEGRAD, R.EXVAL3 * DEGRAD, R.EXVAL4 * DEGRAD, R.EXVAL5 * DEGRAD,
         FLDPAR.EXVAL6, t, rhs);
}

// The incidence angles of a plane wave are solved together: the step of
// the first angle of a batch solves it and those that follow, up to the
// batch size of the solve (at most 128 within about 4 MiB; their
// excitation vectors made ahead, which changes nothing that a step reads),
// and the steps of the others take their solutions.  A step after which
// the sequence returns to the card loop keeps to its own angle.
void solve_excitation(int t, SolvedExcitations& ahead) {
  cplx* const rhs = CURVEC.at(1);
  if (ahead.next < ahead.count) {
    NETSOLV_solved(ahead, rhs);
    return;
  }
  ahead.clear();
  const bool returns_after =
      R.ICGRP != 7 && FLDPAR.NFCRD != -1 && R.NFREQ == 1;  // near fields, then the card loop
  int n = 0;
  if (t >= 1 && t <= 3 && !returns_after) {
    const int most = SolvedExcitations::batch_size();
    Incidence a = current_incidence();
    n = 1;
    while (n < most && next_incidence(a)) ++n;
  }
  if (n < 2) {
    NETSOLV(CMAT.at(1), CMAT.at(R.LOCB), CMAT.at(R.LOCC), CMAT.at(R.LOCD), PIVIDX.at(1), rhs);
    return;
  }
  const int nv = STRCNT.NSEG + 2 * STRCNT.NPAT;
  Incidence a = current_incidence();
  NETSOLV_ahead(CMAT.at(1), CMAT.at(R.LOCB), CMAT.at(R.LOCC), CMAT.at(R.LOCD), PIVIDX.at(1), n,
                [&](int r, cplx* v) {
                  if (r == 0) {
                    std::copy_n(rhs, nv, v);  // this step's excitation
                    return;
                  }
                  next_incidence(a);
                  plane_wave_vector(t, a.th, a.ph, v);
                },
                ahead);
  NETSOLV_solved(ahead, rhs);
}

// Excitation and solution for one incidence angle, the network table, the
// antenna input parameters and the current, charge and power reports, then
// coupling (IPROG := 4).  Returns the step that follows: after an XQ card
// with I1 = 0 (ICGRP 7) S_INCIDENCE for a plane wave, S_NEXT_FREQUENCY with
// several frequencies, else S_DONE after the blank records; otherwise
// S_NEAR_FIELD.
Step excitation_step(SolvedExcitations& ahead) {
  const int t = FLDPAR.EXTYPE;
  if (voltage_source(t)) {
    EXCVEC(R.RCARD1, R.RCARD2, R.RCARD3, R.RCARD4, R.RCARD5, R.RCARD6, t, CURVEC.at(1));
  } else {
    if (R.PTMODE <= 0 || t == 4) WRITE(REPORT, FMT("(/,/,/,40X,'- - - EXCITATION - - -')"));
    R.RCARD4 = R.EXVAL4 * DEGRAD;
    R.RCARD5 = R.EXVAL5 * DEGRAD;
    if (t == 4) {
      const double wl = SEGGEO.WAVLEN;
      R.RCARD1 = R.EXVAL1 / wl;
      R.RCARD2 = R.EXVAL2 / wl;
      R.RCARD3 = R.EXVAL3 / wl;
      R.RCARD6 = FLDPAR.EXVAL6 / (wl * wl);
      WRITE(REPORT,
            FMT("(/,31X,'POSITION (METERS)',14X,'ORIENTATION (DEG)=',/,28X,'X',12X,'Y',12X,'Z',10X,'ALPHA',5X,'BETA',4X,'DIPOLE MOMENT',/,/,4X,'CURRENT SOURCE',1X,3(3X,F10.5),1X,2(3X,F7.2),4X,F8.3)"),
            R.EXVAL1, R.EXVAL2, R.EXVAL3, R.EXVAL4, R.EXVAL5, FLDPAR.EXVAL6);
    } else {
      R.RCARD1 = R.EXVAL1 * DEGRAD;
      R.RCARD2 = R.EXVAL2 * DEGRAD;
      R.RCARD3 = R.EXVAL3 * DEGRAD;
      R.RCARD6 = FLDPAR.EXVAL6;
      if (R.PTMODE <= 0)
        WRITE(REPORT,
              FMT("(/,4X,'PLANE WAVE',4X,'THETA=',F7.2,' DEG,  PHI=',F7.2,' DEG,  ETA=',F7.2,' DEG,  TYPE -',A6,'=  AXIAL RATIO=',F6.3)"),
              R.EXVAL1, R.EXVAL2, R.EXVAL3, plane_wave_type_text(t), FLDPAR.EXVAL6);
    }
    EXCVEC(R.RCARD1, R.RCARD2, R.RCARD3, R.RCARD4, R.RCARD5, R.RCARD6, t, CURVEC.at(1));
  }
  if (NETWRK.NNETW > 0 && R.EXICNT == 1) network_table();
  if (R.EXICNT > 1 && R.PTMODE > 0) NETWRK.NETQT = 1;
  solve_excitation(t, ahead);
  NETWRK.NETDON = 1;
  store_input_impedance();
  report_solution();
  R.IPROG = 4;
  if (CPLDAT.NCPSEG > 0) ISOCPL(CURVEC, SEGGEO.WAVLEN);
  if (R.ICGRP == 7) {
    if (t >= 1 && t <= 3) return S_INCIDENCE;
    if (R.NFREQ != 1) return S_NEXT_FREQUENCY;
    WRITE(REPORT, FMT("(/,/,/,/,/)"));
    return S_DONE;
  }
  return S_NEAR_FIELD;
}

// Near fields of the request on their grid.
void near_field_grid() { NFGRID(); }

// Radiation pattern of the request.
void radiation_pattern() { FARPAT(); }

// Normalised receiving pattern after the last incidence angle.
void receiving_pattern() { report_receiving_pattern(); }

// Input-impedance table after the last frequency of a request.
void impedance_table() { print_impedance_table(); }

void blank_records() { WRITE(REPORT, FMT("(/,/,/,/,/)")); }

}  // namespace

void frequency_start() {
  R.IFREQ = 1;
  // The metre geometry is saved once per structure; every frequency is
  // scaled from this copy.
  if (STRCNT.NSEG > 0 && R.SAVSEG != 1) {
    R.SAVSEG = 1;
    for (int i = 1; i <= STRCNT.NSEG; ++i) {
      MAINSAV.SAVX(i) = SEGGEO.SEGX(i);
      MAINSAV.SAVY(i) = SEGGEO.SEGY(i);
      MAINSAV.SAVZ(i) = SEGGEO.SEGZ(i);
      MAINSAV.SAVLEN(i) = SEGGEO.SEGLEN(i);
      MAINSAV.SAVRAD(i) = SEGGEO.SEGRAD(i);
    }
  }
  if (STRCNT.NPAT > 0 && R.SAVPAT != 1) {
    R.SAVPAT = 1;
    for (int i = STRCNT.NDIM - STRCNT.NPAT + 1; i <= STRCNT.NDIM; ++i) {
      MAINSAV.SAVX(i) = SEGGEO.SEGX(i);
      MAINSAV.SAVY(i) = SEGGEO.SEGY(i);
      MAINSAV.SAVZ(i) = SEGGEO.SEGZ(i);
      MAINSAV.SAVRAD(i) = SEGGEO.SEGRAD(i);
    }
  }
  R.FMHZ0 = GNDELEC.FMHZ;
  // The storage plan is made once per structure: a WG reserve set after it
  // does not change it.
  if (MATSTO.IMAT == 0) MATPLAN(NETWRK.NEQSEC, NETWRK.NEQ, IRESRV, R.NGFRSV, STRCNT.ISYMF);
}

// The scaled structure must lie within what the kernels' arithmetic can
// represent at this frequency.
static void check_scaled_structure() {
  // Lengths out of the kernels' phase range give no meaningful fields.
  const auto far = beyond_phase_range;
  for (int i = 1; i <= STRCNT.NSEG; ++i)
    if (far(SEGGEO.SEGX(i)) || far(SEGGEO.SEGY(i)) || far(SEGGEO.SEGZ(i)) ||
        far(SEGGEO.SEGLEN(i)) || far(SEGGEO.SEGRAD(i)))
      stop_with_message("ERROR - STRUCTURE TOO LARGE IN WAVELENGTHS AT THIS FREQUENCY");
  for (int i = STRCNT.NDIM - STRCNT.NPAT + 1; i <= STRCNT.NDIM; ++i)
    if (far(SEGGEO.SEGX(i)) || far(SEGGEO.SEGY(i)) || far(SEGGEO.SEGZ(i)) ||
        far(std::sqrt(std::fabs(SEGGEO.SEGRAD(i)))))
      stop_with_message("ERROR - STRUCTURE TOO LARGE IN WAVELENGTHS AT THIS FREQUENCY");
  // Lengths and radii whose squares underflow give the kernels 0/0.
  for (int i = 1; i <= STRCNT.NSEG; ++i)
    if (below_square_range(SEGGEO.SEGLEN(i)) || below_square_range(SEGGEO.SEGRAD(i)))
      stop_with_message("ERROR - STRUCTURE TOO SMALL IN WAVELENGTHS AT THIS FREQUENCY");
  for (int i = STRCNT.NDIM - STRCNT.NPAT + 1; i <= STRCNT.NDIM; ++i)
    if (below_square_range(std::sqrt(std::fabs(SEGGEO.SEGRAD(i)))))
      stop_with_message("ERROR - STRUCTURE TOO SMALL IN WAVELENGTHS AT THIS FREQUENCY");
  // The current at a segment centre is the sum A + C of two basis terms of
  // size 1/(pi L)^2 that cancel (L the length in wavelengths): in double
  // precision it loses about 2.2e-16/(pi L)^2 of itself, 0.2 percent at
  // L = 1e-7 and all of it near 1e-9 (zero currents, an infinite
  // impedance).  Such a segment cannot be modelled.
  for (int i = 1; i <= STRCNT.NSEG; ++i)
    if (SEGGEO.SEGLEN(i) < 1e-7)
      stop_with_message("SEGMENT " + std::to_string(i) +
                        " IS SHORTER THAN 1.0E-07 WAVELENGTHS: ITS CURRENT IS LOST TO ROUNDING");
}

void frequency_setup() {
  if (R.IFREQ > 1) {
    if (R.FSTYPE == 1) GNDELEC.FMHZ = GNDELEC.FMHZ * R.FSTEP;
    else GNDELEC.FMHZ = R.FMHZ0 + (R.IFREQ - 1) * R.FSTEP;
  }
  // Every length below is divided by the wavelength: a frequency that is
  // not positive (or not finite after stepping) has none.
  if (!(GNDELEC.FMHZ > 0) || !std::isfinite(GNDELEC.FMHZ))
    stop_with_message("THE FREQUENCY MUST BE GREATER THAN ZERO");
  R.FSCALE = GNDELEC.FMHZ / CVEL;
  SEGGEO.WAVLEN = CVEL / GNDELEC.FMHZ;
  WRITE(REPORT,
        FMT("(/,/,/,/,33X,'- - - - - - FREQUENCY - - - - - -',/,/,36X,'FREQUENCY=',1P,E11.4,' MHZ',/,36X,'WAVELENGTH=',E11.4,' METERS')"),
        GNDELEC.FMHZ, SEGGEO.WAVLEN);
  WRITE(REPORT,
        FMT("(/,/,/,/,20X,55HAPPROXIMATE INTEGRATION EMPLOYED FOR SEGMENTS MORE THAN,F8.3,18H WAVELENGTHS APART)"),
        R.APXRNG);
  if (R.EKMODE == 1) WRITE(REPORT, FMT("(/,20X,42HTHE EXTENDED THIN WIRE KERNEL WILL BE USED)"));

  // Lengths to wavelengths from the metre copy; direction cosines and
  // tangents are unitless and stay.  Patch areas scale with the square.
  const double s = R.FSCALE;
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    SEGGEO.SEGX(i) = s * MAINSAV.SAVX(i);
    SEGGEO.SEGY(i) = s * MAINSAV.SAVY(i);
    SEGGEO.SEGZ(i) = s * MAINSAV.SAVZ(i);
    SEGGEO.SEGLEN(i) = s * MAINSAV.SAVLEN(i);
    SEGGEO.SEGRAD(i) = s * MAINSAV.SAVRAD(i);
  }
  for (int i = STRCNT.NDIM - STRCNT.NPAT + 1; i <= STRCNT.NDIM; ++i) {
    SEGGEO.SEGX(i) = s * MAINSAV.SAVX(i);
    SEGGEO.SEGY(i) = s * MAINSAV.SAVY(i);
    SEGGEO.SEGZ(i) = s * MAINSAV.SAVZ(i);
    SEGGEO.SEGRAD(i) = s * s * MAINSAV.SAVRAD(i);
  }
  check_scaled_structure();
}

void loading_step() {
  WRITE(REPORT, FMT("(/,/,/,30X,' - - - STRUCTURE IMPEDANCE LOADING - - -')"));
  if (LOADZ.NLOADC != 0)
    LDAPPLY(MAINSAV.LCTYPE, MAINSAV.LCTAG, MAINSAV.LCFROM, MAINSAV.LCTHRU, MAINSAV.LCVAL1,
            MAINSAV.LCVAL2, MAINSAV.LCVAL3);
  if (LOADZ.NLOADC == 0) {
    if (LOADZ.LDNGF == 0) WRITE(REPORT, FMT("(/,35X,'THIS STRUCTURE IS NOT LOADED')"));
    else WRITE(REPORT, FMT("(/,35X,31H LOADING ONLY IN N.G.F. SECTION)"));
  }
}

// Stop with "ERROR IN GROUND PARAMETERS" when the tables in memory were
// made for a permittivity 0.1 % or more away from the current one.
static void check_ground_tables() {
  if (std::abs((GRIDTAB.GRIDEPS - RUNSTA.GNDEPS) / RUNSTA.GNDEPS) >= 0.001) {
    WRITE(REPORT,
          FMT("(/,29H ERROR IN GROUND PARAMETERS -,/,41H COMPLEX DIELECTRIC CONSTANT FROM FILE IS,1P,2E12.5,/,32X,9HREQUESTED,2E12.5)"),
          GRIDTAB.GRIDEPS, RUNSTA.GNDEPS);
    stop_run(STATUS_FAILED);
  }
}

// Sommerfeld method: the interpolation tables of the ground integrals for
// this permittivity, the image factor GNDFR := (eps - 1)/(eps + 1) and the
// check of the tables' permittivity against the requested one.  The tables
// depend only on the permittivity, so they are computed only when the
// tables in memory were made for another one: at most once per frequency,
// and once for a run of frequencies over a ground without conductivity.
// With a Green's-function file in use the tables are the file's, made for
// the stored matrix: they are only checked.
void sommerfeld_ground() {
  // eps = -1 has no image factor, and the integrals divide by eps + 1.
  if (R.GNDEPS == cplx(-1, 0))
    stop_with_message("THE COMPLEX DIELECTRIC CONSTANT OF A SOMMERFELD GROUND MUST NOT BE -1");
  if (MATSTO.ICASX == 0 && GRIDTAB.GRIDEPS != R.GNDEPS) {
    GRTAB(GNDELEC.FMHZ, GNDELEC.EPR, GNDELEC.SIG);
    if (R.SIGNEG == 1) R.SIGNEG = 2;
  }
  GNDPAR.GNDFR = (R.GNDEPS - 1.0) / (R.GNDEPS + 1.0);
  check_ground_tables();
  WRITE(REPORT, FMT("(40X,35HFINITE GROUND.  SOMMERFELD SOLUTION)"));
}

void environment_step() {
  WRITE(REPORT, FMT("(/,/,/,34X,'- - - ANTENNA ENVIRONMENT - - -',/)"));
  if (GNDPAR.IGND == 1) {
    WRITE(REPORT, FMT("(44X,'FREE SPACE')"));
    return;
  }
  GNDPAR.GNDFR = cplx(1, 0);
  if (GNDPAR.IGTYP == 1) {
    WRITE(REPORT, FMT("(42X,'PERFECT GROUND')"));
    return;
  }
  // Finite ground.  A negative SIG gives the imaginary part of the relative
  // permittivity at the first frequency; it is turned into the conductivity
  // once (SIG is positive afterwards).
  const double wl = SEGGEO.WAVLEN;
  if (GNDELEC.SIG < 0) {
    R.SIGNEG = 1;
    GNDELEC.SIG = -GNDELEC.SIG / (ETAFAC * wl);
  }
  // Complex relative permittivity eps_r - j sigma/(omega eps0).
  R.GNDEPS = cplx(GNDELEC.EPR, -GNDELEC.SIG * wl * ETAFAC);
  // The relative impedance 1/sqrt(eps) of a ground with zero permittivity
  // does not exist.
  if (R.GNDEPS == cplx(0, 0))
    stop_with_message("THE COMPLEX DIELECTRIC CONSTANT OF THE GROUND MUST NOT BE ZERO");
  GNDPAR.GNDZR = 1.0 / std::sqrt(R.GNDEPS);
  SWAVE.SWZR = GNDPAR.GNDZR;
  SWAVE.SWZR2 = GNDPAR.GNDZR * GNDPAR.GNDZR;
  if (GNDPAR.NRADW != 0) {
    GNDPAR.SCNLEN = GNDELEC.RSCRLN / wl;
    GNDPAR.SCNRAD = GNDELEC.RSCRRD / wl;
    GNDPAR.SCNFAC = cplx(0, 2367.067) / double(GNDPAR.NRADW);
    GNDPAR.SCNRN = GNDPAR.NRADW * GNDPAR.SCNRAD;
    WRITE(REPORT,
          FMT("(40X,'RADIAL WIRE GROUND SCREEN',/,40X,I5,' WIRES',/,40X,'WIRE LENGTH=',F8.2,' METERS',/,40X,'WIRE RADIUS=',1P,E10.3,' METERS')"),
          GNDPAR.NRADW, GNDELEC.RSCRLN, GNDELEC.RSCRRD);
    WRITE(REPORT, FMT("(40X,'MEDIUM UNDER SCREEN -')"));
  }
  if (GNDPAR.IGTYP != 2) {
    WRITE(REPORT, FMT("(40X,52HFINITE GROUND.  REFLECTION COEFFICIENT APPROXIMATION)"));
  } else {
    sommerfeld_ground();
  }
  WRITE(REPORT,
        FMT("(40X,'RELATIVE DIELECTRIC CONST.=',F7.3,/,40X,'CONDUCTIV','ITY=',1P,E10.3,' MHOS/METER',/,40X,'COMPLEX DIELECTRIC CONSTANT=',2E12.5)"),
        GNDELEC.EPR, GNDELEC.SIG, R.GNDEPS);
}

void run_frequency_loop(FreqEntry entry) {
  Step s = S_DONE;
  // Incidence angles solved ahead of their steps, within this pass of the
  // sequence only.
  SolvedExcitations ahead;
  switch (entry) {
    case ENTRY_FREQUENCY_START: s = S_FREQUENCY_START; break;
    case ENTRY_LOADING: s = S_LOADING; break;
    case ENTRY_EXCITATION: s = S_EXCITATION_START; break;
    case ENTRY_NEAR_FIELD: s = S_NEAR_FIELD; break;
    case ENTRY_PATTERN: s = S_PATTERN; break;
  }
  while (s != S_DONE) {
    // Each step (a frequency, its matrix, an excitation, a field request)
    // is a safe point for an interrupt.
    stop_if_interrupted();
    switch (s) {
      case S_FREQUENCY_START:
        frequency_start();
        s = S_EACH_FREQUENCY;
        break;
      case S_EACH_FREQUENCY:
        frequency_setup();
        s = S_LOADING;
        break;
      case S_LOADING:
        loading_step();
        s = S_ENVIRONMENT;
        break;
      case S_ENVIRONMENT:
        environment_step();
        s = S_MATRIX;
        break;
      case S_MATRIX:
        s = matrix_step();
        break;
      case S_EXCITATION_START:
        R.EXITH = 1;
        R.EXIPH = 1;
        R.EXICNT = 1;
        NETWRK.NETQT = 0;
        ahead.clear();
        s = S_EXCITATION;
        break;
      case S_EXCITATION:
        s = excitation_step(ahead);
        break;
      case S_NEAR_FIELD:
        if (FLDPAR.NFCRD != -1) {
          near_field_grid();
          if (R.IFREQ == R.NFREQ) FLDPAR.NFCRD = -1;
          if (R.NFREQ == 1) {
            blank_records();  // the pattern waits for its own card
            return;
          }
        }
        s = S_PATTERN;
        break;
      case S_PATTERN:
        if (GNDPAR.RPMODE != -1) {
          FLDPAR.RPPIN = NETWRK.PWRIN;
          FLDPAR.RPPNET = NETWRK.PWRNET;
          radiation_pattern();
        }
        s = S_INCIDENCE;
        break;
      case S_INCIDENCE: {
        s = S_END_OF_FREQUENCY;
        const int t = FLDPAR.EXTYPE;
        if (t < 1 || t > 3) break;
        ++R.EXICNT;
        Incidence a = current_incidence();
        const bool more = next_incidence(a);
        R.EXITH = a.ith;
        R.EXIPH = a.iph;
        R.EXVAL1 = a.th;
        R.EXVAL2 = a.ph;
        if (more) {
          s = S_EXCITATION;
          break;
        }
        if (R.PTMODE > 1) receiving_pattern();
        break;
      }
      case S_END_OF_FREQUENCY:
        if (R.IFREQ == R.NFREQ) GNDPAR.RPMODE = -1;  // the pattern request is used up
        if (R.NFREQ == 1) {
          blank_records();
          return;
        }
        s = S_NEXT_FREQUENCY;
        break;
      case S_NEXT_FREQUENCY:
        // Compared before it is stepped: a count of the largest integer ends.
        if (R.IFREQ < R.NFREQ) {
          ++R.IFREQ;
          s = S_EACH_FREQUENCY;
          break;
        }
        if (R.ZNMODE != 0) impedance_table();
        R.NFREQ = 1;
        R.IFREQ = 1;
        s = S_DONE;
        break;
      case S_DONE: break;
    }
  }
}
