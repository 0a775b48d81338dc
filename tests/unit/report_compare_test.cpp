// The whole-report comparison on small hand-made reports.
#include <gtest/gtest.h>

#include <string>

#include "tests/report_compare.hpp"

namespace {

// A short report with a banner, a timing record, a table row of touching
// E fields, a fixed-point row and the run-time record.
const std::string kBase =
    "1\n"
    "                                - - - MATRIX TIMING - - -\n"
    "\n"
    "                        FILL=    0.012 SEC.,  FACTOR=    0.003 SEC.\n"
    "     1     6 1.00000E+00 0.00000E+00 9.07338E-03-5.11031E-03 8.36707E+01\n"
    "     6    1   0.0000   0.0000   0.0455  0.04545   1.5983E-03  -36.522\n"
    "\n"
    " RUN TIME =     0.001\n";

std::string replace(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

ReportTolerance tol(double abs_tol, double rel_tol, double last = 0) {
  ReportTolerance t;
  t.abs_tol = abs_tol;
  t.rel_tol = rel_tol;
  t.last_digits = last;
  return t;
}

}  // namespace

TEST(ReportCompare, IdenticalReportsAgree) {
  EXPECT_TRUE(compare_reports(kBase, kBase, ReportTolerance::exact()).same);
}

TEST(ReportCompare, RunTimeAndMatrixTimingAreMasked) {
  std::string other = replace(kBase, "RUN TIME =     0.001", "RUN TIME =   123.456");
  other = replace(other, "FILL=    0.012", "FILL=   10.500");
  other = replace(other, "FACTOR=    0.003", "FACTOR=*********");
  const auto d = compare_reports(kBase, other, ReportTolerance::exact());
  EXPECT_TRUE(d.same) << d.message();
  // the masked record keeps its length and its text
  const std::string m = mask_report(" RUN TIME =     0.001\n");
  EXPECT_EQ(m, " RUN TIME =##########\n");
  EXPECT_EQ(mask_report("                        FILL=    0.012 SEC.,  FACTOR=    0.003 SEC.\n"),
            "                        FILL=######### SEC.,  FACTOR=######### SEC.\n");
  // text around a masked value is still compared
  const auto t = compare_reports(kBase, replace(kBase, "0.003 SEC.", "0.003 MIN."),
                                 ReportTolerance::exact());
  EXPECT_FALSE(t.same);
  EXPECT_EQ(t.record, 4);
}

TEST(ReportCompare, MaxmatIsMaskedOnlyAcrossBuilds) {
  const std::string a = " Maximum number of segments in core : MAXMAT=         500\n";
  const std::string b = " Maximum number of segments in core : MAXMAT=        5000\n";
  EXPECT_FALSE(compare_reports(a, b, ReportTolerance::exact()).same);
  ReportTolerance t;
  t.different_builds = true;
  EXPECT_TRUE(compare_reports(a, b, t).same);
}

// One changed number, with the tolerance that lets it pass and one that
// does not.
TEST(ReportCompare, NumbersWithinAndOutsideTheTolerance) {
  struct Case {
    const char* from;
    const char* to;
    ReportTolerance pass, fail;
  };
  const Case cases[] = {
      // second of two touching E fields: 5.11031E-03 -> 5.11036E-03 (1e-5 relative)
      {"-5.11031E-03", "-5.11036E-03", tol(0, 2e-5), tol(0, 5e-6)},
      // absolute allowance on a fixed-point field
      {"  -36.522", "  -36.527", tol(0.01, 0), tol(0.001, 0)},
      // one unit in the last printed place of an E field and an F field
      {"1.5983E-03", "1.5984E-03", tol(0, 0, 1), tol(0, 0, 0.5)},
      {"0.04545", "0.04546", tol(0, 0, 1), tol(0, 0, 0.5)},
      // a sign that flips on a small value: the field keeps its end column
      {"   0.0000   0.0455", "  -0.0001   0.0455", tol(2e-4, 0), tol(0, 0, 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const std::string other = replace(kBase, c.from, c.to);
    const auto ok = compare_reports(kBase, other, c.pass);
    EXPECT_TRUE(ok.same) << ok.message();
    const auto bad = compare_reports(kBase, other, c.fail);
    ASSERT_FALSE(bad.same);
    EXPECT_NE(bad.why.find("number"), std::string::npos) << bad.why;
    EXPECT_EQ(bad.expected, report_records(kBase)[bad.record - 1]);
    EXPECT_EQ(bad.actual, report_records(other)[bad.record - 1]);
  }
}

TEST(ReportCompare, IntegersAndColumnsMustAgreeExactly) {
  const ReportTolerance loose = tol(1, 1, 10);
  // a segment number changes
  auto d = compare_reports(kBase, replace(kBase, "     6    1", "     7    1"), loose);
  EXPECT_FALSE(d.same);
  EXPECT_EQ(d.record, 6);
  // a value moved one column to the left
  d = compare_reports(kBase, replace(kBase, "   1.5983E-03  -36.522", "  1.5983E-03   -36.522"), loose);
  EXPECT_FALSE(d.same);
  EXPECT_NE(d.why.find("column"), std::string::npos) << d.why;
  // an overflowed field (asterisks) against a number
  d = compare_reports(kBase, replace(kBase, "  -36.522", "*********"), loose);
  EXPECT_FALSE(d.same);
}

TEST(ReportCompare, TextDifferenceGivesTheFirstRecordAndBothRecords) {
  const std::string other = replace(kBase, "MATRIX TIMING", "MATRIX TIMINGS");
  const auto d = compare_reports(kBase, other, tol(1, 1, 10));
  ASSERT_FALSE(d.same);
  EXPECT_EQ(d.record, 2);
  EXPECT_EQ(d.expected, "                                - - - MATRIX TIMING - - -");
  EXPECT_EQ(d.actual, "                                - - - MATRIX TIMINGS - - -");
  EXPECT_NE(d.message().find("record 2"), std::string::npos);
  // trailing blanks of a record are text
  EXPECT_FALSE(compare_reports("1\n", "1 \n", tol(1, 1, 10)).same);
}

TEST(ReportCompare, MissingAndExtraRecords) {
  const auto d = compare_reports(kBase, kBase + " EXTRA\n", ReportTolerance::exact());
  ASSERT_FALSE(d.same);
  EXPECT_EQ(d.record, 9);
  EXPECT_EQ(d.expected, "<end of report>");
  EXPECT_EQ(d.actual, " EXTRA");
  EXPECT_FALSE(compare_reports(kBase + " EXTRA\n", kBase, ReportTolerance::exact()).same);
}

// An exponent of three digits replaces the letter ("1.00000-100"); it is
// read as one number, not as 1.0 and -100.
TEST(ReportCompare, ThreeDigitExponent) {
  const std::string a = " 1.00000-100 2.00000E+00\n";
  const std::string b = " 1.00001-100 2.00000E+00\n";
  EXPECT_TRUE(compare_reports(a, b, tol(0, 2e-5)).same);
  EXPECT_FALSE(compare_reports(a, b, tol(0, 5e-6)).same);
  // a fixed-point field touching a negative one is two numbers
  EXPECT_FALSE(compare_reports(" 0.0000-100.1234\n", " 0.0000-100.1235\n", tol(0, 1e-7)).same);
  EXPECT_TRUE(compare_reports(" 0.0000-100.1234\n", " 0.0000-100.1235\n", tol(0, 0, 1)).same);
}
