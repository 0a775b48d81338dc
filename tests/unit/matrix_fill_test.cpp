#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/lu.hpp"
#include "engine/matrix_elements.hpp"
#include "engine/matrix_fill.hpp"
#include "engine/ngf_solve.hpp"
#include "engine/storage_plan.hpp"
#include "engine/symmetric_solve.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/wire_fixture.hpp"

namespace {

// Fill, factor and solve the structure now in the records for right-hand
// side b (natural order).
std::vector<cplx> solve_structure(std::vector<cplx> b, int ekmode) {
  const int neq = STRCNT.NSEG + 2 * STRCNT.NPAT, neqsec = STRCNT.NSEGC + 2 * STRCNT.NPATC;
  MATSTO.IMAT = 0;
  MATPLAN(neqsec, neq, IRESRV, 0, STRCNT.ISYMF);
  FILLZ(neq, CMAT.data(), 1.0, ekmode);
  SYMFAC(neqsec, neq, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13, 14);
  NGFSLV(CMAT.data(), CMAT.data(), CMAT.data(), CMAT.data(), b.data(), PIVIDX.data(),
         STRCNT.NSEGC, 0, STRCNT.NSEG, STRCNT.NPATC, 0, STRCNT.NPAT, neq, 0);
  return b;
}

// The same structure solved once as one matrix and once section by section
// through the symmetric modes, with the same excitation and loads.
void compare(const std::vector<Wire>& w, int nsegc, int isymf, int ekmode, double tol,
             const std::vector<Patch>& pat = {}, int npatc = 0) {
  const int nw = static_cast<int>(w.size());
  const int n = nw + 2 * static_cast<int>(pat.size());
  std::vector<cplx> b(n);
  for (int i = 0; i < n; ++i) b[i] = cplx(std::cos(1.3 * i), std::sin(0.7 * i + 0.2));
  // A load on every segment of each section alike (impedance per length).
  LOADZ.NLOADC = 1;
  for (int i = 1; i <= nw; ++i)
    LOADZ.LOADIMP(i) = cplx(50.0 + 10.0 * ((i - 1) % nsegc), -20.0 * ((i - 1) % nsegc));
  load_wires(w, nw, 0);
  load_patches(pat, static_cast<int>(pat.size()));
  const auto full = solve_structure(b, ekmode);
  load_wires(w, nsegc, isymf);
  load_patches(pat, npatc);
  const auto sym = solve_structure(b, ekmode);
  EXPECT_LT(rel_diff(sym, full), tol);
  double mag = 0;
  for (auto z : full) mag = std::max(mag, std::abs(z));
  EXPECT_GT(mag, 0.0);
}

}  // namespace

// Mirror symmetry in one, two and three planes (2, 4, 8 sections).
TEST(MatrixFill, MirrorSectionsGiveTheFullSolution) {
  reset_records(500);
  for (int planes : {1, 2, 3})
    for (int ek : {0, 1}) {
      SCOPED_TRACE(std::to_string(planes) + " planes, extended kernel " + std::to_string(ek));
      compare(mirrored(section(), planes), 5, 1, ek, 1e-10);
    }
  // A dipole along x split at the mirror plane x = 0: the two halves meet
  // end 1 to end 1 and the basis functions there reach across sections.
  const auto half = run({0.0, 0.0, 0.3}, {0.25, 0.0, 0.3}, 4, 0.001);
  {
    SCOPED_TRACE("dipole across the plane");
    compare(mirrored(half, 1), 4, 1, 0, 1e-10);
  }
  // Wires and two free patches per section: the unknowns are reordered
  // section by section and the patch rows carry the orientation signs.
  const double r = std::sqrt(0.5);
  const std::vector<Patch> pats = {{{0.2, 0.3, 0.25}, {1, 0, 0}, {0, r, r}, 0.01, 1.0},
                                   {{0.45, 0.15, 0.1}, {0, 1, 0}, {0, 0, 1}, 0.008, 1.0}};
  for (int planes : {1, 2}) {
    SCOPED_TRACE(std::to_string(planes) + " planes with patches");
    compare(mirrored(section(), planes), 5, 1, 0, 1e-10, mirrored(pats, planes), 2);
  }
  {
    SCOPED_TRACE("patches alone");
    compare({}, 0, 1, 0, 1e-10, mirrored(pats, 2), 2);
  }
}

// Rotational symmetry about z, 3 and 6 sections; the section transform's
// angle step is 6.2831853072/NSECT, within 4e-12 of 2 pi/NSECT.
TEST(MatrixFill, RotatedSectionsGiveTheFullSolution) {
  reset_records(500);
  for (int ns : {3, 6}) {
    SCOPED_TRACE(std::to_string(ns) + " sections");
    compare(rotated(section(), ns), 5, -1, 0, 1e-10);
  }
}

// Two equal parallel dipoles, rotated into each other by a half turn about
// the axis between them: the coefficient of dipole 2's currents in dipole
// 1's equations equals that of dipole 1's currents in dipole 2's equations.
TEST(MatrixFill, MutualTermsOfEqualDipolesAgreeBothWays) {
  reset_records(500);
  for (double sep : {0.6, 3.0}) {  // inside and beyond the approximation range
    auto w = run({-sep / 2, 0.0, -0.24}, {-sep / 2, 0.0, 0.24}, 5, 0.003);
    auto v = run({sep / 2, 0.0, -0.24}, {sep / 2, 0.0, 0.24}, 5, 0.003);
    w.insert(w.end(), v.begin(), v.end());
    load_wires(w, 10, 0);
    LOADZ.NLOADC = 0;
    MATSTO.IMAT = 0;
    MATPLAN(10, 10, IRESRV, 0, 0);
    FILLZ(10, CMAT.data(), 1.0, 0);
    auto z = [&](int e, int u) { return CMAT(u + 10L * (e - 1)); };  // transposed layout
    double mut = 0;
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) {
        const cplx a = z(i, 5 + j), b = z(5 + i, j);
        mut = std::max(mut, std::abs(a));
        EXPECT_LT(std::abs(a - b), 1e-12 * std::abs(a)) << i << "," << j << " at " << sep;
      }
    EXPECT_GT(mut, 0.0);
  }
}

