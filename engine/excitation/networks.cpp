#include "engine/excitation/networks.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/excitation/current_coefficients.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "engine/green_file/added_unknowns_solve.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/verify.hpp"

namespace {

constexpr int NPMAX = MAXNET;  // port rows of the network system
constexpr double TP = 6.283185308;

// The factored port system and its bookkeeping persist from the call that
// built them (NETDON = 0) to the calls that reuse them (NETDON = 1: the
// further incidence angles of a plane wave).
struct NetState {
  cplx NETMAT[NPMAX * NPMAX] = {};  // element (a, b) at a + 128 (b - 1)
  int NETPIV[NPMAX] = {};
  cplx NETRHS[NPMAX] = {};
  cplx NETVEC[NPMAX] = {};
  int NPRT = 0, NSPRT = 0;
  int NETPRT[NPMAX] = {};
  int SRCPRT[NPMAX] = {};
  // One voltage per source port; as long as the port list, so that every
  // source port that the lists can hold has its voltage.
  cplx SRCVLT[NPMAX] = {};
  Arr1<cplx> NETWV;  // work vector, 3 MAXMAT
};
NetState NS;

cplx& mat(int a, int b) { return NS.NETMAT[(a - 1) + NPMAX * (b - 1)]; }

[[noreturn]] void dimension_error() {
  WRITE(REPORT, FMT("(1X,44HERROR - - NETWORK ARRAY DIMENSIONS TOO SMALL)"));
  stop_run(STATUS_FAILED);
}

// Solve the NRHS right-hand sides of NEQ + NEQ2 values side by side in V
// with the factored matrix: basis amplitudes out.
void solve_many(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, cplx* V, int NRHS) {
  const STRCNT_t& S = STRCNT;
  NGFSLV_many(MATA, MATB, MATC, MATD, V, NRHS, IPVT, S.NSEGC, S.NSEGF, S.NSEG, S.NPATC, S.NPATF,
              S.NPAT, NETWRK.NEQ, NETWRK.NEQ2);
}

int system_size() { return NETWRK.NEQ + NETWRK.NEQ2; }

// Responses of the structure to a unit applied field on each segment of
// segs[0 .. n-1], solved in batches; use(i, w) gets the currents of the
// response to segs[i] in w, each converted as if solved alone.  They are
// the structure's own linear responses, so the currents that current-slope
// sources impose (list 3) stay out of them: they belong to the excitation
// and enter once, with the excitation's solution.  Left in, they would add
// a source-dependent current to every port admittance of a segment that
// carries them.
template <class Use>
void unit_responses(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, const int* segs,
                    int n, Use use) {
  const long neq = system_size();
  const int batch = std::min(n, solve_batch_size(1));
  std::vector<cplx> cols(static_cast<std::size_t>(neq) * std::max(batch, 0));
  cplx* w = NS.NETWV.data();
  const int nslpc = EXCIT.NSLPC;
  EXCIT.NSLPC = 0;
  for (int i0 = 0; i0 < n; i0 += batch) {
    const int m = std::min(batch, n - i0);
    std::fill(cols.begin(), cols.begin() + neq * m, cplx(0, 0));
    for (int r = 0; r < m; ++r) cols[neq * r + segs[i0 + r] - 1] = cplx(1, 0);
    solve_many(MATA, MATB, MATC, MATD, IPVT, cols.data(), m);
    for (int r = 0; r < m; ++r) {
      std::copy_n(cols.data() + neq * r, neq, w);
      CURCOEF(w);
      use(i0 + r, w);
    }
  }
  EXCIT.NSLPC = nslpc;
}

void ensure_work() {
  const std::size_t need = 3 * static_cast<std::size_t>(MAXMAT);
  if (static_cast<std::size_t>(NS.NETWV.size()) != need) NS.NETWV.resize(need);
}

void print_line(int tag, int s, cplx v, cplx i, cplx z, cplx y, double p, bool slope) {
  // A port with no voltage has no impedance worth a number, one with no
  // current no admittance: their quotients stand as printed.
  const NonFiniteAllowed zero_port(v == cplx(0, 0) || i == cplx(0, 0));
  if (slope)
    WRITE(REPORT, FMT("(1X,I5,2H *,I4,1P,9E12.5)"), tag, s, v, i, z, y, p);
  else
    WRITE(REPORT, FMT("(2(1X,I5),1P,9E12.5)"), tag, s, v, i, z, y, p);
}

void column_header() {
  WRITE(REPORT, FMT("(/,3X,3HTAG,3X,4HSEG.,4X,15HVOLTAGE (VOLTS),9X,14HCURRENT (AMPS),9X,"
                    "16HIMPEDANCE (OHMS),8X,17HADMITTANCE (MHOS),6X,5HPOWER,/,3X,3HNO.,3X,"
                    "3HNO.,4X,4HREAL,8X,5HIMAG.,3(7X,4HREAL,8X,5HIMAG.),5X,7H(WATTS))"));
}

// First applied-field source on segment s (0 when none).
int applied_source(int s) {
  for (int k = 1; k <= EXCIT.NAPP; ++k)
    if (EXCIT.APPSEG(k) == s) return k;
  return 0;
}

// Port row of segment s, adding it to the structure or source port list.
int port_row(int s, bool& source, cplx& vsrc) {
  const int k = applied_source(s);
  source = k != 0;
  if (source) {
    vsrc = EXCIT.APPV(k);
    for (int m = 1; m <= NS.NSPRT; ++m)
      if (NS.SRCPRT[m - 1] == s) return NPMAX + 1 - m;
    if (NS.NSPRT + NS.NPRT >= NPMAX) dimension_error();
    NS.NSPRT += 1;
    NS.SRCPRT[NS.NSPRT - 1] = s;
    NS.SRCVLT[NS.NSPRT - 1] = vsrc;
    return NPMAX + 1 - NS.NSPRT;
  }
  for (int m = 1; m <= NS.NPRT; ++m)
    if (NS.NETPRT[m - 1] == s) return m;
  if (NS.NSPRT + NS.NPRT >= NPMAX) dimension_error();
  NS.NPRT += 1;
  NS.NETPRT[NS.NPRT - 1] = s;
  return NS.NPRT;
}

void asymmetry_check(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT) {
  int segs[NPMAX];
  int n = 0;
  auto collect = [&](int s) {
    for (int i = 0; i < n; ++i)
      if (segs[i] == s) return;
    if (n >= NPMAX) dimension_error();
    segs[n++] = s;
  };
  for (int k = 1; k <= NETWRK.NNETW; ++k) {
    collect(NETWRK.NETSG1(k));
    collect(NETWRK.NETSG2(k));
  }
  for (int k = 1; k <= EXCIT.NAPP; ++k) collect(EXCIT.APPSEG(k));
  if (n < 2) return;
  // Driving-point admittances: element (j, i) is the current on segment j
  // per volt across segment i.
  unit_responses(MATA, MATB, MATC, MATD, IPVT, segs, n, [&](int i, const cplx* w) {
    for (int j = 1; j <= n; ++j) mat(j, i + 1) = w[segs[j - 1] - 1] / SEGGEO.SEGLEN(segs[i]);
  });
  double sum = 0, rmax = 0;
  int smax1 = 0, smax2 = 0;
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j <= i - 1; ++j) {
      const cplx a = mat(i, j), b = mat(j, i);
      const double r = std::abs((a - b) / a);
      sum += r * r;
      if (r >= rmax) {
        rmax = r;
        smax1 = segs[i - 1];
        smax2 = segs[j - 1];
      }
    }
  }
  const double rms = std::sqrt(2.0 * sum / ((n - 1.0) * n));
  WRITE(REPORT,
        FMT("(/,/,/,3X,47HMAXIMUM RELATIVE ASYMMETRY OF THE DRIVING POINT,21H ADMITTANCE "
            "MATRIX IS,1P,E10.3,13H FOR SEGMENTS,I5,4H AND,I5,/,3X,25HRMS RELATIVE "
            "ASYMMETRY IS,E10.3)"),
        rmax, smax1, smax2, rms);
}

