#include <gtest/gtest.h>

#include "shared/records.hpp"
#include "tests/test_support.hpp"

// The source lists hold 99 entries in the smallest build and 64 elsewhere;
// every per-segment table has MAXMAT entries and starts at zero.
TEST(BuildDimensions, TablesFollowTheBuild) {
  struct Case { int maxmat, maxsrc; };
  for (Case c : {Case{500, 99}, Case{1500, 64}, Case{3000, 64}, Case{5000, 64}}) {
    reset_records(c.maxmat);
    EXPECT_EQ(MAXSRC, c.maxsrc);
    EXPECT_EQ(IRESRV, c.maxmat * c.maxmat);
    EXPECT_EQ(NWGRSV, c.maxmat * c.maxmat / 2);
    EXPECT_EQ(SEGGEO.SEGX.size(), c.maxmat);
    EXPECT_EQ(EXCIT.APPV.size(), c.maxsrc);
    EXPECT_EQ(CMAT.size(), static_cast<long>(c.maxmat) * c.maxmat);
    EXPECT_EQ(SEGGEO.SEGX(c.maxmat), 0.0);
  }
  reset_records(500);
}
