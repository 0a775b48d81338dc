// A plane wave from several incidence angles is solved for a batch of
// angles at once, ahead of the steps that report them: every angle prints
// what a run at that angle alone prints (tests/incidence_angles.hpp), in
// core and beside a stored Green's function in core.
#include <gtest/gtest.h>

#include "tests/incidence_angles.hpp"

using namespace incidence_angles;

TEST(IncidenceAngles, EachAngleOfAManyAngleRunAsARunAtThatAngleAlone) {
  const Case cases[] = {
      {"dipoles with lines and a two-port", kDipoles + kDipoleNetworks, 1500, 4, 2, 22.5, 0, 22.5,
       45},
      {"dipoles", kDipoles, 1500, 3, 3, 15, 0, 15, 22.5},
      {"plate and dipoles with a line and a two-port", kPlate + kPlateNetworks, 1500, 2, 2, 45, 0,
       22.5, 45},
      {"wires joined to a stored wire, with a line and a two-port (stored Green's function)",
       "CE\nGF\nGW 2 5 0 0 0.0 0 0 0.25 0.001\nGW 3 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGE 0\n" + kPlot +
           "TL 1 3 3 5 50 0 0 0 0 0\nNT 2 2 3 2 0 -0.01 0 0 0 0.01\n",
       500, 3, 2, 0, 0, 22.5, 45, "CE\nGW 1 6 0 0 -0.25 0 0 0.0 0.001\nGE 0\n",
       "N.G.F. - NUMBER OF NEW UNKNOWNS"},
      {"monopole joined to a stored plate, a wire apart, a line (stored Green's function)",
       "CE\nGF\nGW 1 6 0 0 0 0 0 0.24 0.001\nGW 2 6 0.2 0 0.05 0.2 0 0.3 0.001\nGE 0\n" + kPlot +
           "TL 1 3 2 3 50 0 0 0 0 0\n",
       500, 2, 2, 22.5, 0, 22.5, 45, "CE\nSM 3 3 -0.3 -0.3 0 0.3 -0.3 0\nSC 0 0 0.3 0.3 0\nGE 0\n",
       "N.G.F. - NUMBER OF NEW UNKNOWNS"},
  };
  for (const Case& c : cases) expect_angles_as_alone(c);
}
