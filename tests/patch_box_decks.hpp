// Decks of patch structures for the out-of-core tests, and the report of
// a build that stored the matrix on the scratch files, made comparable
// with the report of one that held it in core.
#pragma once
#include <cstdio>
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

}  // namespace
