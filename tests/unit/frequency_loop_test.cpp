// The frequency set-up: stepping, the FREQUENCY records, scaling of the
// geometry from its metre copy, the loading header and the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/frequency_loop.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/fmt.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "tests/test_support.hpp"

namespace {

// Metres times megahertz, so C / 10 is a wavelength of 29.98 m. Widening the float keeps its
// rounding, which differs from the double literal 299.8; the exact comparison of WAVLEN below
// depends on that.
const double C = double(299.8f);

// Report records written by `body`.
template <class F>
std::vector<std::string> records_of(F body) {
  const std::string rep = test_scratch_path("report.out");
  EXPECT_TRUE(REPORT.open_write(rep));
  body();
  REPORT.close();
  const std::string text = read_file(rep);
  std::remove(rep.c_str());
  return split_lines(text);
}

// A FORMAT skip of n columns followed by text; n must not be negative, since it becomes a string
// length.
std::string col(int n, const std::string& s) { return std::string(n, ' ') + s; }

// Two segments and one patch in metres, as the geometry input leaves them.
void small_structure() {
  reset_records(500);
  RUNSTA = RUNSTA_t{};
  STRCNT = STRCNT_t{};
  MATSTO = MATSTO_t{};
  GNDPAR = GNDPAR_t{};
  GNDELEC = GNDELEC_t{};
  NETWRK = NETWRK_t{};
  STRCNT.NDIM = 500;
  STRCNT.NSEG = STRCNT.NSEGC = 2;
  STRCNT.NPAT = STRCNT.NPATC = 1;
  // Two segments plus two unknowns for the patch make the 4 equations.
  NETWRK.NEQ = NETWRK.NEQSEC = 4;
  for (int i = 1; i <= 2; ++i) {
    SEGGEO.SEGX(i) = 1.5 * i;
    SEGGEO.SEGY(i) = -2.0;
    SEGGEO.SEGZ(i) = 10.0 + i;
    SEGGEO.SEGLEN(i) = 0.5;
    SEGGEO.SEGRAD(i) = 0.001;
    // 0.6 and 0.8 with a zero z cosine form a unit vector, so a cosine scaled by mistake would
    // show.
    SEGGEO.SEGCX(i) = 0.6;
    SEGGEO.SEGCY(i) = 0.8;
    SEGSZ.SEGCZ(i) = 0.0;
  }
  // The single patch sits at index NDIM = 500, the far end of the arrays that hold the segments
  // from index 1.
  SEGGEO.SEGX(500) = 3.0;
  SEGGEO.SEGY(500) = 4.0;
  SEGGEO.SEGZ(500) = 5.0;
  SEGGEO.SEGRAD(500) = 0.25;  // area in square metres
  SEGGEO.SEGLEN(500) = 1.0;   // tangent, never scaled
  RUNSTA.APXRNG = 1.0;
  RUNSTA.NGFRSV = 0;
}

// Thirteen records, with the integration range last at index 12. Its 1.000 is the APXRNG that
// small_structure() sets.
std::vector<std::string> frequency_records(const std::string& mhz, const std::string& wl) {
  return {"", "", "", "", col(33, "- - - - - - FREQUENCY - - - - - -"), "",
          col(36, "FREQUENCY=" + mhz + " MHZ"), col(36, "WAVELENGTH=" + wl + " METERS"),
          "", "", "", "",
          col(20, "APPROXIMATE INTEGRATION EMPLOYED FOR SEGMENTS MORE THAN   1.000 "
                  "WAVELENGTHS APART")};
}

}  // namespace

