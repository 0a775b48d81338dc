// Report records checked against records worked out by hand from their
// FORMAT layouts, column by column.
#include "shared/fmt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Recs = std::vector<std::string>;

template <class... A>
Recs recs(const Format& f, const A&... a) {
  FList l;
  (l.add(a), ...);
  bool open = false;
  Recs r = f.records(l.v, &open);
  EXPECT_FALSE(open) << f.text();
  return r;
}

template <class... A>
std::string one(const char* text, const A&... a) {
  Format f(text);
  Recs r = recs(f, a...);
  EXPECT_EQ(r.size(), 1u) << text;
  return r.empty() ? std::string() : r[0];
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Everything a TextUnit writes, read back from a temporary file.
struct Captured {
  std::FILE* f = std::tmpfile();
  TextUnit u{f};
  std::string text() {
    u.flush();
    std::string s;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
  }
  ~Captured() {
    u.attach(nullptr);
    std::fclose(f);
  }
};

const char* kEcho = "(1X,'***** DATA CARD NO.',I3,3X,A2,1X,I3,3(1X,I5),6(1X,1P,E12.5))";

}  // namespace

TEST(FormatRecords, ControlCardEcho) {
  Format f(kEcho);
  // 1X, the text, I3, 3X, A2, 1X, I3, three times 1X,I5, six times 1X,1PE12.5.
  std::string tail = std::string(" ") + " 1.40000E+01" + " " + " 1.00000E+00" + " " +
                     "-2.50000E-03" + " " + " 0.00000E+00" + " " + " 9.99999E+05" + " " +
                     " 1.00000E+06";
  std::string ints = std::string(" ") + "  0" + " " + "    1" + " " + "  -12" + " " + "99999";
  Recs r = recs(f, 7, "FR", 0, 1, -12, 99999, 14.0, 1.0, -0.0025, 0.0, 999999.0, 999999.5);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], std::string(" ***** DATA CARD NO.") + "  7" + "   " + "FR" + ints + tail);
  EXPECT_EQ(r[0].size(), 1u + 19 + 3 + 3 + 2 + 4 + 18 + 78);
  // An echo number past 999 does not fit I3.
  r = recs(f, 1000, "EX", 0, 1, -12, 99999, 14.0, 1.0, -0.0025, 0.0, 999999.0, 999999.5);
  EXPECT_EQ(r[0], std::string(" ***** DATA CARD NO.") + "***" + "   " + "EX" + ints + tail);
}

TEST(FormatRecords, ExponentField) {
  struct Case {
    const char* fmt;
    double x;
    const char* want;
  };
  const Case cases[] = {
      {"(1P,E12.5)", 1.0, " 1.00000E+00"},
      {"(1P,E12.5)", -2.5, "-2.50000E+00"},
      {"(1P,E12.5)", 1e100, " 1.00000+100"},
      {"(1P,E12.5)", -1.5e-100, "-1.50000-100"},
      {"(1P,E12.5)", 9.99999e99, " 9.99999E+99"},
      {"(1P,E12.5)", 9.999996e99, " 1.00000+100"},  // rounding carries into the exponent
      {"(1P,E12.5)", 1.7e308, " 1.70000+308"},
      {"(1P,E12.5)", 0.0, " 0.00000E+00"},
      {"(E12.5)", 1234.56, " 0.12346E+04"},
      {"(E12.5)", -2.5, "-0.25000E+01"},
      {"(E11.5)", -2.5, "-.25000E+01"},  // no room for the zero before the point
      {"(E10.5)", -2.5, "**********"},
      {"(E12.5)", 0.0, " 0.00000E+00"},
      {"(1P,E10.3)", 6.5e-7, " 6.500E-07"},
      {"(1P,E11.4)", 299.8, " 2.9980E+02"},
      {"(1P,E16.8)", 2.0e-3, "  2.00000000E-03"},
      {"(1P,E13.6)", 12345678.0, " 1.234568E+07"},
      {"(2P,E12.5)", 1234.5, " 12.3450E+02"},
      {"(-1P,E12.5)", 1234.5, " 0.01234E+05"},  // four digits of 1234.5: tie to even
      {"(1P,E8.1)", 0.25, " 2.5E-01"},
      {"(1P,E8.1)", 0.35, " 3.5E-01"},
      {"(1P,E8.1)", 0.125, " 1.2E-01"},  // an exact tie goes to the even digit
      {"(1P,E6.1)", 0.125, "******"},
  };
  for (const Case& c : cases) EXPECT_EQ(one(c.fmt, c.x), c.want) << c.fmt << " " << c.x;
}

