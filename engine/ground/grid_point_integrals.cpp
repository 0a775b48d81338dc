// Sommerfeld integrals at one grid point.
//
// The field of a current element above a ground of wave number KG is the
// free-space field plus the image plus integrals over the radial spectral
// variable lambda (Sommerfeld; Banos, "Dipole radiation in the presence of a
// conducting half-space", 1966):
//   I = integral of  F(lambda) J0(lambda rho) exp(-gamma2 z) lambda dlambda,
//   gamma1 = sqrt(lambda^2 - KG^2), gamma2 = sqrt(lambda^2 - K0^2),
// with z the height sum and rho the horizontal distance.  Near the vertical
// (z >= 2 rho) the integrals are taken in the Bessel form along a contour
// just below the real axis; otherwise J0 is split into Hankel functions and
// the contour is folded around the branch points K0 and KG into the upper
// half plane, where exp(j lambda rho) decays.  Lengths are in wavelengths,
// K0 = 2 pi.  The integrals run in the conjugate time convention; the
// results are conjugated back at the end.
#include "engine/ground/grid_point_integrals.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ground/bessel_hankel.hpp"
#include "engine/numerics/relative_difference.hpp"
#include "shared/fmt.hpp"
#include "shared/ground_table_records.hpp"

namespace {

const double TOL = double(1e-4f);  // relative tolerance of ROM1 and GSHANK
const int NMAX = 131072;           // most steps per unit parameter in ROM1
const cplx J(0.0, 1.0);

// Shanks tables of GSHANK, refilled from row 1 in every run; kept beside
// the routine because the warning prints their last rows.
struct ShanksTables {
  cplx q1[6][21];
  cplx q2[6][21];
};
ShanksTables shanks;

// Relative differences of the real and imaginary parts of two estimates,
// the second the better one, against the larger of its two parts.
bool rom1_step_fails(const cplx& a, const cplx& b) {
  double tr, ti;
  RELDIF(a.real(), b.real(), tr, a.imag(), b.imag(), ti, 0.0);
  return tr > TOL || ti > TOL;
}

}  // namespace

void CPATH(double t, cplx& lam, cplx& dlam) {
  dlam = SOMPTH.CTREND - SOMPTH.CTRBEG;
  lam = SOMPTH.CTRBEG + dlam * t;
}

// Integrands, with d = gamma2 - gamma1 (or its large-lambda expansion):
//   den2 = K0^2/(K0^2+KG^2) d / (gamma2 (K0^2 gamma1 + KG^2 gamma2)),
//   den1 = 1/(gamma1 + gamma2) - K0^2/((K0^2+KG^2) gamma2),
// each times exp(-gamma2 z) lambda dlambda and the Bessel (2 J0) or Hankel
// (H0) function of lambda rho or its derivative.
void GKERN(double t, cplx values[6]) {
  const SOMPAR_t& P = SOMPAR;
  cplx lam, dlam;
  CPATH(t, lam, dlam);
  cplx b0, b0p, g1, g2;
  if (P.SPFORM == 0) {
    JZERO(lam * P.SPHDIS, b0, b0p);
    b0 = 2.0 * b0;
    b0p = 2.0 * b0p;
    g1 = std::sqrt(lam * lam - P.SPKGSQ);
    g2 = std::sqrt(lam * lam - P.SPKFSQ);
    if (g1.real() == 0.0) g1 = cplx(0.0, -std::fabs(g1.imag()));
    if (g2.real() == 0.0) g2 = cplx(0.0, -std::fabs(g2.imag()));
  } else {
    HANKEL(lam * P.SPHDIS, b0, b0p);
    const cplx a1 = lam - P.SPKGND;
    g1 = std::sqrt(a1) * std::sqrt(lam + P.SPKGND);
    if (a1.real() < 0.0 && a1.imag() >= 0.0) g1 = -g1;
    const cplx a2 = lam - P.SPKFRE;
    g2 = std::sqrt(a2) * std::sqrt(lam + P.SPKFRE);
    if (a2.real() < 0.0 && a2.imag() >= 0.0) g2 = -g2;
  }
  // gamma2 - gamma1 from the series in 1/lambda^2 where the direct
  // difference would cancel.
  double sign = 0.0;
  if (std::norm(lam) >= P.SPKGA2) {
    if (lam.imag() < 0.0) sign = 1.0;
    else if (lam.real() < P.SPKFRE) sign = -1.0;
    else if (lam.real() > P.SPKGRE) sign = 1.0;
  }
  cplx d;
  if (sign == 0.0) {
    d = g2 - g1;
  } else {
    const cplx u = 1.0 / (lam * lam);
    d = sign * ((P.SPSER3 * u + P.SPSER2) * u + P.SPSER1) / lam;
  }
  const cplx den2 = P.SPFRAC * d / (g2 * (P.SPKFSQ * g1 + P.SPKGSQ * g2));
  const cplx den1 = 1.0 / (g1 + g2) - P.SPFRAC / g2;
  cplx c = std::exp(-g2 * P.SPHSUM) * lam * dlam;
  values[5] = c * b0 * den1 / P.SPKGND;
  c = c * den2;
  b0p = b0p / P.SPHDIS;
  values[0] = -c * lam * (b0p + b0 * lam);
  values[1] = c * g2 * g2 * b0;
  values[3] = c * lam * b0p;
  values[2] = -values[3] * g2 * P.SPHDIS;
  values[4] = c * b0;
}