// Type 1 multiplies by the step (10, 20, 40), while types 0 and 2 add it (10, 12, 14).
TEST(FrequencyLoop, MultiplicativeAndAdditiveStepping) {
  struct Case {
    int fstype;
    double mhz[3];
    const char* wl[3];
  };
  const Case cases[] = {
      {1, {10, 20, 40}, {" 2.9980E+01", " 1.4990E+01", " 7.4950E+00"}},
      {0, {10, 12, 14}, {" 2.9980E+01", " 2.4983E+01", " 2.1414E+01"}},
      {2, {10, 12, 14}, {" 2.9980E+01", " 2.4983E+01", " 2.1414E+01"}},
  };
  const char* mhz_text[2][3] = {{" 1.0000E+01", " 2.0000E+01", " 4.0000E+01"},
                                {" 1.0000E+01", " 1.2000E+01", " 1.4000E+01"}};
  for (const Case& c : cases) {
    small_structure();
    RUNSTA.FSTYPE = c.fstype;
    RUNSTA.NFREQ = 3;
    RUNSTA.FSTEP = 2;
    GNDELEC.FMHZ = 10;
    // Runs once per sweep, before the first frequency_setup(). IMAT is zero after
    // small_structure(), so a nonzero value afterwards comes from this call.
    frequency_start();
    EXPECT_NE(MATSTO.IMAT, 0);  // the storage plan exists
    for (int k = 1; k <= 3; ++k) {
      RUNSTA.IFREQ = k;
      auto got = records_of([] { frequency_setup(); });
      EXPECT_EQ(GNDELEC.FMHZ, c.mhz[k - 1]) << c.fstype << " " << k;
      const double wl = C / c.mhz[k - 1];
      EXPECT_EQ(SEGGEO.WAVLEN, wl);
      // Row 0 of mhz_text belongs to multiplicative stepping and row 1 to both additive types.
      EXPECT_EQ(got, frequency_records(mhz_text[c.fstype == 1 ? 0 : 1][k - 1], c.wl[k - 1]));
      // Lengths in wavelengths: times the wavelength they are the metres
      // again; direction cosines and tangents untouched; areas squared.
      for (int i = 1; i <= 2; ++i) {
        EXPECT_NEAR(SEGGEO.SEGX(i) * wl, 1.5 * i, 1e-12);
        EXPECT_NEAR(SEGGEO.SEGY(i) * wl, -2.0, 1e-12);
        EXPECT_NEAR(SEGGEO.SEGZ(i) * wl, 10.0 + i, 1e-12);
        EXPECT_NEAR(SEGGEO.SEGLEN(i) * wl, 0.5, 1e-14);
        EXPECT_NEAR(SEGGEO.SEGRAD(i) * wl, 0.001, 1e-16);
        EXPECT_EQ(SEGGEO.SEGCX(i), 0.6);
        EXPECT_EQ(SEGGEO.SEGCY(i), 0.8);
      }
      EXPECT_NEAR(SEGGEO.SEGX(500) * wl, 3.0, 1e-12);
      EXPECT_NEAR(SEGGEO.SEGZ(500) * wl, 5.0, 1e-12);
      // An area is divided by the wavelength twice: at 10 MHz, 0.25 / 29.98^2 is about 2.78E-04.
      EXPECT_NEAR(SEGGEO.SEGRAD(500) * wl * wl, 0.25, 1e-12);
      EXPECT_EQ(SEGGEO.SEGLEN(500), 1.0);
    }
  }
}

TEST(FrequencyLoop, MetreCopyIsSavedOncePerStructure) {
  small_structure();
  MATSTO.IMAT = 1;
  GNDELEC.FMHZ = 299.8f;
  frequency_start();
  // Frequency number 1 is used without a step, and IFREQ stays 1 for the second request, so each
  // set-up works at exactly the FMHZ given to it.
  RUNSTA.IFREQ = 1;
  records_of([] { frequency_setup(); });
  // A second request at another frequency scales from the metre copy, not
  // from the geometry already in wavelengths.
  GNDELEC.FMHZ = 2 * double(299.8f);
  frequency_start();
  records_of([] { frequency_setup(); });
  // Doubling the frequency makes the wavelength 0.5 m: x = 3.0 m becomes 6 wavelengths, and the
  // patch area 0.25 / 0.5^2 becomes 1.
  EXPECT_NEAR(SEGGEO.SEGX(2), 2 * 3.0, 1e-12);
  EXPECT_NEAR(SEGGEO.SEGRAD(500), 4 * 0.25, 1e-12);
  // The start frequency from which later steps are counted must follow the new request.
  EXPECT_EQ(RUNSTA.FMHZ0, 2 * double(299.8f));
}

TEST(FrequencyLoop, ExtendedKernelRecord) {
  small_structure();
  MATSTO.IMAT = 1;
  GNDELEC.FMHZ = 10;
  RUNSTA.EKMODE = 1;
  RUNSTA.APXRNG = 12.5;
  frequency_start();
  auto got = records_of([] { frequency_setup(); });
  // The 13 usual records gain a blank one and the kernel line. ASSERT ends the test on a shorter
  // report, before got[14] would read past the end.
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got[12], col(20, "APPROXIMATE INTEGRATION EMPLOYED FOR SEGMENTS MORE THAN  12.500 "
                             "WAVELENGTHS APART"));
  EXPECT_EQ(got[13], "");
  EXPECT_EQ(got[14], col(20, "THE EXTENDED THIN WIRE KERNEL WILL BE USED"));
}

