// Coupling and isolation.
//
// With segment p driven by V and all others shorted, I_q / V is the
// short-circuit admittance Y_qp.  For two ports the maximum power gain from
// port 1 to a conjugate-matched load on port 2 is
//   G = (1 - sqrt(1 - c^2)) / c,  c = |Y12^2| / (2 Re Y11 Re Y22 - Re Y12^2),
// the maximum available gain of a reciprocal two-port (Rollett's stability
// factor is 1/c).
#include "results/coupling.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "model/segment_lookup.hpp"
#include "results/decibel.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/thread_pool.hpp"

CouplingResult max_coupling(cplx y11, cplx y22, cplx y12) {
  CouplingResult r;
  const cplx S = y12 * y12;
  const double m = std::abs(S);
  const double den = 2.0 * y11.real() * y22.real() - S.real();
  // A zero denominator has no coupling factor: it is reported as out of
  // range (NaN and infinity fail both tests below).
  r.c = den != 0.0 ? m / den : (m == 0.0 ? std::nan("") : HUGE_VAL);
  if (!(r.c >= 0.0 && r.c <= 1.0)) return r;
  r.ok = true;
  const double c = r.c;
  if (c < double(0.01f))
    r.gmax = 0.5 * (c + 0.25 * c * c * c);
  else
    r.gmax = (1.0 - std::sqrt(1.0 - c * c)) / c;
  // Reflection factor of the matched load; with no transfer admittance it
  // is 0 and the load is the conjugate of the output admittance.
  const cplx rho = m != 0.0 ? r.gmax * std::conj(S) / m : cplx(0.0, 0.0);
  const cplx yl = ((1.0 - rho) / (1.0 + rho) + 1.0) * y22.real() - y22;
  r.zload = 1.0 / yl;
  const cplx yin = y11 - S / (y22 + yl);
  r.zin = 1.0 / yin;
  return r;
}

void ISOCPL(const Arr1<cplx>& CURVEC, double WAVLEN) {
  CPLDAT_t& C = CPLDAT;
  if (EXCIT.NAPP != 1 || EXCIT.NSLP != 0 || C.ICPPAS >= C.NCPSEG) return;
  const int s = TAGSEG(C.CPTAG(C.ICPPAS + 1), C.CPSEG(C.ICPPAS + 1));
  if (s != EXCIT.APPSEG(1)) return;
  C.ICPPAS += 1;
  const int p = C.ICPPAS;
  const int n = C.NCPSEG;
  const cplx V = EXCIT.APPV(1);
  C.CPYSLF(p) = CURVEC(s) * WAVLEN / V;
  int k = 0;
  for (int q = 1; q <= n; ++q) {
    if (q == p) continue;
    ++k;
    C.CPYMUT((p - 1) * (n - 1) + k) = CURVEC(TAGSEG(C.CPTAG(q), C.CPSEG(q))) * WAVLEN / V;
  }
  if (p != n) return;

  WRITE(REPORT,
        FMT("(/,/,/,36X,26H- - - ISOLATION DATA - - -,/,/,6X,24H- - COUPLING BETWEEN - -,8X,7HMAXIMUM,15X,32H- - - FOR MAXIMUM COUPLING - - -,/,12X,4HSEG.,14X,4HSEG.,3X,8HCOUPLING,4X,25HLOAD IMPEDANCE (2ND SEG.),7X,15HINPUT IMPEDANCE,/,2X,8HTAG/SEG.,3X,3HNO.,4X,8HTAG/SEG.,3X,3HNO.,6X,4H(DB),8X,4HREAL,9X,5HIMAG.,9X,4HREAL,9X,5HIMAG.)"));
  // The pairs (i, j), i < j, in order; their coupling shared among the
  // threads, the report lines in pair order.
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) pairs.push_back({i, j});
  std::vector<CouplingResult> results(pairs.size());
  parallel_for(static_cast<int>(pairs.size()), [&](int k) {
    const auto [i, j] = pairs[k];
    // Mean of the current at j with i driven and at i with j driven.
    const cplx y12 = 0.5 * (C.CPYMUT((i - 1) * (n - 1) + j - 1) + C.CPYMUT((j - 1) * (n - 1) + i));
    results[k] = max_coupling(C.CPYSLF(i), C.CPYSLF(j), y12);
  });
  int next_pair = 0;
  for (int i = 1; i <= n - 1; ++i) {
    const int si = TAGSEG(C.CPTAG(i), C.CPSEG(i));
    for (int j = i + 1; j <= n; ++j) {
      const int sj = TAGSEG(C.CPTAG(j), C.CPSEG(j));
      const CouplingResult& r = results[next_pair++];
      if (!r.ok) {
        WRITE(REPORT,
              FMT("(2(1X,I4,1X,I4,1X,I5,2X),45H**ERROR** COUPLING IS NOT BETWEEN 0 AND 1. (=,1P,E12.5,1H))"),
              C.CPTAG(i), C.CPSEG(i), si, C.CPTAG(j), C.CPSEG(j), sj, r.c);
        continue;
      }
      WRITE(REPORT, FMT("(2(1X,I4,1X,I4,1X,I5,2X),F9.3,2X,1P,2(2X,E12.5,1X,E12.5))"), C.CPTAG(i),
            C.CPSEG(i), si, C.CPTAG(j), C.CPSEG(j), sj, DBPOW(r.gmax), r.zload, r.zin);
    }
  }
}
