// Segment lookup, the phase helpers and the decibel floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "model/segment_lookup.hpp"
#include "results/decibel.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "tests/test_support.hpp"

namespace {
// Tags of a small structure: 7 7 3 7 0 3.
void tagged_structure() {
  reset_records(500);
  // The array counts from 0 and ITAG from 1. Tag 7 is interrupted by segment 3, and the tag 0 at
  // segment 5 is not the fifth of its kind.
  const int tags[] = {7, 7, 3, 7, 0, 3};
  STRCNT.NSEG = 6;
  for (int i = 1; i <= 6; ++i) SEGGEO.ITAG(i) = tags[i - 1];
}
}  // namespace

// A nonzero tag counts only its own segments, so the third 7 is segment 4. With tag 0 the position
// is itself the segment number.
TEST(TAGSEG, FindsThePositionAmongEqualTags) {
  tagged_structure();
  EXPECT_EQ(TAGSEG(7, 1), 1);
  EXPECT_EQ(TAGSEG(7, 2), 2);
  EXPECT_EQ(TAGSEG(7, 3), 4);
  EXPECT_EQ(TAGSEG(3, 2), 6);
  EXPECT_EQ(TAGSEG(0, 5), 5);
  EXPECT_EQ(TAGSEG(0, 6), 6);
}

TEST(TAGSEGDeathTest, StopsWithItsMessages) {
  struct Case {
    int tag, pos;
    std::string report;
  };
  const std::string zero =
      "    CHECK DATA, PARAMETER SPECIFYING SEGMENT POSITION IN A GROUP OF EQUAL TAGS MUST NOT "
      "BE ZERO\n";
  // Negative positions share the message for zero. Tag 7 has three segments, so asking for a
  // fourth reports the same text as the absent tag 9.
  const Case cases[] = {
      {0, 0, zero},
      {3, -1, zero},
      {7, 4, "\n\n\n          NO SEGMENT HAS AN ITAG OF     7\n"},
      {9, 1, "\n\n\n          NO SEGMENT HAS AN ITAG OF     9\n"},
      {0, 7, "\n\n\n          SEGMENT NUMBER     7 EXCEEDS THE NUMBER OF SEGMENTS     6\n"},
  };
  const std::string rep = test_scratch_path("tagseg_report.out");
  for (const Case& c : cases) {
    // Removes the previous case's report so that it cannot pass for this one.
    std::remove(rep.c_str());
    EXPECT_EXIT(
        {
          tagged_structure();
          REPORT.open_write(rep);
          TAGSEG(c.tag, c.pos);
          std::exit(0);
        },
        testing::ExitedWithCode(1), "")
        << c.tag << " " << c.pos;
    EXPECT_EQ(read_file(rep), c.report) << c.tag << " " << c.pos;
  }
}

TEST(Phase, QuadrantsAndOrigin) {
  EXPECT_NEAR(ZPHASE(cplx(0, -1)), -90.0, 1e-8);
  EXPECT_NEAR(ZPHASE(cplx(-1, 0)), 180.0, 1e-8);
  // The sign of a zero imaginary part picks the side of the cut, -180 instead of 180.
  EXPECT_NEAR(ZPHASE(cplx(-1, -0.0)), -180.0, 1e-8);
  EXPECT_NEAR(ZPHASE(cplx(1, 1)), 45.0, 1e-8);
  EXPECT_EQ(ZPHASE(cplx(0, 0)), 0.0);
  // Plain atan2 would return -pi for two negative zeros, so the origin needs its own case.
  EXPECT_EQ(ZPHASE(cplx(-0.0, -0.0)), 0.0);
  EXPECT_EQ(SATAN2(-0.0, 0.0), 0.0);
  EXPECT_EQ(SATAN2(1.0, 0.0), std::atan2(1.0, 0.0));
}

// The threshold is inclusive: a ratio of 1e-20 still gives -200, while smaller, zero or negative
// ones give the floor.
TEST(Decibel, RatiosAndFloor) {
  const double floor = -999.989990234375;
  EXPECT_EQ(DBPOW(1e-20), -200.0);
  EXPECT_EQ(DBPOW(0.0), floor);
  EXPECT_EQ(DBAMP(-1.0), floor);
  EXPECT_EQ(DBPOW(9.99e-21), floor);
  EXPECT_EQ(DBAMP(10.0), 20.0);
  EXPECT_EQ(DBPOW(10.0), 10.0);
  EXPECT_NEAR(DBPOW(2.0), 3.0103, 1e-4);
  // Mode 1 alone takes 20 log10, so 100 gives 40; the other modes tried take 10 log10 and give 20.
  for (int mode : {0, 2, -1}) EXPECT_EQ(DECIBL(mode, 100.0), 20.0) << mode;
  EXPECT_EQ(DECIBL(1, 100.0), 40.0);
}
