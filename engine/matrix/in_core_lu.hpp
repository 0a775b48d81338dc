// In-core LU factorisation with partial pivoting and substitution.
#pragma once
#include "shared/complex.hpp"

// Factor the NORD x NORD matrix AMAT (leading dimension NLDA), given in the
// transposed layout (element (u, e) = coefficient of unknown u in equation
// e), in place into L (unit lower, multipliers below the diagonal) and U, in
// the normal layout.  IPVT(i) = row exchanged with row i at step i.
// A pivot whose squared magnitude is below 1e-10 prints the "PIVOT(" warning.
// The work is shared among the threads; the factors are the same, bit for
// bit, as those of LUDEC_by_columns.
void LUDEC(int NORD, cplx* AMAT, int* IPVT, int NLDA);

// The same factorisation column by column on one thread: the reference
// that LUDEC reproduces (tests, the bench).
void LUDEC_by_columns(int NORD, cplx* AMAT, int* IPVT, int NLDA);

// The "PIVOT(" warning of a small pivot at `row` (mag2 its squared
// magnitude), for every factorisation.  A pivot that is exactly zero, or
// whose reciprocal overflows, then stops the run: the structure is
// singular at this frequency.
void pivot_warning(int row, cplx pivot, double mag2);

// Solve one right-hand side BVEC (overwritten by the solution) with the
// factors and pivots of LUDEC.
void LUSOLV(int NORD, const cplx* AMAT, const int* IPVT, cplx* BVEC, int NLDA);

// Solve nrhs right-hand sides, columns of B (leading dimension ldb), at
// once: each column gets exactly the operations LUSOLV gives it alone,
// while the factors are read once per batch rather than once per column.
// The work is shared among the threads.
void LUSOLV_many(int NORD, const cplx* AMAT, const int* IPVT, cplx* B, long ldb, int nrhs,
                 int NLDA);

// a/b by scaled (Smith) complex division, the division every factorisation
// and substitution uses.
cplx scaled_div(cplx a, cplx b);

// d(k) -= a(k)*t for k = 0..n-1, complex values as interleaved pairs; the
// product is formed as (ac - bd, ad + bc) before it is subtracted.  The
// elimination step of every factorisation and substitution.
inline void axpy_sub(long n, const cplx* a, cplx t, cplx* d) {
  const double* ap = reinterpret_cast<const double*>(a);
  double* dp = reinterpret_cast<double*>(d);
  const double tr = t.real(), ti = t.imag();
  for (long k = 0; k < n; ++k) {
    const double ar = ap[2 * k], ai = ap[2 * k + 1];
    const double pr = ar * tr - ai * ti;
    const double pi = ar * ti + ai * tr;
    dp[2 * k] -= pr;
    dp[2 * k + 1] -= pi;
  }
}

// Squared magnitude re^2 + im^2, the measure of every pivot search.
inline double mag2(cplx z) { return z.real() * z.real() + z.imag() * z.imag(); }
