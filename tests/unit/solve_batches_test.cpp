// Right-hand sides solved together must give every one of them the bits it
// gets solved alone: the unit responses of the network ports and of the
// asymmetry check (solved one at a time, in batches of 3 and of up to 128),
// and the incidence angles of a plane wave solved ahead of the steps that
// report them (against each angle solved at its own step), in core, with
// symmetry and out of core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/excitation/excitation_vector.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/excitation/networks.hpp"
#include "engine/green_file/added_unknowns_solve.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "engine/matrix/solve_by_storage_case.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"
#include "tests/unit/geometry_test_util.hpp"

namespace {

struct Line {
  int type, s1, s2;  // 1 two-port, 2 line, 3 crossed line; segments
  double p[6];
};

struct Structure {
  const char* name;
  std::string geometry;  // cards up to GE
  int iresrv;            // core for the matrix (complex words), 0: all of it
  int mcase;             // the storage case it must come to
  std::vector<Line> lines;
  std::vector<int> sources;  // applied-field sources (segments)
};

// Five dipoles of 7 segments: centres 4, 11, 18, 25, 32.
const std::string kDipoles =
    "GW 1 7 0 0 -0.25 0 0 0.25 0.001\nGW 2 7 0.2 0 -0.25 0.2 0 0.25 0.001\n"
    "GW 3 7 0.4 0 -0.25 0.4 0 0.25 0.001\nGW 4 7 0 0.3 -0.2 0 0.3 0.2 0.001\n"
    "GW 5 7 0.2 0.3 -0.22 0.2 0.3 0.22 0.001\nGE 0\n";
// Three dipoles beside a plate of 9 patches: 21 segments, 39 unknowns.
const std::string kPlate =
    "GW 1 7 0 0 0.05 0 0 0.45 0.001\nGW 2 7 0.2 0 0.05 0.2 0 0.45 0.001\n"
    "GW 3 7 0.4 0 0.05 0.4 0 0.45 0.001\nSM 3 3 -0.3 -0.3 0 0.3 -0.3 0\nSC 0 0 0.3 0.3 0\nGE 0\n";
// A bent wire and two patches, three times around the z axis (NEQSEC 9).
const std::string kRotated =
    "GW 1 5 0.3 0 0 0.3 0 0.25 0.001\nSM 1 2 0.05 0.05 0 0.25 0.05 0\nSC 0 0 0.25 0.25 0\n"
    "GR 0 3\nGE 0\n";
// Wires and patches mirrored in two planes (four sections of 7 + 2 patches).
const std::string kMirrored =
    "GW 1 7 0.1 0.15 0.05 0.1 0.15 0.4 0.001\nSM 1 2 0.05 0.05 0 0.25 0.05 0\n"
    "SC 0 0 0.25 0.25 0\nGX 100 110\nGE 0\n";

const std::vector<Line> kDipoleLines = {{2, 4, 11, {50, 0.2, 0, 0, 0, 0}},
                                        {3, 11, 18, {75, 0.3, 0, 0.001, 0, 0}},
                                        {1, 18, 25, {0.001, -0.01, 0, 0.002, 0, 0.01}},
                                        {1, 25, 32, {0, -0.02, 0, 0.003, 0, 0.02}},
                                        {2, 3, 30, {100, 0.25, 0, 0, 0, 0.002}}};

const Structure kStructures[] = {
    {"dipoles in core", kDipoles, 0, 1, kDipoleLines, {32, 6}},
    {"dipoles out of core, 3 blocks", kDipoles, 1000, 3, kDipoleLines, {32}},
    {"dipoles and a plate out of core",
     kPlate,
     900,
     3,
     {{2, 4, 11, {50, 0.2, 0, 0, 0, 0}},
      {1, 11, 18, {0, -0.01, 0, 0.002, 0, 0.01}},
      {2, 2, 16, {60, 0.4, 0, 0, 0, 0}}},
     {}},
    {"rotational symmetry in core",
     kRotated,
     0,
     2,
     {{2, 3, 8, {50, 0.2, 0, 0, 0, 0}},
      {1, 8, 13, {0, -0.01, 0, 0, 0, 0.01}},
      {2, 1, 12, {80, 0.3, 0, 0.001, 0, 0}}},
     {13}},
    {"rotational symmetry out of core, one factor record per mode",
     kRotated,
     160,
     4,
     {{2, 3, 8, {50, 0.2, 0, 0, 0, 0}}, {1, 8, 13, {0, -0.01, 0, 0, 0, 0.01}}},
     {}},
    {"plane symmetry out of core, modes factored in blocks",
     kMirrored,
     120,
     5,
     {{2, 4, 11, {50, 0.2, 0, 0, 0, 0}},
      {1, 11, 25, {0, -0.01, 0, 0.002, 0, 0.01}},
      {2, 2, 20, {70, 0.3, 0, 0, 0, 0}}},
     {18}},
};

// Fill and factor the structure's matrix at a wavelength of 1 m.
void set_up(const Structure& s) {
  geomtest::run_geomin(s.geometry);
  SEGGEO.WAVLEN = 1.0;
  GNDPAR.IGND = 1;
  NETWRK = NETWRK_t{};
  NETWRK.NEQ = STRCNT.NSEG + 2 * STRCNT.NPAT;
  NETWRK.NEQSEC = STRCNT.NSEGC + 2 * STRCNT.NPATC;
  MATSTO.IMAT = 0;
  MATPLAN(NETWRK.NEQSEC, NETWRK.NEQ, s.iresrv > 0 ? s.iresrv : IRESRV, 0, STRCNT.ISYMF);
  ASSERT_EQ(MATSTO.MCASE, s.mcase);
  FILLZ(NETWRK.NEQ, CMAT.data(), 1.0, 0);
  SYMFAC(NETWRK.NEQSEC, NETWRK.NEQ, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13,
         14);
  NETWRK.NNETW = static_cast<int>(s.lines.size());
  for (int n = 1; n <= NETWRK.NNETW; ++n) {
    const Line& l = s.lines[n - 1];
    NETWRK.NETTYP(n) = l.type;
    NETWRK.NETSG1(n) = l.s1;
    NETWRK.NETSG2(n) = l.s2;
    NETWRK.NETP1(n) = l.p[0], NETWRK.NETP2(n) = l.p[1], NETWRK.NETP3(n) = l.p[2];
    NETWRK.NETP4(n) = l.p[3], NETWRK.NETP5(n) = l.p[4], NETWRK.NETP6(n) = l.p[5];
  }
  NETWRK.ASYMCK = 1;
  EXCIT.NAPP = static_cast<int>(s.sources.size());
  for (int k = 1; k <= EXCIT.NAPP; ++k) {
    EXCIT.APPSEG(k) = s.sources[k - 1];
    EXCIT.APPV(k) = cplx(1.0, 0.1 * k);
  }
}

// What a solution leaves for the reports: the currents, the coefficients
// and the input values, as bytes.
std::string solution_bits() {
  std::string b;
  auto add = [&b](const void* p, std::size_t n) { b.append(static_cast<const char*>(p), n); };
  add(CURVEC.at(1), sizeof(cplx) * (STRCNT.NSEG + 3 * STRCNT.NPAT));
  for (const Arr1<double>* a :
       {&CURCOF.CCAR, &CURCOF.CCAI, &CURCOF.CCBR, &CURCOF.CCBI, &CURCOF.CCCR, &CURCOF.CCCI})
    add(a->data(), sizeof(double) * STRCNT.NSEG);
  add(&NETWRK.ZINPUT, sizeof NETWRK.ZINPUT);
  add(&NETWRK.PWRIN, sizeof NETWRK.PWRIN);
  add(&NETWRK.PWRNET, sizeof NETWRK.PWRNET);
  return b;
}

struct Solutions {
  std::vector<std::string> bits;  // per solution
  std::string report;
};

// The report written by body, and the solutions it keeps through keep().
template <class F>
Solutions run(const char* tag, F body) {
  Solutions r;
  const std::string path = test_scratch_path(std::string("solve_batches_") + tag + ".txt");
  EXPECT_TRUE(REPORT.open_write(path));
  body([&r] { r.bits.push_back(solution_bits()); });
  REPORT.close();
  r.report = read_file(path);
  std::remove(path.c_str());
  return r;
}

void solve_voltage_sources() {
  EXCVEC(0, 0, 0, 0, 0, 0, 0, CURVEC.at(1));
  NETSOLV(CMAT.at(1), CMAT.at(1), CMAT.at(1), CMAT.at(1), PIVIDX.at(1), CURVEC.at(1));
}

// Seven incidence angles of an elliptically polarised wave.
constexpr int kAngles = 7;
void plane_wave(int a, cplx* v) { EXCVEC(0.35 * a, 0.6 - 0.2 * a, 0.1 * a, 0, 0, 0.4, 2, v); }

void expect_same(const Solutions& ref, const Solutions& got, const std::string& what) {
  EXPECT_EQ(ref.report, got.report) << what;
  ASSERT_EQ(ref.bits.size(), got.bits.size()) << what;
  for (std::size_t k = 0; k < ref.bits.size(); ++k)
    EXPECT_TRUE(ref.bits[k] == got.bits[k]) << what << ": solution " << k + 1;
}

}  // namespace

