// The incidence angles of a plane wave solved in batches out of core: the
// matrix on the scratch files, and the blocks of unknowns added to a stored
// Green's function on files with their reduced matrix factored in blocks.
// Every angle prints what a run at that angle alone prints
// (tests/incidence_angles.hpp).
#include <gtest/gtest.h>

#include "tests/incidence_angles.hpp"

using namespace incidence_angles;

TEST(IncidenceAngles, OutOfCoreEachAngleOfAManyAngleRunAsARunAtThatAngleAlone) {
  const Case cases[] = {
      {"plate and dipoles with a line and a two-port", kPlate + kPlateNetworks, 500, 3, 2, 0, 0,
       22.5, 90, "", "MATRIX FILE STORAGE"},
      {"plate and dipoles", kPlate, 500, 2, 2, 45, 0, 22.5, 45, "", "MATRIX FILE STORAGE"},
      {"patches added on files, reduced matrix factored in blocks (stored Green's function)",
       "CE\nGF\nGW 2 3 0 0 2 0 0 2.15 0.0005\nSM 12 19 0.3 -0.3 -0.475 0.3 0.3 -0.475\n"
       "SC 0 0 0.3 0.3 0.475\nGE 0\n" +
           kPlot + "TL 1 100 2 2 50 0 0 0 0 0\n",
       500, 2, 2, 0, 0, 22.5, 90, "CE\nGW 1 200 0 0 -2 0 0 2 0.0005\nGE 0\n", "ICASX = 4"},
  };
  for (const Case& c : cases) expect_angles_as_alone(c);
}
