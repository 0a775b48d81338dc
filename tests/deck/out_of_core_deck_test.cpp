// One structure, stored three ways, one answer.  A patch structure too
// large for the matrix area of kav2d-500 is filled, factored and solved
// there in column blocks on the scratch files, and in core in kav2d-5000;
// the two reports must agree on every printed digit of the currents,
// impedances, patterns and power budget.  The small build prints only its
// storage lines and the factorisation time in addition.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

namespace {

std::string fmt(const char* f, double a, double b, double c, double d, double e, double g) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a, b, c, d, e, g);
  return buf;
}

// A closed cube of n x n patches a face, side s, top face at z = 0 and
// centred on (cx, cy); every normal points out.
std::string cube(int n, double cx, double cy, double s) {
  const double h = s / 2, x1 = cx - h, x2 = cx + h, y1 = cy - h, y2 = cy + h, zb = -s;
  const std::string sm = "SM " + std::to_string(n) + " " + std::to_string(n);
  const char* c = " %.4f %.4f %.4f %.4f %.4f %.4f\n";
  const char* sc = "SC 0 0 %.4f %.4f %.4f\n";
  std::string t;
  auto face = [&](double a1, double a2, double a3, double b1, double b2, double b3, double d1,
                  double d2, double d3) {
    t += sm + fmt(c, a1, a2, a3, b1, b2, b3) + fmt(sc, d1, d2, d3, 0, 0, 0);
  };
  face(x1, y1, 0, x2, y1, 0, x2, y2, 0);     // top
  face(x1, y1, zb, x1, y2, zb, x2, y2, zb);  // bottom
  face(x2, y1, zb, x2, y2, zb, x2, y2, 0);   // x = x2
  face(x1, y1, zb, x1, y1, 0, x1, y2, 0);    // x = x1
  face(x1, y2, zb, x1, y2, 0, x2, y2, 0);    // y = y2
  face(x1, y1, zb, x2, y1, zb, x2, y1, 0);   // y = y1
  return t;
}

// The report of the small build without the lines only out-of-core storage
// writes: the plan's storage lines (the first with its two blank lines
// before it) and the factorisation time.
std::string without_storage_lines(const std::string& text) {
  auto recs = report_records(text);
  std::vector<std::string> out;
  for (const auto& r : recs) {
    if (r.rfind(" MATRIX FILE STORAGE", 0) == 0) {
      for (int k = 0; k < 2 && !out.empty() && blank(out.back()); ++k) out.pop_back();
      continue;
    }
    if (r.rfind(" SUBMATRIX PARTITIONING", 0) == 0) continue;
    if (r.rfind(" SUBMATRICIES FIT IN CORE", 0) == 0) continue;
    if (r.rfind(" CP TIME TAKEN FOR FACTORIZATION", 0) == 0) continue;
    out.push_back(r);
  }
  std::string s;
  for (const auto& r : out) s += r + "\n";
  return s;
}

struct Case {
  const char* what;
  std::string deck;
  const char* plan;  // a line the small build's plan must print
  bool blocked;      // factored in blocks: prints the factorisation time
};

const std::string kTail = "FR 0 1 0 0 299.8\nEX 0 1 1 0 1.0\nRP 0 5 4 1000 0 0 30 90\nEN\n";

}  // namespace

TEST(OutOfCoreDeck, SmallBuildOnFilesMatchesLargeBuildInCore) {
  const Case cases[] = {
      // 294 patches and a leaning monopole on the top face: 594 unknowns,
      // three blocks of 208, 208 and 184 columns.
      {"plain (MCASE 3), a short last block",
       "CM Leaning monopole on a closed box of patches\nCE\n" + cube(7, 0, 0, 0.6) +
           "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\n" + kTail,
       " MATRIX FILE STORAGE -  NO. BLOCKS=    3 COLUMNS PER BLOCK=  208 "
       "COLUMNS IN LAST BLOCK=  184",
       true},
      // Two boxes of 216 patches, a dipole over each, mirrored in x = 0:
      // 439 unknowns a section, each mode's matrix in core.
      {"plane symmetry (MCASE 4)",
       "CM Two boxes with a dipole over each, mirror images in x = 0\nCE\n" +
           cube(6, 0.45, 0.02, 0.6) + "GW 1 7 0.45 0.02 0.1 0.5 0.05 0.45 0.001\nGX 1 100\nGE 0\n" +
           kTail,
       " SUBMATRICIES FIT IN CORE", false},
      // Three boxes of 150 patches turned about z: 306 unknowns a section,
      // complex modes, each in core.
      {"rotational symmetry (MCASE 4)",
       "CM Three boxes with a dipole over each, turned about the z axis\nCE\n" +
           cube(5, 0.55, 0.1, 0.3) + "GW 1 6 0.55 0.1 0.05 0.58 0.12 0.4 0.001\nGR 1 3\nGE 0\n" +
           kTail,
       " SUBMATRICIES FIT IN CORE", false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const DeckRun big = run_deck(cs.deck, 5000);
    const DeckRun small = run_deck(cs.deck, 500);
    ASSERT_EQ(big.status, 0) << big.report;
    ASSERT_EQ(small.status, 0) << small.report;
    ASSERT_NE(big.report.find("POWER BUDGET"), std::string::npos) << big.report;
    ASSERT_NE(big.report.find("RADIATION PATTERNS"), std::string::npos);
    EXPECT_EQ(big.report.find("FILE STORAGE"), std::string::npos);
    ASSERT_NE(small.report.find(cs.plan), std::string::npos) << small.report;
    EXPECT_EQ(small.report.find(" CP TIME TAKEN FOR FACTORIZATION") != std::string::npos,
              cs.blocked);
    const auto d =
        compare_reports(big.report, without_storage_lines(small.report), ReportTolerance::exact());
    EXPECT_TRUE(d.same) << d.message();
    // the scratch files are left behind in the run's directory: fill
    // blocks, mode rows or factor blocks, factors
    for (int u = 11; u <= 13; ++u)
      EXPECT_FALSE(read_file(small.dir + "/fort." + std::to_string(u)).empty()) << "fort." << u;
  }
}