TEST(FormatRecords, FixedField) {
  struct Case {
    const char* fmt;
    double x;
    const char* want;
  };
  const Case cases[] = {
      {"(F6.3)", 0.5, " 0.500"},
      {"(F4.3)", 0.5, ".500"},  // the zero before the point gives way
      {"(F5.3)", -0.5, "-.500"},
      {"(F6.3)", -0.5, "-0.500"},
      {"(F3.3)", 0.5, "***"},
      {"(F9.3)", 12.3456, "   12.346"},
      {"(F5.2)", 0.125, " 0.12"},  // exact tie: to even
      {"(F5.2)", 0.375, " 0.38"},
      {"(F5.2)", 2.675, " 2.67"},  // 2.675 is 2.67499999... in binary
      {"(F7.2)", 12345.678, "*******"},
      {"(F8.2)", 12345.678, "12345.68"},
      {"(F7.2)", -0.001, "  -0.00"},  // a negative value keeps its sign
      {"(F7.2)", 0.0, "   0.00"},
      {"(F5.0)", 3.0, "   3."},
      {"(F5.0)", 0.4, "   0."},
      {"(F10.5)", -123.456789, "-123.45679"},
      {"(F9.2)", 359.999, "   360.00"},
      {"(F8.3)", -99.9995, " -99.999"},  // -99.99949999... in binary: no carry
      {"(F8.3)", -99.99951, "-100.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(one(c.fmt, c.x), c.want) << c.fmt << " " << c.x;
}

// The digits of F and E fields are the correctly rounded decimal digits of
// the binary value, as the C library's printf makes them: random values
// over thirty decades, and exact binary ties (which round to even).
TEST(FormatRecords, FieldDigitsAreCorrectlyRounded) {
  std::mt19937_64 g(12);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> dec(-15, 14), sign(0, 1), tie(1, 1 << 20);
  const Format fixed("(F24.6)"), expo("(1P,E20.8)");
  char want[64];
  for (int t = 0; t < 20000; ++t) {
    double x = mant(g) * std::pow(10.0, dec(g));
    if (t % 4 == 0) x = tie(g) / 128.0;  // exact ties at the seventh decimal and beyond
    if (sign(g)) x = -x;
    std::snprintf(want, sizeof want, "%24.6f", x);
    ASSERT_EQ(recs(fixed, x)[0], want) << x;
    std::snprintf(want, sizeof want, "%20.8E", x);
    ASSERT_EQ(recs(expo, x)[0], want) << x;
  }
}

// A scale factor stays in force for later F fields of the same record, and
// 0P resets it.
TEST(FormatRecords, ScaleFactorAppliesToFixedFields) {
  EXPECT_EQ(one("(1P,E12.5,F8.3)", 1.0, 2.5), " 1.00000E+00  25.000");
  EXPECT_EQ(one("(1P,E12.5,0P,F8.3)", 1.0, 2.5), " 1.00000E+00   2.500");
  EXPECT_EQ(one("(-2P,F8.3)", 1234.5), "  12.345");
  // 0.0125 is 0.01250000000000000069... in binary: above the tie.
  EXPECT_EQ(one("(2P,F8.1)", 0.0125), "     1.3");
  // Every WRITE starts with scale factor 0.
  static const Format f("(F8.3,1P,E12.5)");
  EXPECT_EQ(recs(f, 2.5, 1.0)[0], "   2.500 1.00000E+00");
  EXPECT_EQ(recs(f, 2.5, 1.0)[0], "   2.500 1.00000E+00");
  // The power-budget layout: 1P for the powers, 0P for the efficiency.
  Recs r = recs(Format("(/,/,/,40X,'- - - POWER BUDGET - - -',/,/,43X,'INPUT POWER   =',1P,E11.4,"
                       "' WATTS',/,43X,'RADIATED POWER=',E11.4,' WATTS',/,43X,'STRUCTURE LOSS=',"
                       "E11.4,' WATTS',/,43X,'NETWORK LOSS  =',E11.4,' WATTS',/,43X,"
                       "'EFFICIENCY    =',0P,F7.2,' PERCENT')"),
                1.0e-2, 9.5e-3, 5.0e-4, 0.0, 95.0);
  Recs want = {"", "", "", blanks(40) + "- - - POWER BUDGET - - -", "",
               blanks(43) + "INPUT POWER   = 1.0000E-02 WATTS",
               blanks(43) + "RADIATED POWER= 9.5000E-03 WATTS",
               blanks(43) + "STRUCTURE LOSS= 5.0000E-04 WATTS",
               blanks(43) + "NETWORK LOSS  = 0.0000E+00 WATTS",
               blanks(43) + "EFFICIENCY    =  95.00 PERCENT"};
  EXPECT_EQ(r, want);
}

TEST(FormatRecords, IntegerAndTextFields) {
  EXPECT_EQ(one("(I5)", -1234), "-1234");
  EXPECT_EQ(one("(I4)", -1234), "****");
  EXPECT_EQ(one("(I3)", 0), "  0");
  EXPECT_EQ(one("(1X,A2,I3)", "FRX", 5), " FR  5");  // leftmost w characters
  EXPECT_EQ(one("(A6,'|')", "AB"), "    AB|");     // right-justified
  EXPECT_EQ(one("(A,'|')", "free text "), "free text |");
  EXPECT_EQ(one("(6X,34HSTRUCTURE REFLECTED ALONG THE AXES,3(1X,A1),22H.  TAGS INCREMENTED BY,I5)",
                'X', ' ', 'Z', 100),
            "      STRUCTURE REFLECTED ALONG THE AXES X   Z.  TAGS INCREMENTED BY  100");
  EXPECT_EQ(recs(Format("(/,3X,3A,3X,6A,3X,A)"), "a", "b", "c", "1", "2", "3", "4", "5", "6", "end"),
            (Recs{"", "   abc   123456   end"}));
}

TEST(FormatRecords, QuotedAndHollerithText) {
  EXPECT_EQ(one("(4X,91HCHECK DATA, PARAMETER SPECIFYING SEGMENT POSITION IN A GROUP OF EQUAL TAGS "
                "MUST NOT BE ZERO)"),
            "    CHECK DATA, PARAMETER SPECIFYING SEGMENT POSITION IN A GROUP OF EQUAL TAGS MUST "
            "NOT BE ZERO");
  // Parentheses and blanks inside Hollerith text are text.
  EXPECT_EQ(one("(1H ,6HPIVOT(,I3,2H)=,1P,E16.8)", 12, 2.0e-3), " PIVOT( 12)=  2.00000000E-03");
  EXPECT_EQ(one("(54X,12HEXP(-JKR)/R=,E12.5)", 0.5), blanks(54) + "EXP(-JKR)/R= 0.50000E+00");
  // An apostrophe in Hollerith text, and a doubled one in quoted text.
  Recs r = recs(Format("(/,/,/,44H ****NUMERICAL GREEN'S FUNCTION FILE ON TAPE,I3,5H ****,/,5X,"
                       "16HMATRIX STORAGE -,I7,16H COMPLEX NUMBERS,/,/,/)"),
                20, 1234567);
  Recs want = {"", "", "", " ****NUMERICAL GREEN'S FUNCTION FILE ON TAPE 20 ****",
               "     MATRIX STORAGE -1234567 COMPLEX NUMBERS", "", "", ""};
  EXPECT_EQ(r, want);
  EXPECT_EQ(one("(' IT''S',2H''1X)"), " IT'S''");
  // Blanks at the end of text are kept (only skips are dropped).
  EXPECT_EQ(one("(3(4X,4HREAL,6X,6HIMAG. ))"),
            "    REAL      IMAG.     REAL      IMAG.     REAL      IMAG. ");
  // A text split into two quoted pieces.
  EXPECT_EQ(recs(Format("(/,/,/,10X,'NUMBER OF NETWORK CARDS EXCEEDS STORAGE ALLOTTE','D')")).back(),
            blanks(10) + "NUMBER OF NETWORK CARDS EXCEEDS STORAGE ALLOTTED");
}

TEST(FormatRecords, SlashesMakeRecords) {
  EXPECT_EQ(recs(Format("(/,/,/,/)")), Recs(5, ""));
  EXPECT_EQ(recs(Format("('A',//,'B')")), (Recs{"A", "", "B"}));
  EXPECT_EQ(recs(Format("('A',/)")), (Recs{"A", ""}));
  EXPECT_EQ(recs(Format("('1')")), (Recs{"1"}));
  EXPECT_EQ(recs(Format("(1X,I4,/,1X,3F7.3)"), 3, 0.5, -0.25, 1.0),
            (Recs{"    3", "   0.500 -0.250  1.000"}));
}

TEST(FormatRecords, RepeatGroupsAndTrailingSkips) {
  // The trailing 6X of each group leaves no blanks at the end of the record.
  Format f("(3(1X,2F9.2,1X,F9.2,6X))");
  std::string g1 = " " + std::string("     1.00") + "    -2.50" + " " + "   180.00";
  std::string g2 = " " + std::string("     0.00") + "     0.50" + " " + "   -90.00";
  EXPECT_EQ(recs(f, 1.0, -2.5, 180.0, 0.0, 0.5, -90.0), (Recs{g1 + blanks(6) + g2}));
  // Three values: the record ends at the first field with no value left.
  EXPECT_EQ(recs(f, 1.0, -2.5, 180.0), (Recs{g1}));
  EXPECT_EQ(one("(5X,2H**,80X,2H**)"), blanks(5) + "**" + blanks(80) + "**");
  EXPECT_EQ(one("(1X,'A',10X)"), " A");
  EXPECT_EQ(one("(2(1X,I4,1X,I4,1X,I5,2X),F9.3)", 1, 2, 3, 4, 5, 6, 1.5),
            "    1    2     3      4    5     6      1.500");
}

TEST(FormatRecords, TextAfterTheLastValueUpToTheNextField) {
  // The "/" and the text before the next field are still processed.
  EXPECT_EQ(recs(Format("(40X,I5,' WIRES',/,40X,'WIRE LENGTH=',F8.2)"), 4),
            (Recs{blanks(40) + "    4 WIRES", blanks(40) + "WIRE LENGTH="}));
  EXPECT_EQ(recs(Format("(40X,I5,' WIRES',/,40X,'WIRE LENGTH=',F8.2,' METERS')"), 4, 12.5),
            (Recs{blanks(40) + "    4 WIRES", blanks(40) + "WIRE LENGTH=   12.50 METERS"}));
  // No values and a data field first: an empty record.
  EXPECT_EQ(recs(Format("(I5,'X')")), (Recs{""}));
}

TEST(FormatRecords, Reversion) {
  // No group: the layout starts again from its beginning on a new record.
  std::vector<double> v;
  for (int i = 1; i <= 12; ++i) v.push_back(i * 0.5);
  Recs r = recs(Format("(1X,1P,10E12.5)"), v);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], std::string(" ") + " 5.50000E+00" + " 6.00000E+00");
  EXPECT_EQ(r[0].substr(0, 25), "  5.00000E-01 1.00000E+00");
  EXPECT_EQ(r[0].size(), 121u);
  // Back to the last top-level group, without the text before it.
  std::vector<int> n;
  for (int i = 1; i <= 46; ++i) n.push_back(i);
  r = recs(Format("(1X,I5,5X,20I5,/,(11X,20I5))"), n);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].substr(0, 21), std::string(" ") + "    1" + blanks(5) + "    2" + "    3");
  EXPECT_EQ(r[0].size(), 1u + 5 + 5 + 100);
  EXPECT_EQ(r[1].substr(0, 21), blanks(11) + "   22   23");
  EXPECT_EQ(r[1].size(), 111u);
  EXPECT_EQ(r[2], blanks(11) + "   42   43   44   45   46");
  // The group's repeat count is part of the reversion, and a scale factor
  // set before stays in force for the fields of the group.
  r = recs(Format("(' A',1P,E12.5,2(' B',E12.5))"), 1.0, 2.0, 3.0, 4.0, 5.0);
  EXPECT_EQ(r, (Recs{" A 1.00000E+00 B 2.00000E+00 B 3.00000E+00",
                     " B 4.00000E+00 B 5.00000E+00"}));
  // Reversion to a group followed by more fields.
  r = recs(Format("(2(1X,I5),1P,2E12.5)"), 1, 2, 0.5, 0.25, 3, 4, 0.125);
  EXPECT_EQ(r, (Recs{"     1     2 5.00000E-01 2.50000E-01", "     3     4 1.25000E-01"}));
}