TEST(SolveBatches, NetworkPortsAndAsymmetryCheckSolvedInBatchesAsOneAtATime) {
  for (const Structure& s : kStructures) {
    SCOPED_TRACE(s.name);
    reset_records(500);
    ScratchDir dir;
    set_up(s);
    auto solve_with_limit = [&](int limit) {
      set_solve_batch_limit(limit);
      return run("ports", [&](auto keep) {
        NETWRK.NETDON = 0;
        solve_voltage_sources();
        keep();
      });
    };
    const Solutions alone = solve_with_limit(1);
    ASSERT_NE(alone.report.find("MAXIMUM RELATIVE ASYMMETRY"), std::string::npos) << alone.report;
    ASSERT_NE(alone.report.find("NETWORK CONNECTION POINTS"), std::string::npos);
    expect_same(alone, solve_with_limit(3), "batches of 3");
    expect_same(alone, solve_with_limit(0), "batches of up to 128");
    set_solve_batch_limit(0);
  }
}

TEST(SolveBatches, IncidenceAnglesSolvedAheadAsEachAtItsStep) {
  for (const Structure& s : kStructures) {
    for (bool networks : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (networks ? ", networks" : ", no networks"));
      reset_records(500);
      ScratchDir dir;
      set_up(s);
      if (!networks) NETWRK.NNETW = 0;
      const Solutions each = run("each", [&](auto keep) {
        NETWRK.NETDON = 0;
        for (int a = 0; a < kAngles; ++a) {
          plane_wave(a, CURVEC.at(1));
          NETSOLV(CMAT.at(1), CMAT.at(1), CMAT.at(1), CMAT.at(1), PIVIDX.at(1), CURVEC.at(1));
          NETWRK.NETDON = 1;
          keep();
        }
      });
      ASSERT_EQ(each.report.find("MAXIMUM RELATIVE ASYMMETRY") != std::string::npos,
                networks || s.sources.size() >= 2);
      const Solutions ahead = run("ahead", [&](auto keep) {
        NETWRK.NETDON = 0;
        SolvedExcitations X;
        NETSOLV_ahead(CMAT.at(1), CMAT.at(1), CMAT.at(1), CMAT.at(1), PIVIDX.at(1), kAngles,
                      plane_wave, X);
        for (int a = 0; a < kAngles; ++a) {
          NETSOLV_solved(X, CURVEC.at(1));
          NETWRK.NETDON = 1;
          keep();
        }
      });
      expect_same(each, ahead, "angles solved ahead");
    }
  }
}
