// Capturing the report file in a unit test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared/fmt.hpp"
#include "tests/test_support.hpp"

// The report goes to a file of the test's own while the object lives.
class ReportCapture {
 public:
  explicit ReportCapture(const std::string& tag)
      : path_(std::string(KAV2D_BIN_DIR) + "/report_" + tag + ".txt") {
    REPORT.open_write(path_);
  }
  ~ReportCapture() { REPORT.close(); }
  const std::string& path() const { return path_; }
  // Records written so far.
  std::vector<std::string> lines() {
    REPORT.flush();
    return split_lines(read_file(path_));
  }

 private:
  std::string path_;
};


// Kept until every test has dropped it: the writer is always linked now.
#define REQUIRE_FORMAT_WRITER() \
  do {                          \
  } while (0)