TEST(FormatRecords, ComplexValuesTakeTwoFields) {
  EXPECT_EQ(one("(1X,1P,2E12.5)", cplx(1.0, -2.0)), "  1.00000E+00-2.00000E+00");
  EXPECT_EQ(one("(2X,3(3X,1P,E11.4,2X,0P,F7.2))", cplx(1.0, 45.0), cplx(0.5, -90.0),
                cplx(2.0e-5, 180.0)),
            blanks(2) + blanks(3) + " 1.0000E+00" + blanks(2) + "  45.00" + blanks(3) + " 5.0000E-01" +
                blanks(2) + " -90.00" + blanks(3) + " 2.0000E-05" + blanks(2) + " 180.00");
}

TEST(FormatRecords, ValuesFromVectorsAndSpans) {
  std::vector<double> v{1.0, 2.0};
  double a[2] = {3.0, 4.0};
  EXPECT_EQ(one("(4F5.1)", v, std::span<const double>(a, 2)), "  1.0  2.0  3.0  4.0");
}

TEST(FormatRecords, NonFiniteValues) {
  EXPECT_EQ(one("(F10.3)", std::numeric_limits<double>::infinity()), "  Infinity");
  EXPECT_EQ(one("(1P,E8.1)", -std::numeric_limits<double>::infinity()), "    -Inf");
  EXPECT_EQ(one("(F6.2)", std::numeric_limits<double>::quiet_NaN()), "   NaN");
}