TEST(FrequencyLoop, LoadingHeader) {
  small_structure();
  auto got = records_of([] { loading_step(); });
  const std::vector<std::string> head = {"", "", "", col(30, " - - - STRUCTURE IMPEDANCE LOADING - - -")};
  auto want = head;
  want.push_back("");
  want.push_back(col(35, "THIS STRUCTURE IS NOT LOADED"));
  EXPECT_EQ(got, want);
  // With no loads of its own, the structure gets a different line once LDNGF is set.
  LOADZ.LDNGF = 1;
  got = records_of([] { loading_step(); });
  want = head;
  want.push_back("");
  want.push_back(col(35, " LOADING ONLY IN N.G.F. SECTION"));
  EXPECT_EQ(got, want);
  // small_structure() does not assign LOADZ itself, so the flag is put back by hand for the tests
  // that follow.
  LOADZ.LDNGF = 0;
}

// A finite ground of method igtyp at 10 MHz over the small structure.
void finite_ground(int igtyp, double epr, double sig) {
  small_structure();
  GNDELEC.FMHZ = 10;
  SEGGEO.WAVLEN = C / 10;
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = igtyp;
  GNDELEC.EPR = epr;
  GNDELEC.SIG = sig;
}

TEST(FrequencyLoop, FreeSpaceAndPerfectGround) {
  const std::vector<std::string> head = {"", "", "", col(34, "- - - ANTENNA ENVIRONMENT - - -"),
                                         ""};
  small_structure();
  GNDPAR.IGND = 1;
  auto want = head;
  want.push_back(col(44, "FREE SPACE"));
  EXPECT_EQ(records_of([] { environment_step(); }), want);
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = 1;
  // A value other than 1 shows that the perfect ground branch really overwrites GNDFR.
  GNDPAR.GNDFR = cplx(3, 3);
  want = head;
  want.push_back(col(42, "PERFECT GROUND"));
  EXPECT_EQ(records_of([] { environment_step(); }), want);
  EXPECT_EQ(GNDPAR.GNDFR, cplx(1, 0));
}

TEST(FrequencyLoop, ReflectionCoefficientGroundWithScreen) {
  finite_ground(0, 4, -18);  // SIG < 0: imaginary permittivity at the first frequency
  GNDPAR.NRADW = 12;
  GNDELEC.RSCRLN = 15;
  GNDELEC.RSCRRD = 0.001;
  auto got = records_of([] { environment_step(); });
  const std::vector<std::string> want = {
      "", "", "", col(34, "- - - ANTENNA ENVIRONMENT - - -"), "",
      col(40, "RADIAL WIRE GROUND SCREEN"), col(40, "   12 WIRES"),
      col(40, "WIRE LENGTH=   15.00 METERS"), col(40, "WIRE RADIUS= 1.000E-03 METERS"),
      col(40, "MEDIUM UNDER SCREEN -"),
      col(40, "FINITE GROUND.  REFLECTION COEFFICIENT APPROXIMATION"),
      col(40, "RELATIVE DIELECTRIC CONST.=  4.000"),
      col(40, "CONDUCTIVITY= 1.001E-02 MHOS/METER"),
      col(40, "COMPLEX DIELECTRIC CONSTANT= 4.00000E+00-1.80000E+01")};
  EXPECT_EQ(got, want);
  const double wl = SEGGEO.WAVLEN;
  EXPECT_EQ(RUNSTA.SIGNEG, 1);
  // sigma / (omega eps0) in the 59.96 sigma lambda form gives back 18.
  EXPECT_NEAR(GNDELEC.SIG * 59.96 * wl, 18.0, 1e-5);
  EXPECT_NEAR(RUNSTA.GNDEPS.real(), 4.0, 0);
  EXPECT_NEAR(RUNSTA.GNDEPS.imag(), -18.0, 1e-12);
  // Z = 1/sqrt(eps): Z^2 eps = 1, with the principal root (Re Z > 0).
  const cplx z = GNDPAR.GNDZR;
  EXPECT_NEAR(std::abs(z * z * RUNSTA.GNDEPS - 1.0), 0.0, 1e-14);
  EXPECT_GT(z.real(), 0.0);
  EXPECT_GT(z.imag(), 0.0);
  EXPECT_EQ(SWAVE.SWZR, z);
  EXPECT_EQ(SWAVE.SWZR2, z * z);
  EXPECT_EQ(GNDPAR.GNDFR, cplx(1, 0));
  EXPECT_NEAR(GNDPAR.SCNLEN * wl, 15.0, 1e-12);
  EXPECT_NEAR(GNDPAR.SCNRAD * wl, 0.001, 1e-15);
  EXPECT_NEAR(GNDPAR.SCNFAC.imag(), 2367.067 / 12, 1e-12);
  EXPECT_EQ(GNDPAR.SCNFAC.real(), 0.0);
  EXPECT_NEAR(GNDPAR.SCNRN, 12 * 0.001 / wl, 1e-15);

  // The next frequency keeps the converted conductivity: eps follows the
  // wavelength.
  const double sig = GNDELEC.SIG;
  SEGGEO.WAVLEN = C / 20;
  records_of([] { environment_step(); });
  EXPECT_EQ(GNDELEC.SIG, sig);
  EXPECT_NEAR(RUNSTA.GNDEPS.imag(), -9.0, 1e-12);
}

