// Structure set-up on a prepared deck: the kept comment lines and the
// request defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "model/card_reader.hpp"
#include "model/run_deck.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "tests/test_support.hpp"

namespace {
std::string line_text(int n) {
  std::string s;
  for (int k = 1; k <= 19; ++k) s.append(COMTXT.CELL(19 * (n - 1) + k).c, 8);
  return s;
}
// Card columns 3-78 as kept: each 4 columns followed by 4 blanks.
std::string kept(const std::string& card) {
  // Padding to 80 columns keeps substr in range for short cards, since the last group starts at
  // offset 2 + 4*18 = 74.
  std::string c = card;
  c.resize(80, ' ');
  std::string s;
  for (int k = 0; k < 19; ++k) s += c.substr(2 + 4 * k, 4) + "    ";
  return s;
}
}  // namespace

TEST(StructureSetup, KeepsFourCommentsAndTheLastAndSetsDefaults) {
  reset_records(500);
  RUNSTA = RUNSTA_t{};
  STRCNT = STRCNT_t{};
  STRCNT.NDIM = 500;
  std::string deck;
  for (int k = 1; k <= 6; ++k) deck += "CM Line " + std::to_string(k) + " of the comments\n";
  deck += "Ce The last card, kept in line 5\nGE\n";
  // The process id keeps test programs running at the same time off each other's files.
  const std::string base = std::string(KAV2D_BIN_DIR) + "/setup_" + std::to_string(getpid());
  // The temporary stream closes at the end of this statement, so the deck is fully written before
  // open_deck reads it.
  std::ofstream(base + ".deck") << deck;
  ASSERT_TRUE(open_deck(base + ".deck"));
  ASSERT_TRUE(REPORT.open_write(base + ".out"));
  // Nonzero values are planted after the reset, so the zeros checked below can only come from
  // structure_setup.
  RUNSTA.SAVSEG = RUNSTA.SAVPAT = 1;
  LOADZ.LOADIMP(7) = cplx(3, 4);
  MATSTO.IMAT = 5;
  RUNSTA.NCARD = 12;
  structure_setup();
  REPORT.close();
  EXPECT_EQ(COMCNT.NCMLIN, 5);
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(line_text(n), kept("CM Line " + std::to_string(n) + " of the comments")) << n;
  EXPECT_EQ(line_text(5), kept("Ce The last card, kept in line 5"));
  EXPECT_EQ(RUNSTA.SAVSEG, 0);
  EXPECT_EQ(RUNSTA.SAVPAT, 0);
  EXPECT_EQ(LOADZ.LOADIMP(7), cplx(0, 0));
  EXPECT_EQ(RUNSTA.NCARD, 0);
  EXPECT_EQ(RUNSTA.ICGRP, 1);
  EXPECT_EQ(RUNSTA.IPROG, 1);
  EXPECT_EQ(RUNSTA.NFREQ, 1);
  EXPECT_EQ(RUNSTA.APXRNG, 1.0);
  EXPECT_EQ(RUNSTA.PTMODE, -2);
  EXPECT_EQ(RUNSTA.PQMODE, -1);
  EXPECT_EQ(GNDPAR.RPMODE, -1);
  EXPECT_EQ(FLDPAR.NFCRD, -1);
  EXPECT_EQ(GNDPAR.GNDZR, cplx(1, 0));
  // This is 299.8 rounded to single precision; the exact comparison would fail against the double
  // 299.8.
  EXPECT_EQ(GNDELEC.FMHZ, 299.79998779296875);
  EXPECT_EQ(GNDPAR.IGND, 1);
  EXPECT_EQ(MATSTO.ICASX, 0);
  EXPECT_EQ(RUNSTA.LOCB + RUNSTA.LOCC + RUNSTA.LOCD + RUNSTA.LOCX, 4);
  const std::string rep = read_file(base + ".out");
  // The sixth card is echoed though it is not kept.
  EXPECT_NE(rep.find(std::string(25, ' ') + " Line 6 of the comments"), std::string::npos);
  std::remove((base + ".deck").c_str());
  std::remove((base + ".out").c_str());
}
