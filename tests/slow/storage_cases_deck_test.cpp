// One physics, two routes (tests/two_routes.hpp) with sizes that force
// each storage case in the 500 build (250,000 complex words, half of them
// held back by WG in the stored run): the stored matrix on the scratch
// files in each of its cases, and the blocks of the added unknowns in core
// and on files.  The whole structures are out of core, so these runs take
// seconds under the sanitizers.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/two_routes.hpp"

namespace {

using namespace two_routes;

const Split kStorageSplits[] = {
    {"stored matrix on the scratch files (case 3), added blocks in core (ICASX 1)",
     "GW 1 360 0 0 -3.6 0 0 3.6 0.0005\n",
     "GW 2 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGW 3 4 0 0 3.6 0 0 3.7 0.0005\n", "GE 0\n", "", "",
     "EX 0 1 180 0 1.0\nEX 0 2 5 0 1.0\n" + PATTERN},
    {"stored matrix on the scratch files, added blocks in core and on files (ICASX 2)",
     "GW 1 360 0 0 -3.6 0 0 3.6 0.0005\n",
     "GW 2 9 0.1 0 -0.2 0.1 0 0.2 0.001\nGW 3 4 0 0 3.6 0 0 3.7 0.0005\n"
     "SM 10 8 0.3 -0.25 -0.2 0.3 0.25 -0.2\nSC 0 0 0.3 0.25 0.2\n",
     "GE 0\n", "", "", "EX 0 1 180 0 1.0\nEX 0 2 5 0 1.0\n" + PATTERN},
    {"added blocks on files, reduced matrix in core (ICASX 3), two row blocks of B",
     "GW 1 345 0 0 -3.45 0 0 3.45 0.0005\n",
     "GW 2 3 0 0 3.45 0 0 3.6 0.0005\nSM 4 37 0.3 -0.1 -0.925 0.3 0.1 -0.925\n"
     "SC 0 0 0.3 0.1 0.925\n",
     "GE 0\n", "", "", "EX 0 1 173 0 1.0\nEX 0 2 2 0 1.0\n" + PATTERN},
    {"added blocks on files, reduced matrix factored in blocks (ICASX 4)",
     "GW 1 200 0 0 -2 0 0 2 0.0005\n",
     "GW 2 3 0 0 2 0 0 2.15 0.0005\nSM 12 19 0.3 -0.3 -0.475 0.3 0.3 -0.475\n"
     "SC 0 0 0.3 0.3 0.475\n",
     "GE 0\n", "", "", "EX 0 1 100 0 1.0\nEX 0 2 2 0 1.0\n" + PATTERN},
    {"stored fins of patches in four rotated sections (case 4), wire joined to a patch",
     "SM 9 10 0.05 0 0 0.5 0 0\nSC 0 0 0.5 0 0.5\nGR 0 4\n",
     "GW 1 4 0.275 0 0.275 0.275 0.2 0.275 0.001\n", "GE 0\n", "", "",
     "EX 0 1 1 0 1.0\n" + PATTERN},
    {"stored fins in four rotated sections (case 4), nothing added (NEQ2 = 0)",
     "SM 9 10 0.05 0 0 0.5 0 0\nSC 0 0 0.5 0 0.5\nGR 0 4\n", "", "GE 0\n", "", "",
     "EX 1 1 1 0 30 0 0\n" + PATTERN},
    {"stored fins of patches in two mirrored sections factored in blocks (case 5)",
     "SM 3 59 0.05 0 0 0.2 0 0\nSC 0 0 0.2 0 2.95\nGX 100 100\n",
     "GW 1 9 0 0.1 1.3 0 0.1 1.7 0.001\n", "GE 0\n", "", "", "EX 0 1 5 0 1.0\n" + PATTERN},
};

// The case each split must show in its second run's report.
const char* const kStorageShows[] = {
    "CORE STORAGE = 124920 COMPLEX NUMBERS,  CASE 3", "ICASX = 2", "ICASX = 3", "ICASX = 4",
    "CASE 4", "NEW UNKNOWNS IS   0", "CASE 5"};

}  // namespace

TEST(StoredStructure, EachStorageCaseGivesTheWholeStructuresResults) {
  for (std::size_t k = 0; k < std::size(kStorageSplits); ++k)
    check_split(kStorageSplits[k], kStorageShows[k]);
}

