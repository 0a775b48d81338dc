// Whole-report comparison for the deck tests.
//
// Two report texts are compared record by record after the values that
// change from one run to the next are masked: the value of the "RUN TIME ="
// record, the FILL= and FACTOR= seconds of the matrix-timing record and,
// when two different builds are compared, the MAXMAT value of the console
// banner.  Each record is split into numbers and the text between them.
// Text must agree exactly.  Numbers agree when
//
//   |a - b| <= abs_tol + rel_tol * max(|a|, |b|) + last_digits * u
//
// where u is one unit in the last printed place of the coarser of the two
// (1E-04 for "1.2345E+00" and "0.0001" alike).  Integers (no point, no
// exponent) must agree exactly, and every number must end in the same
// column in both records: the layouts right-justify their fields, so a
// shifted column is a layout fault whatever the values.
#pragma once
#include <string>
#include <vector>

struct ReportTolerance {
  double abs_tol = 0;      // absolute allowance
  double rel_tol = 0;      // allowance relative to the larger magnitude
  double last_digits = 0;  // allowance in units of the last printed place
  bool different_builds = false;  // also mask the MAXMAT value

  static ReportTolerance exact() { return {}; }
};

struct ReportDifference {
  bool same = true;
  int record = 0;          // 1-based number of the first differing record
  std::string expected;    // that record of the first text (unmasked)
  std::string actual;      // that record of the second text (unmasked)
  std::string why;         // what differs
  std::string message() const;  // all of the above for a failing test
};

// The text with the run-to-run values replaced by '#' characters (the
// record keeps its length).
std::string mask_report(const std::string& text, bool different_builds = false);

// Compare `actual` against `expected` record by record.
ReportDifference compare_reports(const std::string& expected, const std::string& actual,
                                 const ReportTolerance& tol);

// Records of a text, split at newlines (a final newline ends the last).
std::vector<std::string> report_records(const std::string& text);