// Admittances of network card n: two-port from its values; a line of
// characteristic impedance Z0 and length l: Y11 = Y22 = -j cot(kl)/Z0
// (plus the shunt admittances), Y12 = j/(Z0 sin(kl)), negated when crossed.
void card_admittances(int n, cplx& y11, cplx& y12, cplx& y22) {
  const NETWRK_t& N = NETWRK;
  if (N.NETTYP(n) == 1) {
    y11 = cplx(N.NETP1(n), N.NETP2(n));
    y12 = cplx(N.NETP3(n), N.NETP4(n));
    y22 = cplx(N.NETP5(n), N.NETP6(n));
    return;
  }
  const double bl = TP * N.NETP2(n) / SEGGEO.WAVLEN;
  // A line of no impedance, or of no length (a line from a segment to
  // itself), has no finite admittances: the run stops rather than solve
  // with infinities.
  const double d = std::sin(bl) * N.NETP1(n);
  if (d == 0) {
    WRITE(REPORT, FMT("(/,10X,'NETWORK DATA ERROR, TRANSMISSION LINE OF NETWORK CARD',I4,"
                      "' HAS NO FINITE ADMITTANCE')"),
          n);
    stop_run(STATUS_FAILED);
  }
  const double y = 1.0 / d;
  y12 = cplx(0, y);
  y11 = cplx(N.NETP3(n), N.NETP4(n) - y * std::cos(bl));
  y22 = cplx(N.NETP5(n), N.NETP6(n) - y * std::cos(bl));
  if (N.NETTYP(n) == 3) y12 = -y12;
}