// Romberg integration in t over [0, 1] with step halving on failure and
// doubling after four good steps; the step is limited at NMAX per unit.
void ROM1(int n, cplx sums[], int nx) {
  cplx g1[6], g2[6], g3[6], g4[6], g5[6], q10[6], q01[6], q20[6];
  const double S = 1.0;
  const double eps = S / (double(NMAX) * double(10000.0f));
  const double zend = 1.0 - eps;
  for (int i = 0; i < n; ++i) sums[i] = 0.0;
  double z = 0.0;
  int ns = nx, nt = 0;
  bool warned = false;
  GKERN(z, g1);
  for (;;) {
    double dz = S / ns;
    if (z + dz > S) {
      dz = S - z;
      if (dz <= eps) return;
    }
    double h = dz * 0.5;
    GKERN(z + h, g3);
    GKERN(z + dz, g5);
    for (;;) {
      bool fail = false;
      for (int i = 0; i < n; ++i) {
        const cplx q00 = (g1[i] + g5[i]) * h;
        q01[i] = (q00 + dz * g3[i]) * 0.5;
        q10[i] = (4.0 * q01[i] - q00) / 3.0;
        if (rom1_step_fails(q01[i], q10[i])) fail = true;
      }
      if (!fail) {
        for (int i = 0; i < n; ++i) sums[i] += q10[i];
        nt += 2;
        break;
      }
      GKERN(z + dz * 0.25, g2);
      GKERN(z + dz * 0.75, g4);
      fail = false;
      for (int i = 0; i < n; ++i) {
        const cplx q02 = (q01[i] + h * (g2[i] + g4[i])) * 0.5;
        const cplx q11 = (4.0 * q02 - q01[i]) / 3.0;
        q20[i] = (16.0 * q11 - q10[i]) / 15.0;
        if (rom1_step_fails(q11, q20[i])) fail = true;
      }
      if (!fail) {
        for (int i = 0; i < n; ++i) sums[i] += q20[i];
        nt += 1;
        break;
      }
      nt = 0;
      if (ns < NMAX) {
        ns *= 2;
        dz *= 0.5;
        h = dz * 0.5;
        for (int i = 0; i < n; ++i) {
          g5[i] = g3[i];
          g3[i] = g2[i];
        }
        continue;
      }
      if (!warned) {
        warned = true;
        cplx lam, dlam;
        CPATH(z, lam, dlam);
        WRITE(CONSOLE, FMT("(38H ROM1 -- STEP SIZE LIMITED AT LAMBDA =,1P,2E12.5)"), lam);
        WRITE(CONSOLE, FMT("(1X,1P,10E12.5)"), z, dz, SOMPTH.CTRBEG, SOMPTH.CTREND);
        for (int i = 0; i < n; ++i)
          WRITE(CONSOLE, FMT("(1X,1P,10E12.5)"), g1[i], g2[i], g3[i], g4[i], g5[i]);
      }
      for (int i = 0; i < n; ++i) sums[i] += q20[i];
      nt += 1;
      break;
    }
    z += dz;
    if (z > zend) return;
    for (int i = 0; i < n; ++i) g1[i] = g5[i];
    if (nt >= 4 && ns > nx) {
      ns /= 2;
      nt = 1;
    }
  }
}

