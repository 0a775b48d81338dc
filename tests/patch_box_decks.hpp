// Decks of patch structures for the out-of-core tests, and the report of
// a build that stored the matrix on the scratch files, made comparable
// with the report of one that held it in core.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

namespace {  // each test program includes its own copy

[[maybe_unused]] std::string fmt(const char* f, double a, double b, double c, double d, double e,
                                 double g) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a, b, c, d, e, g);
  return buf;
}

// A closed cube of n x n patches a face, side s, top face at z = 0 and
// centred on (cx, cy); every normal points out.
[[maybe_unused]] std::string cube(int n, double cx, double cy, double s) {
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
[[maybe_unused]] std::string without_storage_lines(const std::string& text) {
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

const std::string kBoxDeckTail = "FR 0 1 0 0 299.8\nEX 0 1 1 0 1.0\nRP 0 5 4 1000 0 0 30 90\nEN\n";

// One deck in kav2d-5000, where its matrix is in core, and in kav2d-500,
// where it is not: the small build prints `plan` among its storage lines,
// the factorisation-time line when it factors in blocks, and otherwise the
// large build's report to every printed digit (values within `abs_tol` of
// each other pass: those that are rounding only, zero by physics).  The
// Green's-function file's summary of a WG run gives the words of the
// matrix area each build used, and is left out.
// The directory of a run, with its scratch files.
[[maybe_unused]] void remove_run_dir(const DeckRun& run) {
  if (run.dir.empty()) return;
  const std::string rm = "rm -rf '" + run.dir + "'";
  EXPECT_EQ(std::system(rm.c_str()), 0);
}

struct BoxCase {
  const char* what;
  std::string deck;
  const char* plan;
  bool blocked;
  double abs_tol = 0;
};

[[maybe_unused]] void expect_same_report_in_both_builds(const BoxCase& cs) {
  SCOPED_TRACE(cs.what);
  const DeckRun big = run_deck(cs.deck, 5000);
  const DeckRun small = run_deck(cs.deck, 500);
  ASSERT_EQ(big.status, 0) << big.report;
  ASSERT_EQ(small.status, 0) << small.report;
  ASSERT_NE(big.report.find("POWER BUDGET"), std::string::npos) << big.report;
  ASSERT_NE(big.report.find("RADIATION PATTERNS"), std::string::npos);
  EXPECT_EQ(big.report.find("FILE STORAGE"), std::string::npos);
  ASSERT_NE(small.report.find(cs.plan), std::string::npos) << small.report;
  EXPECT_EQ(small.report.find(" CP TIME TAKEN FOR FACTORIZATION") != std::string::npos, cs.blocked);
  ReportTolerance tol = ReportTolerance::exact();
  tol.abs_tol = cs.abs_tol;
  // The Green's-function file's summary gives the words of the matrix
  // area each build used.
  auto no_area = [](const std::string& text) {
    std::string out;
    for (const auto& r : report_records(text))
      if (r.rfind("     MATRIX STORAGE - ", 0) != 0) out += r + "\n";
    return out;
  };
  const auto d =
      compare_reports(no_area(big.report), no_area(without_storage_lines(small.report)), tol);
  EXPECT_TRUE(d.same) << d.message();
  // the scratch files are left behind in the run's directory: fill
  // blocks, mode rows or factor blocks, factors
  for (int u = 11; u <= 13; ++u)
    EXPECT_FALSE(read_file(small.dir + "/fort." + std::to_string(u)).empty()) << "fort." << u;
  // Scratch files of megabytes each: the directories go once they are seen.
  if (!::testing::Test::HasFailure()) {
    remove_run_dir(big);
    remove_run_dir(small);
  }
}

}  // namespace
