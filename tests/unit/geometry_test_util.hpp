// Helpers of the geometry tests: running the geometry input on a small deck
// with the report caught in a file, and reading segments back.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/card_reader.hpp"
#include "model/geometry_input.hpp"
#include "model/geometry_vectors.hpp"
#include "shared/basis_records.hpp"
#include "shared/fmt.hpp"
#include "shared/runtime.hpp"
#include "tests/test_support.hpp"

namespace geomtest {

// Zeroed records of a build with the array dimension set, as the start-up
// code leaves them before the geometry input.
inline void reset_geometry(int maxmat = 500) {
  reset_records(maxmat);
  STRCNT = STRCNT_t{};
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEGB = 1;
  STRCNT.NPATB = 1;
  SEGBAS = SEGBAS_t{};
  PLTFLG = PLTFLG_t{};
}

inline std::string scratch_path(const std::string& leaf) {
  return std::string(KAV2D_BIN_DIR) + "/geom_" + std::to_string(getpid()) + "_" + leaf;
}

inline void write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Contents of a scratch file, which is then removed.
inline std::string take_file(const std::string& path) {
  std::string text = read_file(path);
  std::remove(path.c_str());
  return text;
}

// Run GEOMIN on the deck text from reset records; returns the report.
inline std::string run_geomin(const std::string& deck, int maxmat = 500) {
  reset_geometry(maxmat);
  const std::string dpath = scratch_path("deck.txt"), rpath = scratch_path("report.txt");
  write_text(dpath, deck);
  EXPECT_TRUE(open_deck(dpath));
  EXPECT_TRUE(REPORT.open_write(rpath));
  GEOMIN();
  REPORT.close();
  std::remove(dpath.c_str());
  return take_file(rpath);
}

// Index of the first line containing needle, -1 when none.
inline int line_with(const std::vector<std::string>& lines, const std::string& needle) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(needle) != std::string::npos) return static_cast<int>(i);
  return -1;
}

inline double dist(Vec3 a, Vec3 b) { return norm(a - b); }

// Report to stderr for the body of a death test.
inline void report_to_stderr() { REPORT.attach(stderr); }

// The body, run on reset records with the report on standard error, must
// stop the run with a nonzero status after writing `message`.
template <class F>
void expect_stop(F body, const std::string& message) {
  EXPECT_EXIT(
      {
        reset_geometry();
        report_to_stderr();
        body();
        std::exit(0);
      },
      ::testing::ExitedWithCode(STATUS_FAILED), message);
}

}  // namespace geomtest