#ifdef NDEBUG
// A value of the wrong kind is a program fault; release builds still print
// something readable instead of garbage.
TEST(FormatRecords, WrongKindPrintsSensibly) {
  EXPECT_EQ(one("(F6.2)", 3), "  3.00");
  EXPECT_EQ(one("(I4)", 3.7), "   3");
}
#endif

TEST(FormatUnits, DollarLeavesTheRecordOpen) {
  Captured c;
  static const Format prompt("(' ENTER NAME OF INPUT FILE >',$)");
  bool open = false;
  Recs r = prompt.records({}, &open);
  EXPECT_TRUE(open);
  EXPECT_EQ(r, (Recs{" ENTER NAME OF INPUT FILE >"}));
  WRITE(c.u, prompt);
  EXPECT_EQ(c.text(), " ENTER NAME OF INPUT FILE >");
  // The next write continues the record.
  WRITELD(c.u, "Error opening input-file:", "input.deck");
  WRITE(c.u, prompt);
  WRITE(c.u, FMT("(A)"), "x");
  EXPECT_EQ(c.text(),
            " ENTER NAME OF INPUT FILE > Error opening input-file:input.deck\n"
            " ENTER NAME OF INPUT FILE >x\n");
  // A record still open when the unit is closed is ended.
  WRITE(c.u, prompt);
  c.u.close();
  c.u.attach(c.f);
  EXPECT_EQ(c.text().substr(c.text().size() - 28), " ENTER NAME OF INPUT FILE >\n");
}

