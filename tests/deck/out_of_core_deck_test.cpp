// One structure, stored three ways, one answer.  A patch structure too
// large for the matrix area of kav2d-500 is filled, factored and solved
// there in column blocks on the scratch files, and in core in kav2d-5000;
// the two reports must agree on every printed digit of the currents,
// impedances, patterns and power budget.  The small build prints only its
// storage lines and the factorisation time in addition.  The larger decks
// (eight blocks, modes in blocks under a WG card) are in
// tests/slow/out_of_core_storage_deck_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "tests/patch_box_decks.hpp"

TEST(OutOfCoreDeck, SmallBuildOnFilesMatchesLargeBuildInCore) {
  const BoxCase cases[] = {
      // 294 patches and a leaning monopole on the top face: 594 unknowns,
      // three blocks of 208, 208 and 184 columns.
      {"plain (MCASE 3), a short last block",
       "CM Leaning monopole on a closed box of patches\nCE\n" + cube(7, 0, 0, 0.6) +
           "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\n" + kBoxDeckTail,
       " MATRIX FILE STORAGE -  NO. BLOCKS=    3 COLUMNS PER BLOCK=  208 "
       "COLUMNS IN LAST BLOCK=  184",
       true},
      // The box and a second wire joined by a lossless line, at two
      // frequencies (the scratch files filled again): the network solution
      // takes a right-hand side per port through the factor files.  The
      // line's loss is the difference of two powers, zero but for rounding,
      // and the two factorisations round differently.
      {"plain (MCASE 3) with a transmission line, two frequencies",
       "CM Box monopole and a wire joined by a transmission line\nCE\n" + cube(7, 0, 0, 0.6) +
           "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGW 2 7 0.5 0.2 -0.3 0.55 0.2 0.2 0.001\nGE 0\n"
           "TL 1 1 2 4 75 0.4 0 0 0 0\nFR 0 2 0 0 280 40\nEX 0 1 1 0 1.0\n"
           "RP 0 5 4 1000 0 0 30 90\nEN\n",
       " MATRIX FILE STORAGE -  NO. BLOCKS=    3 COLUMNS PER BLOCK=  205 "
       "COLUMNS IN LAST BLOCK=  197",
       true, 1e-15},
      // Two boxes of 216 patches, a dipole over each, mirrored in x = 0:
      // 439 unknowns a section, each mode's matrix in core.
      {"plane symmetry (MCASE 4)",
       "CM Two boxes with a dipole over each, mirror images in x = 0\nCE\n" +
           cube(6, 0.45, 0.02, 0.6) + "GW 1 7 0.45 0.02 0.1 0.5 0.05 0.45 0.001\nGX 1 100\nGE 0\n" +
           kBoxDeckTail,
       " SUBMATRICIES FIT IN CORE", false},
      // Three boxes of 150 patches turned about z: 306 unknowns a section,
      // complex modes, each in core.
      {"rotational symmetry (MCASE 4)",
       "CM Three boxes with a dipole over each, turned about the z axis\nCE\n" +
           cube(5, 0.55, 0.1, 0.3) + "GW 1 6 0.55 0.1 0.05 0.58 0.12 0.4 0.001\nGR 1 3\nGE 0\n" +
           kBoxDeckTail,
       " SUBMATRICIES FIT IN CORE", false},
  };
  for (const BoxCase& cs : cases) expect_same_report_in_both_builds(cs);
}

// A scratch file that cannot be made (here a directory of its name stands
// in the way) ends the run with status 1 and a message naming it, before
// any result is printed from a factorisation that lacks it.
TEST(OutOfCoreDeck, ScratchFileThatCannotBeMadeStopsTheRun) {
  const std::string deck = "CM Leaning monopole on a closed box of patches\nCE\n" +
                           cube(7, 0, 0, 0.6) + "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\n" +
                           kBoxDeckTail;
  for (const char* unit : {"fort.11", "fort.13"}) {
    SCOPED_TRACE(unit);
    const DeckRun run = run_deck(deck, 500, {{std::string(unit) + "/", ""}});
    EXPECT_EQ(run.status, 1);
    const auto lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(run.report.find(" CANNOT OPEN SCRATCH FILE " + std::string(unit)), std::string::npos)
        << run.report;
    EXPECT_EQ(run.report.find("CURRENTS AND LOCATION"), std::string::npos);
    EXPECT_NE(run.err.find(unit), std::string::npos) << run.err;
    remove_run_dir(run);
  }
}