// Tail sums in pairs of pieces; after each pair the partial sums ans1, ans2
// enter the Shanks (epsilon) transformation, whose last rows are compared.
void GSHANK(cplx start, cplx step1, cplx sums[], int n, const cplx seed[], int breakflag,
            cplx breakpoint, cplx step2) {
  cplx (&q1)[6][21] = shanks.q1;
  cplx (&q2)[6][21] = shanks.q2;
  cplx ans1[6], ans2[6], s[6];
  const double rbk = breakpoint.real();
  cplx del = step1;
  bool armed = breakflag != 0;
  for (int i = 0; i < n; ++i) ans2[i] = seed[i];
  SOMPTH.CTREND = start;
  // The next piece of the contour, its integral added to `from` into `to`;
  // false, nothing integrated, when the piece reaches the armed break point.
  auto piece = [&](const cplx from[], cplx to[]) {
    SOMPTH.CTRBEG = SOMPTH.CTREND;
    SOMPTH.CTREND = SOMPTH.CTREND + del;
    if (armed && SOMPTH.CTREND.real() >= rbk) return false;
    ROM1(n, s, 2);
    for (int i = 0; i < n; ++i) to[i] = from[i] + s[i];
    return true;
  };
  for (;;) {
    int broken = 0;  // 1: break in the first half of a pair, 2: in the second
    int k = 1;
    bool converged = false;
    for (k = 1; k <= 20; ++k) {
      if (!piece(ans2, ans1)) {
        broken = 1;
        break;
      }
      if (!piece(ans1, ans2)) {
        broken = 2;
        break;
      }

      // Shanks update of row k.
      double size = 0.0;
      for (int i = 0; i < n; ++i) {
        cplx a1 = ans1[i], a2 = ans2[i];
        for (int j = 2; j <= k; ++j) {
          const int m = j - 1;
          const cplx aa = q2[i][m];
          const cplx d1 = q1[i][m] + a1 - 2.0 * aa;
          const cplx b1 =
              d1 == cplx(0.0, 0.0) ? q1[i][m] : q1[i][m] - (aa - q1[i][m]) * (aa - q1[i][m]) / d1;
          const cplx d2 = aa + a2 - 2.0 * a1;
          const cplx b2 = d2 == cplx(0.0, 0.0) ? aa : aa - (a1 - aa) * (a1 - aa) / d2;
          q1[i][m] = a1;
          q2[i][m] = a2;
          a1 = b1;
          a2 = b2;
        }
        q1[i][k] = a1;
        q2[i][k] = a2;
        size = std::max(size, std::fabs(a2.real()) + std::fabs(a2.imag()));
      }
      const double floor = double(0.001f) * TOL * size;
      converged = true;
      for (int j = std::max(k - 3, 1); j <= k && converged; ++j) {
        for (int i = 0; i < n; ++i) {
          const double tol =
              std::max(TOL * (std::fabs(q2[i][j].real()) + std::fabs(q2[i][j].imag())), floor);
          const cplx dd = q1[i][j] - q2[i][j];
          if (std::fabs(dd.real()) + std::fabs(dd.imag()) > tol) {
            converged = false;
            break;
          }
        }
      }
      if (converged) break;
    }
    if (broken != 0) {
      // The piece that reached the break point ends there; the contour goes
      // on from it with the second step, and the Shanks tables restart.
      armed = false;
      SOMPTH.CTREND = breakpoint;
      del = step2;
      ROM1(n, s, 2);
      for (int i = 0; i < n; ++i) ans2[i] = (broken == 1 ? ans2[i] : ans1[i]) + s[i];
      continue;
    }
    if (!converged) {
      k = 20;
      WRITE(CONSOLE, FMT("(46H **** NO CONVERGENCE IN SUBROUTINE GSHANK ****)"));
      for (int i = 0; i < n; ++i) WRITE(CONSOLE, FMT("(1X,1P,10E12.5)"), q1[i][20], q2[i][20]);
    }
    for (int i = 0; i < n; ++i) sums[i] = (q1[i][k] + q2[i][k]) * 0.5;
    return;
  }
}