TEST(FormatUnits, RecordsEndWithNewlines) {
  Captured c;
  WRITE(c.u, FMT("(/,/,37X,'X')"));
  WRITE(c.u, FMT("(1X,I5)"), 42);
  EXPECT_EQ(c.text(), "\n\n" + blanks(37) + "X\n" + "    42\n");
}

TEST(ListDirected, GfortranLayout) {
  Captured c;
  WRITELD(c.u);
  WRITELD(c.u, "Vorantic, ", "double precision version (kav2d)");
  WRITELD(c.u, "Maximum number of segments in core : MAXMAT=", 5000);
  WRITELD(c.u, 7, "after", -3, 12);
  WRITELD(c.u, 1.0, 0.1, -2.5e-5, 1e20);
  WRITELD(c.u, cplx(0.5, -1.0));
  EXPECT_EQ(c.text(), std::string("\n") + " Vorantic, double precision version (kav2d)\n" +
                          " Maximum number of segments in core : MAXMAT=" + blanks(8) + "5000\n" +
                          blanks(11) + "7 after" + blanks(10) + "-3" + blanks(10) + "12\n" +
                          " 1.0000000000000000 0.10000000000000001 -2.5000000000000001E-005 "
                          "1.0000000000000000E+020\n" +
                          " (0.50000000000000000,-1.0000000000000000)\n");
}