TEST(FrequencyLoopDeathTest, ZeroPermittivityStops) {
  const std::string rep = test_scratch_path("report.out");
  // EPR and SIG are still zero from small_structure(), which makes the permittivity zero. The
  // block runs in a child process, so its message is read back from the file; reaching exit(0)
  // would give the wrong status and fail the test.
  EXPECT_EXIT(
      {
        small_structure();
        SEGGEO.WAVLEN = 1;
        GNDPAR.IGND = 2;
        REPORT.open_write(rep);
        environment_step();
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
  // The search accepts other records around the message, unlike the whole-file comparison in the
  // next test.
  const std::string got = read_file(rep);
  EXPECT_NE(got.find(" THE COMPLEX DIELECTRIC CONSTANT OF THE GROUND MUST NOT BE ZERO\n"),
            std::string::npos)
      << got;
  std::remove(rep.c_str());
}

TEST(FrequencyLoopDeathTest, FrequencyMustBePositive) {
  struct Case {
    double first, step;
    int fstype, ifreq;
  };
  // A zero start, a negative start, 10 + 2 * (-5) = 0 at the third frequency, and 1e300 * 1e300,
  // which overflows to infinity at the second. The third case stops only if the steps are counted
  // from FMHZ0, as one step from 10 would give 5.
  const Case cases[] = {{0, 0, 0, 1}, {-5, 0, 0, 1}, {10, -5, 0, 3}, {1e300, 1e300, 1, 2}};
  const std::string rep = test_scratch_path("report.out");
  for (const Case& c : cases) {
    // Without this, a report left by the previous case could satisfy the comparison when the child
    // writes nothing.
    std::remove(rep.c_str());
    // frequency_start() is not called, so the child sets FMHZ0 itself along with FMHZ.
    EXPECT_EXIT(
        {
          small_structure();
          REPORT.open_write(rep);
          GNDELEC.FMHZ = RUNSTA.FMHZ0 = c.first;
          RUNSTA.FSTEP = c.step;
          RUNSTA.FSTYPE = c.fstype;
          RUNSTA.IFREQ = c.ifreq;
          frequency_setup();
          std::exit(0);
        },
        testing::ExitedWithCode(1), "")
        << c.first;
    // Equality with the whole file shows that the run stops before the FREQUENCY heading is
    // written.
    EXPECT_EQ(read_file(rep), " THE FREQUENCY MUST BE GREATER THAN ZERO\n") << c.first;
  }
  std::remove(rep.c_str());
}

TEST(FrequencyLoop, PatternEntryWithoutRequestsEndsTheFrequency) {
  small_structure();
  // The only frequency is also the last, so the loop has none to step to and returns.
  RUNSTA.NFREQ = RUNSTA.IFREQ = 1;
  GNDPAR.RPMODE = -1;
  FLDPAR.NFCRD = -1;
  FLDPAR.EXTYPE = 0;
  for (FreqEntry e : {ENTRY_PATTERN, ENTRY_NEAR_FIELD}) {
    auto got = records_of([e] { run_frequency_loop(e); });
    EXPECT_EQ(got, std::vector<std::string>(6, ""));  // five "/" end six records
  }
}

// Over a Sommerfeld ground the environment step makes the tables for the
// ground's permittivity, sets the image factor (eps - 1)/(eps + 1) and
// prints the method; the same permittivity again (another pass at the
// same frequency, or a ground without conductivity at a new frequency)
// keeps the tables, a new one replaces them.
TEST(FrequencyLoop, SommerfeldGroundTables) {
  finite_ground(2, 10, 0.01);
  auto got = records_of([] { environment_step(); });
  const std::vector<std::string> want = {
      "", "", "", col(34, "- - - ANTENNA ENVIRONMENT - - -"), "",
      col(40, "FINITE GROUND.  SOMMERFELD SOLUTION"),
      col(40, "RELATIVE DIELECTRIC CONST.= 10.000"),
      col(40, "CONDUCTIVITY= 1.000E-02 MHOS/METER"),
      col(40, "COMPLEX DIELECTRIC CONSTANT= 1.00000E+01-1.79760E+01")};
  EXPECT_EQ(got, want);
  const cplx eps = RUNSTA.GNDEPS;
  EXPECT_EQ(GRIDTAB.GRIDEPS, eps);
  EXPECT_EQ(GNDPAR.GNDFR, (eps - 1.0) / (eps + 1.0));
  ASSERT_NE(GRIDTAB.at(2, 3, 2, 1), cplx(0, 0));
  // Mark an entry: a pass that keeps the tables leaves the mark.
  GRIDTAB.at(2, 3, 2, 1) = cplx(7, 7);
  records_of([] { environment_step(); });
  EXPECT_EQ(GRIDTAB.at(2, 3, 2, 1), cplx(7, 7));
  GNDELEC.EPR = 12;
  records_of([] { environment_step(); });
  EXPECT_EQ(GRIDTAB.GRIDEPS, RUNSTA.GNDEPS);
  EXPECT_NE(GRIDTAB.at(2, 3, 2, 1), cplx(7, 7));
}

// A negative SIG over a Sommerfeld ground: converted once at the first
// frequency, which gets its tables (SIGNEG goes to 2); at the next
// frequency the permittivity follows the wavelength and gets tables of its
// own, so the run goes on instead of stopping on the check.
TEST(FrequencyLoop, SommerfeldGroundWithNegativeSig) {
  finite_ground(2, 4, -18);
  records_of([] { environment_step(); });
  EXPECT_EQ(RUNSTA.SIGNEG, 2);
  EXPECT_NEAR(GRIDTAB.GRIDEPS.imag(), -18.0, 1e-12);
  GNDELEC.FMHZ = 20;
  SEGGEO.WAVLEN = C / 20;
  const auto got = records_of([] { environment_step(); });
  EXPECT_EQ(got[5], col(40, "FINITE GROUND.  SOMMERFELD SOLUTION"));
  EXPECT_NEAR(GRIDTAB.GRIDEPS.imag(), -9.0, 1e-12);
  EXPECT_EQ(GRIDTAB.GRIDEPS, RUNSTA.GNDEPS);
}

// With a Green's-function file in use the tables are the file's and are
// not made again: tables for the ground's permittivity within 0.1 % are
// used as they are; tables 0.1 % or more away end the run with the
// ground-parameter error and status 1.
TEST(FrequencyLoopDeathTest, StoredTablesForAnotherPermittivityStop) {
  const std::string rep = test_scratch_path("report.out");
  finite_ground(2, 10, 0.01);
  MATSTO.ICASX = 1;
  const cplx eps(10, -0.01 * (C / 10) * double(59.96f));  // 10 - 17.976j
  GRIDTAB.GRIDEPS = eps * 1.0009;
  GRIDTAB.at(1, 4, 4, 2) = cplx(7, 7);
  records_of([] { environment_step(); });
  EXPECT_EQ(RUNSTA.GNDEPS, eps);
  EXPECT_EQ(GRIDTAB.GRIDEPS, eps * 1.0009);
  EXPECT_EQ(GRIDTAB.at(1, 4, 4, 2), cplx(7, 7));
  EXPECT_EXIT(
      {
        GRIDTAB.GRIDEPS = cplx(10, -18.0);
        REPORT.open_write(rep);
        environment_step();
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
  const std::string got = read_file(rep);
  EXPECT_NE(got.find("\n ERROR IN GROUND PARAMETERS -\n"
                     " COMPLEX DIELECTRIC CONSTANT FROM FILE IS 1.00000E+01-1.80000E+01\n"
                     "                                REQUESTED 1.00000E+01-1.79760E+01\n"),
            std::string::npos)
      << got;
  EXPECT_EQ(got.find("SOMMERFELD SOLUTION"), std::string::npos) << got;
  std::remove(rep.c_str());
}

// eps = -1 has no image factor (eps - 1)/(eps + 1): the run stops.
TEST(FrequencyLoopDeathTest, SommerfeldGroundOfPermittivityMinusOneStops) {
  const std::string rep = test_scratch_path("report.out");
  EXPECT_EXIT(
      {
        finite_ground(2, -1, 0);
        REPORT.open_write(rep);
        environment_step();
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
  const std::string got = read_file(rep);
  EXPECT_NE(got.find("MUST NOT BE -1"), std::string::npos) << got;
  std::remove(rep.c_str());
}
