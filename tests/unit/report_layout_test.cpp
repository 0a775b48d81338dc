/*
 * Checks the exact column layout of three report sections by comparing whole records with strings
 * built from field widths. Each test puts its inputs in the arguments or in the shared global
 * records, runs the printing routine through report_of, and indexes the returned lines. Since
 * those records outlive a test, the tests that depend on them call reset_records before setting
 * their own values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/current_reports.hpp"
#include "model/impedance_table.hpp"
#include "model/loading.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "tests/test_support.hpp"

namespace {

// Run `body` with the report going to a scratch file; return its records.
template <class F>
std::vector<std::string> report_of(F body) {
  const std::string path = test_scratch_path("report_layout.out");
  // REPORT is a global stream, so output from the body lands in this file only between open and
  // close; closing before the read ensures buffered records are on disk.
  REPORT.open_write(path);
  body();
  REPORT.close();
  return split_lines(read_file(path));
}

std::string sp(int n) { return std::string(n, ' '); }

}  // namespace

// (/,3X,3A,3X,6A,3X,A): positions as I5 texts, values as 1P,E13.4 texts,
// blanks for zero values and positions.
TEST(ReportLayout, LoadingTableLine) {
  auto l = report_of([] { LDLINE(3, 2, 0, 50, 0, 1e-12, 0, 0, 0, " SERIES ", 8); });
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "");
  // The third position is zero, hence five blanks; the zero second value leaves 13 blanks, and the
  // last three leave 3 x 13 = 39.
  EXPECT_EQ(l[1], sp(3) + "    3    2" + sp(5) + sp(3) + "   5.0000E+01" + sp(13) +
                      "   1.0000E-12" + sp(39) + sp(3) + " SERIES ");
  auto a = report_of([] { LDLINE(0, 0, 0, 0, 0, 0, 0, 0, 5.8e7, "  WIRE  ", 8); });
  ASSERT_EQ(a.size(), 2u);
  // With all positions zero the first reads ALL and the other two are blank; five zero values give
  // 5 x 13 = 65 blanks before the sixth.
  EXPECT_EQ(a[1], sp(3) + "  ALL" + sp(10) + sp(3) + sp(65) + "   5.8000E+07" + sp(3) + "  WIRE  ");
}

// The power budget of a lossless antenna: radiated = input, 100 percent.
TEST(ReportLayout, PowerBudget) {
  reset_records(500);
  FLDPAR.EXTYPE = 0;
  NETWRK.PWRIN = 0.5;
  NETWRK.PWRNET = 0;
  FLDPAR.STRLOSS = 0;
  auto l = report_of([] { report_power_budget(); });
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[3], sp(40) + "- - - POWER BUDGET - - -");
  EXPECT_EQ(l[5], sp(43) + "INPUT POWER   = 5.0000E-01 WATTS");
  EXPECT_EQ(l[6], sp(43) + "RADIATED POWER= 5.0000E-01 WATTS");
  EXPECT_EQ(l[7], sp(43) + "STRUCTURE LOSS= 0.0000E+00 WATTS");
  EXPECT_EQ(l[8], sp(43) + "NETWORK LOSS  = 0.0000E+00 WATTS");
  EXPECT_EQ(l[9], sp(43) + "EFFICIENCY    = 100.00 PERCENT");
}

// Impedance table rows: (3X,F9.3,2X,1P,2(2X,E12.5),3X,E12.5,2X,0P,F7.2,
// 2X,1P,2(2X,E12.5),3X,E12.5,2X,0P,F7.2); frequencies of multiplicative
// stepping run F1, F1 F2, ...; the normalised magnitude peaks at 1.
TEST(ReportLayout, ImpedanceTableRows) {
  reset_records(500);
  RUNSTA.ZNMODE = 1;
  // With a zero factor the table normalises by the largest stored magnitude: |30-j40| = 50 and
  // |60+j80| = 100, so the rows show 0.5 and 1.
  RUNSTA.ZNFAC = 0;
  RUNSTA.FSTYPE = 1;
  RUNSTA.FSTEP = 2;
  RUNSTA.NFREQ = 2;
  EXCIT.NAPP = 1;
  EXCIT.APPSEG(1) = 7;
  const cplx z[2] = {cplx(30, -40), cplx(60, 80)};
  for (int k = 1; k <= 2; ++k) {
    RUNSTA.IFREQ = k;
    NETWRK.ZINPUT = z[k - 1];
    store_input_impedance();
  }
  // This is the frequency of the last step; the first row is expected at 20 / 2 = 10.
  GNDELEC.FMHZ = 20;
  auto l = report_of([] { print_impedance_table(); });
  auto rows = find_lines(l, "SOURCE SEGMENT NO.");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(l[rows[0]], sp(45) + "SOURCE SEGMENT NO.   7");
  EXPECT_EQ(l[rows[0] + 1], sp(45) + "NORMALIZATION FACTOR= 1.00000E+02");
  auto first = find_lines(l, "   10.000");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(l[first[0]], sp(3) + "   10.000" + sp(2) + "   3.00000E+01  -4.00000E+01" + sp(3) +
                             " 5.00000E+01" + sp(2) + " -53.13" + sp(2) +
                             "   3.00000E-01  -4.00000E-01" + sp(3) + " 5.00000E-01" + sp(2) +
                             " -53.13");
  EXPECT_EQ(l[first[0] + 1], sp(3) + "   20.000" + sp(2) + "   6.00000E+01   8.00000E+01" +
                                 sp(3) + " 1.00000E+02" + sp(2) + "  53.13" + sp(2) +
                                 "   6.00000E-01   8.00000E-01" + sp(3) + " 1.00000E+00" +
                                 sp(2) + "  53.13");
}