TEST(FreeFormat, NineDigitsAndAPoint) {
  Captured c;
  WRITEFREE(c.u, 1.0, 0.5, -2.75, 1.5e-5, 1e10, 123456789.0, 1234567891.0, 0.0, 7, -3,
            cplx(1.0, -0.25));
  EXPECT_EQ(c.text(),
            " 1. 0.5 -2.75 1.5E-05 1.E+10 123456789. 1.23456789E+09 0. 7 -3 (1.,-0.25)\n");
}

TEST(FreeFormat, LongRecordsBreakBeforeColumn80) {
  Captured c;
  std::vector<double> v(14, 1.0 / 3.0);  // " 0.333333333" is 12 columns
  WRITEFREE(c.u, v);
  std::string six;
  for (int i = 0; i < 6; ++i) six += " 0.333333333";
  EXPECT_EQ(c.text(), six + "\n" + six + "\n" + " 0.333333333 0.333333333\n");
  // 13 items of 6 columns fill 78 columns: " 1" would reach column 80.
  Captured d;
  std::vector<int> n(13, 12345);
  n.push_back(1);
  WRITEFREE(d.u, n);
  std::string t = d.text();
  EXPECT_EQ(t.find('\n'), 78u);
  EXPECT_EQ(t.substr(78), "\n 1\n");
  // An item that ends in column 79 stays on the record.
  Captured d2;
  WRITEFREE(d2.u, std::vector<int>(12, 12345), 123456);
  EXPECT_EQ(d2.text().find('\n'), 79u);
  EXPECT_EQ(d2.text().size(), 80u);
  Captured e;
  WRITEFREE(e.u);
  EXPECT_EQ(e.text(), "\n");
}

// Every layout the reports use parses, and renders with and without values.
TEST(FormatParse, EveryReportLayout) {
  static const char* const kLayouts[] = {
#include "fmt_layouts.inc"
  };
  for (const char* t : kLayouts) {
    Format f(t);
    bool open = false;
    EXPECT_FALSE(f.records({}, &open).empty()) << t;
  }
  EXPECT_GE(sizeof kLayouts / sizeof kLayouts[0], 150u);
}
