// The one line on standard error of a failed run: its reason is the last
// message written before the stop, whether the report or the console (where
// the ground-table routines write theirs) wrote it last.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"
#include "tests/test_support.hpp"

TEST(StopLineDeathTest, ReasonIsTheLastMessageOfEitherUnit) {
  const std::string rep = test_scratch_path("report");
  EXPECT_EXIT(
      {
        REPORT.open_write(rep);
        REPORT.put_record(" EARLIER    REPORT   RECORD");
        CONSOLE.put_record(" ERROR - ON   THE CONSOLE");
        REPORT.put_record("    ");  // blank records are not messages
        stop_run(STATUS_FAILED);
      },
      testing::ExitedWithCode(1),
      "^kav2d: run stopped: ERROR - ON THE CONSOLE; the report is in " + rep + "\n$");
  EXPECT_EXIT(
      {
        REPORT.open_write(rep);
        CONSOLE.put_record(" CONSOLE FIRST");
        REPORT.put_record("          THEN THE REPORT'S MESSAGE");
        stop_run(STATUS_FAILED);
      },
      testing::ExitedWithCode(1),
      "^kav2d: run stopped: THEN THE REPORT'S MESSAGE; the report is in " + rep + "\n$");
  // A given reason wins; the normal end writes nothing.
  EXPECT_EXIT(
      {
        REPORT.open_write(rep);
        REPORT.put_record(" A TABLE ROW");
        stop_run_because("the named reason");
      },
      testing::ExitedWithCode(1), "^kav2d: run stopped: the named reason; the report is in " + rep +
                                       "\n$");
  EXPECT_EXIT(
      {
        REPORT.open_write(rep);
        REPORT.put_record(" ERROR - NOT AN ERROR");
        stop_run(0);
      },
      testing::ExitedWithCode(0), "^$");
  std::remove(rep.c_str());
}