void build_network(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT) {
  for (auto& e : NS.NETMAT) e = 0;
  for (auto& e : NS.NETRHS) e = 0;
  NS.NPRT = 0;
  NS.NSPRT = 0;
  const double W = SEGGEO.WAVLEN;
  for (int n = 1; n <= NETWRK.NNETW; ++n) {
    const int s1 = NETWRK.NETSG1(n), s2 = NETWRK.NETSG2(n);
    cplx y11, y12, y22;
    card_admittances(n, y11, y12, y22);
    bool src1, src2;
    cplx v1, v2;
    const int r1 = port_row(s1, src1, v1);
    const int r2 = port_row(s2, src2, v2);
    const double l1 = SEGGEO.SEGLEN(s1), l2 = SEGGEO.SEGLEN(s2);
    if (!src1) {
      mat(r1, r1) -= y11 * l1;
      mat(r1, r2) -= y12 * l1;
    } else {
      NS.NETRHS[r1 - 1] += y11 * v1 / W;
      NS.NETRHS[r2 - 1] += y12 * v1 / W;
    }
    if (!src2) {
      mat(r2, r2) -= y22 * l2;
      mat(r2, r1) -= y12 * l2;
    } else {
      NS.NETRHS[r1 - 1] += y12 * v2 / W;
      NS.NETRHS[r2 - 1] += y22 * v2 / W;
    }
  }
  unit_responses(MATA, MATB, MATC, MATD, IPVT, NS.NETPRT, NS.NPRT, [](int i, const cplx* w) {
    for (int j = 1; j <= NS.NPRT; ++j) mat(i + 1, j) += w[NS.NETPRT[j - 1] - 1];
  });
  if (NS.NPRT > 0) LUDEC(NS.NPRT, NS.NETMAT, NS.NETPIV, NPMAX);
}