void GPTVAL(cplx& ERV, cplx& EZV, cplx& ERH, cplx& EPH) {
  SOMPAR_t& P = SOMPAR;
  SOMPTH_t& C = SOMPTH;
  const double rho = P.SPHDIS, zz = P.SPHSUM;
  const double rmax = std::max(rho, zz);
  const double K0 = P.SPKFRE;
  const double PTP = double(0.62831853f);  // 0.2 pi
  cplx sum[6], ans[6], a[6];
  if (zz >= 2.0 * rho) {
    // Bessel form along a line below the real axis, then the tail along it.
    P.SPFORM = 0;
    C.CTRBEG = 0.0;
    const double del = 1.0 / rmax;
    if (P.SPKGAB >= del) {
      C.CTREND = cplx(del, -del);
      ROM1(6, sum, 2);
    } else {
      const double b = double(0.1f) * P.SPKGAB;
      C.CTREND = cplx(b, -b);
      ROM1(6, sum, 2);
      C.CTRBEG = C.CTREND;
      C.CTREND = cplx(del, -del);
      ROM1(6, a, 2);
      for (int i = 0; i < 6; ++i) sum[i] += a[i];
    }
    GSHANK(C.CTREND, cplx(PTP * del, 0.0), ans, 6, sum, 0, cplx(0.0, 0.0), cplx(0.0, 0.0));
  } else {
    // Hankel form: from the imaginary axis round the branch points.
    P.SPFORM = 1;
    const cplx p1(0.0, double(0.4f) * K0);
    const cplx p2(double(0.6f) * K0, -double(0.2f) * K0);
    const cplx p3(double(1.02f) * K0, -double(0.2f) * K0);
    C.CTRBEG = p1;
    C.CTREND = p2;
    ROM1(6, sum, 2);
    C.CTRBEG = p2;
    C.CTREND = p3;
    ROM1(6, a, 2);
    for (int i = 0; i < 6; ++i) sum[i] = -(sum[i] + a[i]);
    const double slope = zz > double(0.001f) * rho ? rho / zz : 1000.0;
    const double del = PTP / rmax;
    const cplx s1 = cplx(-1.0, slope) * del / std::sqrt(1.0 + slope * slope);
    const cplx s2 = -std::conj(s1);
    GSHANK(p1, s1, ans, 6, sum, 0, cplx(0.0, 0.0), cplx(0.0, 0.0));
    const double q = rho * (P.SPKGND.real() - K0);
    bool between_cuts = false;
    if (q >= 2.0 * K0 && rho >= double(1e-10f)) {
      if (zz < double(1e-10f)) {
        between_cuts = true;
      } else {
        const cplx w = cplx(-zz, rho) * (P.SPKGND - p3);
        between_cuts = -w.real() / std::fabs(w.imag()) <= 4.0 * rho / zz;
      }
    }
    if (between_cuts) {
      // Up the left side of the cut from KG, across below KG, and from p3
      // and from the right side of the cut out to +infinity.
      const cplx c1 = P.SPKGND - cplx(double(0.1f), double(0.2f));
      const cplx c2 = c1 + double(0.2f);
      const cplx v(0.0, del);
      GSHANK(c1, v, sum, 6, ans, 0, cplx(0.0, 0.0), cplx(0.0, 0.0));
      C.CTRBEG = c1;
      C.CTREND = c2;
      ROM1(6, ans, 1);
      for (int i = 0; i < 6; ++i) ans[i] -= sum[i];
      GSHANK(p3, v, sum, 6, ans, 0, cplx(0.0, 0.0), cplx(0.0, 0.0));
      GSHANK(c2, s2, ans, 6, sum, 0, cplx(0.0, 0.0), cplx(0.0, 0.0));
    } else {
      for (int i = 0; i < 6; ++i) sum[i] = -ans[i];
      double x = double(1.01f) * P.SPKGND.real();
      if (x < K0 + 1.0) x = K0 + 1.0;
      const cplx bk(x, double(0.99f) * P.SPKGND.imag());
      const cplx s3 = del * (bk - p3) / std::abs(bk - p3);
      GSHANK(p3, s3, ans, 6, sum, 1, bk, s2);
    }
  }
  ans[5] = ans[5] * P.SPKGND;
  ERV = std::conj(P.SPKGSQ * ans[2]);
  EZV = std::conj(P.SPKGSQ * (ans[1] + P.SPKFSQ * ans[4]));
  ERH = std::conj(P.SPKFSQ * (ans[0] + ans[5]));
  EPH = -std::conj(P.SPKFSQ * (ans[3] + ans[5]));
}
