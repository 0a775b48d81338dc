#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <functional>
#include <vector>

#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/matrix_elements.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/green_file/added_unknowns_solve.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/wire_fixture.hpp"

namespace {

// Fill, factor and solve the structure now in the records for right-hand
// side b (natural order), planned for a matrix area of `reserve` complex
// words of which `held_back` are kept for a Green's-function write.
std::vector<cplx> solve_structure(std::vector<cplx> b, int ekmode, int reserve = IRESRV,
                                  int held_back = 0) {
  const int neq = STRCNT.NSEG + 2 * STRCNT.NPAT, neqsec = STRCNT.NSEGC + 2 * STRCNT.NPATC;
  MATSTO.IMAT = 0;
  MATPLAN(neqsec, neq, reserve, held_back, STRCNT.ISYMF);
  FILLZ(neq, CMAT.data(), 1.0, ekmode);
  SYMFAC(neqsec, neq, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13, 14);
  NGFSLV(CMAT.data(), CMAT.data(), CMAT.data(), CMAT.data(), b.data(), PIVIDX.data(),
         STRCNT.NSEGC, 0, STRCNT.NSEG, STRCNT.NPATC, 0, STRCNT.NPAT, neq, 0);
  return b;
}

// The same structure solved once as one matrix and once section by section
// through the symmetric modes, with the same excitation and loads.  Over a
// perfect ground (ignd 2) an end on the ground names its own segment, as
// the connection leaves it.
void compare(const std::vector<Wire>& w, int nsegc, int isymf, int ekmode, double tol,
             const std::vector<Patch>& pat = {}, int npatc = 0, int ignd = 1) {
  const int nw = static_cast<int>(w.size());
  const int n = nw + 2 * static_cast<int>(pat.size());
  std::vector<cplx> b(n);
  for (int i = 0; i < n; ++i) b[i] = cplx(std::cos(1.3 * i), std::sin(0.7 * i + 0.2));
  // A load on every segment of each section alike (impedance per length).
  LOADZ.NLOADC = 1;
  for (int i = 1; i <= nw; ++i)
    LOADZ.LOADIMP(i) = cplx(50.0 + 10.0 * ((i - 1) % nsegc), -20.0 * ((i - 1) % nsegc));
  auto load = [&](int nsegc_, int isymf_, int npatc_) {
    load_wires(w, nsegc_, isymf_);
    load_patches(pat, npatc_);
    GNDPAR.IGND = ignd;
    for (int i = 1; i <= nw; ++i)
      if (ignd == 2 && std::abs(w[i - 1].a.z) < 1e-12) SEGGEO.JCON1(i) = i;
  };
  load(nw, 0, static_cast<int>(pat.size()));
  const auto full = solve_structure(b, ekmode);
  load(nsegc, isymf, npatc);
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

// Rotational sections with patches: each section's patch unknowns follow
// its segments, the patch sources of every section enter the first
// section's equations, and the complex modes of the rotation carry them.
// Once in free space, once over a perfect ground with the extended kernel
// on a wire that stands on the ground.
TEST(MatrixFill, RotatedSectionsWithPatchesGiveTheFullSolution) {
  reset_records(500);
  const double r = std::sqrt(0.5);
  const std::vector<Patch> pat = {{{0.35, 0.1, 0.2}, {0, 1, 0}, {-r, 0, r}, 0.01, 1.0}};
  {
    SCOPED_TRACE("free space, 3 sections");
    GNDPAR.IGTYP = 0;
    const auto w = run({0.15, 0.05, 0.05}, {0.2, 0.12, 0.3}, 3, 0.002);
    compare(rotated(w, 3), 3, -1, 0, 1e-9, rotated(pat, 3), 1);
    EXPECT_EQ(MATSTO.MCASE, 2);
  }
  {
    SCOPED_TRACE("perfect ground, 4 sections");
    GNDPAR.IGTYP = 1;
    auto w = run({0.2, 0.0, 0.0}, {0.2, 0.0, 0.2}, 2, 0.003);  // stands on the ground
    const auto v = run({0.2, 0.0, 0.2}, {0.3, 0.15, 0.28}, 2, 0.003);
    w.insert(w.end(), v.begin(), v.end());
    compare(rotated(w, 4), 4, -1, 1, 1e-9, rotated(pat, 4), 1, 2);
    EXPECT_EQ(MATSTO.MCASE, 2);
    GNDPAR.IGND = 1, GNDPAR.IGTYP = 0;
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

namespace {

// Filled matrix of the wires now in the records, no symmetry, entry
// (equation, unknown) in natural order.
std::vector<cplx> fill_of(int n, int ekmode) {
  LOADZ.NLOADC = 0;
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  FILLZ(n, CMAT.data(), 1.0, ekmode);
  std::vector<cplx> z(static_cast<size_t>(n) * n);
  for (int e = 1; e <= n; ++e)
    for (int u = 1; u <= n; ++u) z[(e - 1) + static_cast<size_t>(n) * (u - 1)] = CMAT(u + n * (e - 1));
  return z;
}

}  // namespace

// Reversing a segment changes nothing physical: its unknown and its
// equation change sign and every other entry stays.  Reversed segments
// meet their neighbours end 1 to end 1 and end 2 to end 2 (codes -k),
// where the extended kernel must still see a straight continuation, and
// a reversed last segment puts its free end at end 1.
TEST(MatrixFill, ReversedSegmentsGiveTheSameMatrixUpToSigns) {
  reset_records(500);
  const int n = 7;
  const auto straight = run({0.0, 0.0, -0.25}, {0.0, 0.0, 0.25}, n, 0.01);
  const std::vector<int> flipped = {3, 7};
  auto w = straight;
  for (int k : flipped) std::swap(w[k - 1].a, w[k - 1].b);
  for (int ek : {0, 1}) {
    SCOPED_TRACE("extended kernel " + std::to_string(ek));
    load_wires(straight, n, 0);
    const auto z0 = fill_of(n, ek);
    load_wires(w, n, 0);
    ASSERT_EQ(SEGGEO.JCON2(2), -3);
    ASSERT_EQ(SEGGEO.JCON1(3), -4);
    ASSERT_EQ(SEGGEO.JCON1(7), 0);
    EXPECT_EQ(extended_end_code(3, 1), 0);
    EXPECT_EQ(extended_end_code(3, 2), 0);
    EXPECT_EQ(extended_end_code(2, 2), 0);
    EXPECT_EQ(extended_end_code(4, 1), 0);
    const auto z1 = fill_of(n, ek);
    auto sign = [&](int i) {
      for (int k : flipped)
        if (k == i) return -1.0;
      return 1.0;
    };
    double big = 0;
    for (auto v : z0) big = std::max(big, std::abs(v));
    for (int e = 1; e <= n; ++e)
      for (int u = 1; u <= n; ++u) {
        const size_t i = (e - 1) + static_cast<size_t>(n) * (u - 1);
        EXPECT_LT(std::abs(z1[i] - sign(e) * sign(u) * z0[i]), 1e-11 * big)
            << "equation " << e << " unknown " << u;
      }
  }
}

// Only the first section carries equations: a load on a segment of the
// second section is left to the loading step and does not enter the fill,
// not even where its number falls among the first section's patch rows.
TEST(MatrixFill, LoadsOfLaterSectionsStayOutOfTheFill) {
  reset_records(500);
  // Two segments and one patch per section, mirrored in the plane x = 0:
  // NEQSEC = 4, so segment 3 (first of section 2) would land on row 3.
  const auto half = run({0.1, 0.05, 0.0}, {0.1, 0.05, 0.3}, 2, 0.002);
  std::vector<Wire> w = half;
  for (Wire c : half) {
    c.a.x = -c.a.x, c.b.x = -c.b.x;
    w.push_back(c);
  }
  const double r = std::sqrt(0.5);
  const std::vector<Patch> pats = {{{0.3, 0.2, 0.15}, {0, 1, 0}, {0, r, r}, 0.01, 1.0},
                                   {{-0.3, 0.2, 0.15}, {0, 1, 0}, {0, r, r}, 0.01, -1.0}};
  auto fill = [&](bool load) {
    load_wires(w, 2, 1);
    load_patches(pats, 1);
    for (int i = 1; i <= 4; ++i) LOADZ.LOADIMP(i) = i > 2 && load ? cplx(300.0, -40.0) : cplx(0.0);
    LOADZ.NLOADC = load ? 1 : 0;
    MATSTO.IMAT = 0;
    MATPLAN(4, 8, IRESRV, 0, 1);
    EXPECT_EQ(MATSTO.MCASE, 2);
    FILLZ(8, CMAT.data(), 1.0, 0);
    return std::vector<cplx>(CMAT.data(), CMAT.data() + 8 * 4);
  };
  const auto bare = fill(false);
  const auto loaded = fill(true);
  EXPECT_EQ(loaded, bare);
  // and a load on the first section does reach its own equation
  load_wires(w, 2, 1);
  load_patches(pats, 1);
  LOADZ.LOADIMP(1) = cplx(300.0, -40.0);
  LOADZ.NLOADC = 1;
  FILLZ(8, CMAT.data(), 1.0, 0);
  double moved = 0;
  for (int i = 0; i < 32; ++i) moved = std::max(moved, std::abs(CMAT.data()[i] - bare[i]));
  EXPECT_GT(moved, 1.0);
}

// One structure, solved with its matrix in core and again through the
// scratch files with a matrix area too small for it: without symmetry
// (column blocks of the whole matrix, MCASE 3), and with plane or
// rotational sections whose modes fit in core (4) or are blocked too (5).
// The block factorisation pivots over the unknowns where the in-core one
// pivots over the equations, so MCASE 3 and 5 agree to rounding; MCASE 4
// factors each mode in core as the in-core case does, so it agrees bit for
// bit.  Partitions of two and three blocks and ones whose last block is
// short; a single fill block held over for every mode.
TEST(MatrixFill, OutOfCoreStorageGivesTheInCoreSolution) {
  const double r = std::sqrt(0.5);
  const std::vector<Patch> pats = {{{0.2, 0.3, 0.25}, {1, 0, 0}, {0, r, r}, 0.01, 1.0},
                                   {{0.45, 0.15, 0.1}, {0, 1, 0}, {0, 0, 1}, 0.008, 1.0}};
  const std::vector<Patch> rpat = {{{0.35, 0.1, 0.2}, {0, 1, 0}, {-r, 0, r}, 0.01, 1.0}};
  struct Case {
    const char* what;
    std::vector<Wire> w;
    std::vector<Patch> p;
    int nsegc, npatc, isymf;
    int reserve, held_back;  // the matrix area and the part of it held back
    int mcase, nblk, last;   // the plan: MCASE, factor blocks, columns in the last
  };
  const auto plane = mirrored(section(), 2);  // 20 segments, 4 sections
  const auto ppat = mirrored(pats, 2);        // 8 patches
  const auto turn = rotated(section(), 3);    // 15 segments, 3 sections
  const auto tpat = rotated(rpat, 3);
  // n = 36 unknowns without symmetry
  const Case cases[] = {
      {"plain, two blocks", plane, ppat, 20, 8, 0, 2 * 36 * 18, 1, 3, 2, 18},
      {"plain, three blocks", plane, ppat, 20, 8, 0, 2 * 36 * 12, 0, 3, 3, 12},
      {"plain, short last block", plane, ppat, 20, 8, 0, 2 * 36 * 5, 0, 3, 8, 1},
      {"wires only, short last block", plane, {}, 20, 0, 0, 2 * 20 * 3, 0, 3, 7, 2},
      {"plane modes in core", plane, ppat, 5, 2, 1, 81, 0, 4, 1, 9},
      {"plane modes in core, one fill block", plane, ppat, 5, 2, 1, 9 * 36, 9 * 36 - 81, 4, 1, 9},
      {"rotational modes in core", turn, tpat, 5, 1, -1, 49, 0, 4, 1, 7},
      {"plane modes blocked", plane, ppat, 5, 2, 1, 2 * 9 * 2, 0, 5, 5, 1},
      {"plane modes in two blocks", plane, ppat, 5, 2, 1, 2 * 9 * 5, 10, 5, 2, 4},
      {"rotational modes blocked", turn, tpat, 5, 1, -1, 2 * 7 * 3, 0, 5, 3, 1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    reset_records(500);
    ScratchDir dir;
    const int nw = static_cast<int>(cs.w.size());
    const int n = nw + 2 * static_cast<int>(cs.p.size());
    std::vector<cplx> b(n);
    for (int i = 0; i < n; ++i) b[i] = cplx(std::cos(1.3 * i), std::sin(0.7 * i + 0.2));
    LOADZ.NLOADC = 1;
    for (int i = 1; i <= nw; ++i)
      LOADZ.LOADIMP(i) = cplx(50.0 + 10.0 * ((i - 1) % cs.nsegc), -20.0 * ((i - 1) % cs.nsegc));
    load_wires(cs.w, cs.nsegc, cs.isymf);
    load_patches(cs.p, cs.npatc);
    const auto in_core = solve_structure(b, 0);
    ASSERT_LE(MATSTO.MCASE, 2);
    const auto on_file = solve_structure(b, 0, cs.reserve, cs.held_back);
    ASSERT_EQ(MATSTO.MCASE, cs.mcase);
    EXPECT_EQ(MATSTO.NSBLK, cs.nblk);
    EXPECT_EQ(MATSTO.NSLAST, cs.last);
    if (cs.what == std::string("plane modes in core, one fill block")) {
      EXPECT_EQ(MATSTO.NFBLK, 1);
    }
    if (cs.mcase == 4) {
      EXPECT_EQ(on_file, in_core);
    } else {
      EXPECT_LT(rel_diff(on_file, in_core), 1e-10);
    }
    // The scratch files stay behind in the current directory.
    for (int u = 11; u <= 14; ++u)
      EXPECT_EQ(access(("fort." + std::to_string(u)).c_str(), F_OK), 0) << "fort." << u;
  }
}