// The asymmetry check and the port system, when NETDON is 0 (the first
// solution after a fill or a change of the sources or networks).
void network_setup(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT) {
  ensure_work();
  if (NETWRK.NETDON == 0 && NETWRK.ASYMCK != 0) asymmetry_check(MATA, MATB, MATC, MATD, IPVT);
  if (NETWRK.NETDON == 0 && NETWRK.NNETW > 0) build_network(MATA, MATB, MATC, MATD, IPVT);
}

// Solve the NRHS excitations side by side in E (NEQ + NEQ2 values each)
// through the networks: basis amplitudes out, the port voltages of column
// r at netvec + 128 r.  With networks the excitation alone is solved first;
// the port voltages that its currents and the networks set are then taken
// off the excitation and the result solved again.
void solve_excitations(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, cplx* E,
                       int NRHS, cplx* netvec) {
  if (NETWRK.NNETW > 0) {
    const long neq = system_size();
    cplx* w = NS.NETWV.data();
    std::vector<cplx> alone;
    cplx* W = w;
    if (NRHS > 1) {
      alone.assign(E, E + neq * NRHS);
      W = alone.data();
    } else {
      std::copy_n(E, neq, w);
    }
    solve_many(MATA, MATB, MATC, MATD, IPVT, W, NRHS);
    for (int r = 0; r < NRHS; ++r) {
      if (NRHS > 1) std::copy_n(W + neq * r, neq, w);
      CURCOEF(w);
      cplx* v = netvec + static_cast<long>(NPMAX) * r;
      for (int i = 1; i <= NS.NPRT; ++i) v[i - 1] = NS.NETRHS[i - 1] + w[NS.NETPRT[i - 1] - 1];
      if (NS.NPRT > 0) LUSOLV(NS.NPRT, NS.NETMAT, NS.NETPIV, v, NPMAX);
      cplx* e = E + neq * r;
      for (int i = 1; i <= NS.NPRT; ++i) e[NS.NETPRT[i - 1] - 1] -= v[i - 1];
    }
  }
  solve_many(MATA, MATB, MATC, MATD, IPVT, E, NRHS);
}

// The currents of the solution whose basis amplitudes are in RHS, the
// network-connection section and the antenna input parameters.
void report_solution(cplx* RHS) {
  auto rhs = [RHS](int i) -> cplx& { return RHS[i - 1]; };
  NETWRK_t& N = NETWRK;
  const double W = SEGGEO.WAVLEN;
  CURCOEF(RHS);
  if (N.NNETW > 0) {
    if (N.NETQT == 0) {
      WRITE(REPORT, FMT("(/,/,/,27X,66H- - - STRUCTURE EXCITATION DATA AT NETWORK CONNECTION "
                        "POINTS - - -)"));
      column_header();
    }
    auto port_line = [&](int s, cplx v) {
      const cplx i = rhs(s) * W;
      const cplx y = i / v;
      N.ZINPUT = v / i;
      const double p = 0.5 * (v.real() * i.real() + v.imag() * i.imag());
      N.PWRNET -= p;
      if (N.NETQT == 0) print_line(SEGGEO.ITAG(s), s, v, i, N.ZINPUT, y, p, false);
    };
    for (int i = 1; i <= NS.NPRT; ++i) {
      const int s = NS.NETPRT[i - 1];
      port_line(s, NS.NETVEC[i - 1] * SEGGEO.SEGLEN(s) * W);
    }
    for (int m = 1; m <= NS.NSPRT; ++m) port_line(NS.SRCPRT[m - 1], NS.SRCVLT[m - 1]);
  } else {
    NS.NSPRT = 0;
  }

  if (EXCIT.NAPP + EXCIT.NSLP <= 0) return;
  WRITE(REPORT, FMT("(/,/,/,42X,36H- - - ANTENNA INPUT PARAMETERS - - -)"));
  column_header();
  for (int k = 1; k <= EXCIT.NAPP; ++k) {
    const int s = EXCIT.APPSEG(k);
    const cplx v = EXCIT.APPV(k);
    int m = 0;
    for (int q = 1; q <= NS.NSPRT; ++q)
      if (NS.SRCPRT[q - 1] == s) {
        m = q;
        break;
      }
    cplx i;
    if (m != 0) {
      // Structure current plus the current the networks draw at the source.
      const int row = NPMAX + 1 - m;
      cplx drawn = NS.NETRHS[row - 1];
      for (int a = 1; a <= NS.NPRT; ++a) drawn -= mat(a, row) * NS.NETVEC[a - 1];
      i = (rhs(s) + drawn) * W;
    } else {
      i = rhs(s) * W;
    }
    const cplx y = i / v;
    N.ZINPUT = v / i;
    const double p = 0.5 * (v * std::conj(i)).real();
    N.PWRIN += p;
    if (m != 0) N.PWRNET += p;
    print_line(SEGGEO.ITAG(s), s, v, i, N.ZINPUT, y, p, false);
  }
  for (int k = 1; k <= EXCIT.NSLP; ++k) {
    const int s = EXCIT.SLPSEG(k);
    const cplx v = EXCIT.SLPV(k);
    // Current at the segment's first end, s = -SEGLEN / 2.
    const double x = SEGGEO.SEGLEN(s) * TP * 0.5;
    const cplx a(CURCOF.CCAR(s), CURCOF.CCAI(s)), b(CURCOF.CCBR(s), CURCOF.CCBI(s)),
        c(CURCOF.CCCR(s), CURCOF.CCCI(s));
    const cplx i = (a - b * std::sin(x) + c * std::cos(x)) * W;
    const cplx y = i / v;
    N.ZINPUT = v / i;
    const double p = 0.5 * (v * std::conj(i)).real();
    N.PWRIN += p;
    print_line(SEGGEO.ITAG(s), s, v, i, N.ZINPUT, y, p, true);
  }
}

}  // namespace

void NETSOLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, cplx* RHS) {
  NETWRK.PWRIN = 0;
  NETWRK.PWRNET = 0;
  network_setup(MATA, MATB, MATC, MATD, IPVT);
  solve_excitations(MATA, MATB, MATC, MATD, IPVT, RHS, 1, NS.NETVEC);
  report_solution(RHS);
}

cplx* SolvedExcitations::column(int r) {
  return vectors.data() + static_cast<long>(r) * system_size();
}

void SolvedExcitations::hold(int n) {
  count = n;
  next = 0;
  vectors.assign(static_cast<std::size_t>(system_size()) * n, cplx(0, 0));
  port_voltages.assign(static_cast<std::size_t>(NPMAX) * n, cplx(0, 0));
}

void SolvedExcitations::clear() {
  count = next = 0;
  std::vector<cplx>().swap(vectors);
  std::vector<cplx>().swap(port_voltages);
}

int SolvedExcitations::batch_size() { return solve_batch_size(NETWRK.NNETW > 0 ? 2 : 1); }

void NETSOLV_ahead(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, int* IPVT, int n,
                   const std::function<void(int, cplx*)>& excitation, SolvedExcitations& X) {
  network_setup(MATA, MATB, MATC, MATD, IPVT);
  X.hold(n);
  for (int r = 0; r < n; ++r) excitation(r, X.column(r));
  solve_excitations(MATA, MATB, MATC, MATD, IPVT, X.vectors.data(), X.count,
                    X.port_voltages.data());
}

void NETSOLV_solved(SolvedExcitations& X, cplx* RHS) {
  KAV_VERIFY(X.next < X.count, "an excitation solved ahead for every step that takes one");
  NETWRK.PWRIN = 0;
  NETWRK.PWRNET = 0;
  const int r = X.next++;
  std::copy_n(X.column(r), system_size(), RHS);
  std::copy_n(X.port_voltages.data() + static_cast<long>(NPMAX) * r, NS.NPRT, NS.NETVEC);
  report_solution(RHS);
}
