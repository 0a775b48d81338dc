// One structure, stored three ways, one answer, for the larger decks: a
// box of 489 patches in eight blocks, and two boxes whose modes, with a WG
// card's area held back, are factored in blocks.  See
// tests/deck/out_of_core_deck_test.cpp; these take seconds under the
// sanitizers.
#include <gtest/gtest.h>

#include <string>

#include "tests/patch_box_decks.hpp"

TEST(OutOfCoreDeck, LargerDecksOnFilesMatchTheLargeBuildInCore) {
  const BoxCase cases[] = {
      // 489 patches (the one under the wire split in four): 984 unknowns,
      // nearly as many as the small build's tables hold, in eight blocks.
      {"plain (MCASE 3), eight blocks",
       "CM Leaning monopole on a closed box of patches\nCE\n" + cube(9, 0, 0, 0.6) +
           "GW 1 6 0 0 0 0.07 0.03 0.24 0.001\nGE 0\n" + kBoxDeckTail,
       " MATRIX FILE STORAGE -  NO. BLOCKS=    8 COLUMNS PER BLOCK=  127 "
       "COLUMNS IN LAST BLOCK=   95",
       true},
      // A WG card holds back half the matrix area: the two boxes' modes no
      // longer fit and are factored in blocks (MCASE 5), then solved from
      // the factor files after the Green's-function file is written.
      {"plane symmetry, modes in blocks (MCASE 5)",
       "CM Two boxes with a dipole over each, mirror images in x = 0\nCE\n" +
           cube(6, 0.45, 0.02, 0.6) +
           "GW 1 7 0.45 0.02 0.1 0.5 0.05 0.45 0.001\nGX 1 100\nGE 0\nFR 0 1 0 0 299.8\nWG\n"
           "EX 0 1 1 0 1.0\nRP 0 5 4 1000 0 0 30 90\nEN\n",
       " SUBMATRIX PARTITIONING -  NO. BLOCKS=    2 COLUMNS PER BLOCK=  284 "
       "COLUMNS IN LAST BLOCK=  155",
       true},
      // The same boxes as a half turn about z: two sections with complex
      // modes, in blocks.
      {"rotational symmetry, modes in blocks (MCASE 5)",
       "CM Two boxes with a dipole over each, a half turn about the z axis\nCE\n" +
           cube(6, 0.45, 0.02, 0.6) +
           "GW 1 7 0.45 0.02 0.1 0.5 0.05 0.45 0.001\nGR 1 2\nGE 0\nFR 0 1 0 0 299.8\nWG\n"
           "EX 0 1 1 0 1.0\nRP 0 5 4 1000 0 0 30 90\nEN\n",
       " SUBMATRIX PARTITIONING -  NO. BLOCKS=    2 COLUMNS PER BLOCK=  284 "
       "COLUMNS IN LAST BLOCK=  155",
       true},

  };
  for (const BoxCase& cs : cases) expect_same_report_in_both_builds(cs);
}
