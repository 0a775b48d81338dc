// The Green's-function file "NGF2D.KAV" as a file: the records a WG run
// writes under their conditions, what a GF run restores from them, and the
// reader's refusal of every file it cannot trust (missing, empty,
// truncated, reframed, from a larger build, random bytes, mutated).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/green_file/green_file_io.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "tests/report_tables.hpp"
#include "tests/record_frames.hpp"
#include "tests/two_routes.hpp"
#include "tests/test_support.hpp"

namespace {

using recfile::Frame;
using recfile::frames;
using recfile::get32;
using two_routes::discard;

std::vector<std::size_t> lengths(const std::string& f) {
  std::vector<std::size_t> out;
  for (const Frame& r : frames(f)) out.push_back(r.len);
  return out;
}

std::string write_file_of(const std::string& geometry_and_control, int build = 500) {
  const DeckRun w = run_deck("CM stored part\nCM second comment\nCE\n" + geometry_and_control +
                                 "WG\nEN\n",
                             build);
  EXPECT_EQ(w.status, 0) << w.report;
  std::string file = read_file(w.dir + "/NGF2D.KAV");
  discard(w);
  return file;
}

const std::string FR1 = "FR 0 1 0 0 299.8\n";  // a wavelength of 1 m

// A GF run on the given file contents.
DeckRun read_back(const std::string& file, int build = 500, const std::string& gf = "GF\n",
                  const std::string& control = "EX 0 1 1 0 1.0\nXQ\n") {
  return run_deck("CM read back\nCE\n" + gf + "GE 0\n" + control + "EN\n", build,
                  {{"NGF2D.KAV", file}});
}

// A refused file: status 1, the reader's message, no sanitizer report and
// nothing of the stored structure solved.
void expect_refused(const DeckRun& r, const std::string& what) {
  EXPECT_EQ(r.status, 1) << what << "\n" << r.report << r.err;
  EXPECT_NE(r.report.find("ERROR - N.G.F. FILE NGF2D.KAV"), std::string::npos)
      << what << "\n" << r.report;
  EXPECT_EQ(r.report.find("ANTENNA INPUT PARAMETERS"), std::string::npos) << what;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << r.err;
  discard(r);
}

// Segments, loads and patches: every record but the ground tables and the
// section transform.
const std::string kFull = "GW 1 4 0 0 0.1 0 0 0.5 0.001\nSM 2 2 -0.2 -0.2 0 0.2 -0.2 0\n"
                          "SC 0 0 0.2 0.2 0\nGE 0\n" + FR1 + "LD 4 1 1 1 50 0\n";

}  // namespace

TEST(GreenFile, RecordsAreWrittenUnderTheirConditions) {
  struct Case {
    const char* name;
    std::string deck;
    std::vector<std::size_t> lengths;
  };
  const int n = 4, p = 4;  // segments, patches of the full case
  const std::vector<Case> cases = {
      {"wire only, no loads",
       "GW 1 4 0 0 0.1 0 0 0.5 0.001\nGE 0\n" + FR1,
       {88, 24 * 4, 24 * 4, 16 * 4, 8 * 4, 4 * 4, 32, 4 * 4 + 760, 16 * 4 * 4}},
      {"wire only, loaded: R7 present",
       "GW 1 4 0 0 0.1 0 0 0.5 0.001\nGE 0\n" + FR1 + "LD 4 1 1 1 50 0\n",
       {88, 24 * 4, 24 * 4, 16 * 4, 8 * 4, 4 * 4, 16 * 4, 32, 4 * 4 + 760, 16 * 4 * 4}},
      {"patches only",
       "SM 2 2 -0.2 -0.2 0 0.2 -0.2 0\nSC 0 0 0.2 0.2 0\nGE 0\n" + FR1,
       {88, 24 * 4, 24 * 4, 16 * 4, 16 * 4, 8 * 4, 32, 4 * 8 + 760, 16 * 8 * 8}},
      {"segments, loads and patches", kFull,
       {88, 24 * n, 24 * n, 16 * n, 8 * n, 4 * n, 16 * n, 24 * p, 24 * p, 16 * p, 16 * p, 8 * p,
        32, 4 * 12 + 760, 16 * 12 * 12}},
      {"two symmetric sections: R15 and the first section's rows",
       "GW 1 3 0 0 0.05 0 0 0.3 0.001\nGX 100 001\nGE 0\n" + FR1,
       {88, 24 * 6, 24 * 6, 16 * 6, 8 * 6, 4 * 6, 32, 16 * 2 * 2, 4 * 6 + 760, 16 * 6 * 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lengths(write_file_of(c.deck)), c.lengths);
  }
}

TEST(GreenFile, InCoreMatrixOf300UnknownsIsOneRecord) {
  const std::string f = write_file_of("GW 1 300 0 0 -5 0 0 5 0.001\nGE 0\n" + FR1, 1500);
  const auto r = frames(f);
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r.back().len, 1440000u);
  const std::vector<std::int32_t> plan = [&] {
    std::vector<std::int32_t> v(8);
    std::memcpy(v.data(), f.data() + r[6].at, 32);
    return v;
  }();
  EXPECT_EQ(plan, (std::vector<std::int32_t>{1, 1, 300, 300, 0, 0, 0, 90000}));
  const DeckRun g = read_back(f, 1500);
  ASSERT_EQ(g.status, 0) << g.report;
  EXPECT_NE(g.report.find("** N.G.F. MATRIX -  CORE STORAGE =  90000 COMPLEX NUMBERS,  CASE 1"),
            std::string::npos)
      << g.report;
  EXPECT_EQ(g.report.find("MATRIX SIZE ="), std::string::npos);
  discard(g);
}

// A segment 0.1 wavelength long at the origin along x, stored at a
// wavelength of 2 m, comes back with its ends at x = -0.1 m and +0.1 m.
TEST(GreenFile, StoredSegmentEndsComeBackInMetres) {
  const std::string f = write_file_of("GW 1 1 -0.1 0 0 0.1 0 0 0.001\nGE 0\nFR 0 1 0 0 149.9\n");
  const DeckRun g = read_back(f, 500, "GF 1\n");
  ASSERT_EQ(g.status, 0) << g.report;
  const auto l = g.lines();
  const int h = find_from(l, "COORDINATES OF SEGMENT ENDS");
  ASSERT_GE(h, 0) << g.report;
  const int row = find_from(l, "      1 ", h);
  ASSERT_GE(row, 0);
  // (1X,I7,1P,6E15.6)
  const double e[6] = {num(l[row], 8, 15),  num(l[row], 23, 15), num(l[row], 38, 15),
                       num(l[row], 53, 15), num(l[row], 68, 15), num(l[row], 83, 15)};
  EXPECT_NEAR(e[0], -0.1, 1e-12);
  EXPECT_NEAR(e[3], 0.1, 1e-12);
  for (int k : {1, 2, 4, 5}) EXPECT_NEAR(e[k], 0, 1e-12);
  EXPECT_NE(g.report.find("** FREQUENCY = 1.49900E+02 MHZ."), std::string::npos);
}

TEST(GreenFile, SummaryFramesTheStoredStructure) {
  const std::string f =
      write_file_of("GW 1 8 0 0 0 0 0 0.25 0.001\nGE 1\nGN 1\n" + FR1 + "LD 4 1 1 1 50 0\n");
  const DeckRun g = read_back(f);
  ASSERT_EQ(g.status, 0) << g.report;
  const auto l = g.lines();
  const int top = find_from(l, "** NUMERICAL GREEN'S FUNCTION");
  ASSERT_GE(top, 3);
  const std::string stars(84, '*');
  EXPECT_EQ(l[top - 3], "     " + stars);
  EXPECT_EQ(l[top - 1], "     **" + std::string(80, ' ') + "**");
  EXPECT_EQ(l[top + 1], "     ** NO. SEGMENTS =   8          NO. PATCHES =   0" +
                            std::string(34, ' ') + "**");
  EXPECT_NE(find_from(l, "** PERFECT GROUND", top), -1);
  EXPECT_EQ(find_from(l, "GROUND PARAMETERS", top), -1);
  // The comment lines of the writing run, 19 words of four characters.
  EXPECT_NE(find_from(l, "     **  stored part" + std::string(65, ' ') + "**", top), -1);
  EXPECT_NE(find_from(l, "     **  second comment", top), -1);
  // The stored part was loaded; the second run has no LD card.
  EXPECT_NE(g.report.find("LOADING ONLY IN N.G.F. SECTION"), std::string::npos);
}

// The kept comment lines come back as the cards gave them; comment text no
// card could give (a line end in a word, a word not padded with blanks) is
// refused, so that the summary's records stay whole.
TEST(GreenFile, CommentTextNoCardCouldGiveIsRefused) {
  const DeckRun w = run_deck("CM odd\tcharacters ~ {kept}\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\n"
                             "GE 0\n" + FR1 + "WG\nEN\n");
  ASSERT_EQ(w.status, 0) << w.report;
  const std::string f = read_file(w.dir + "/NGF2D.KAV");
  discard(w);
  const DeckRun g = read_back(f);
  ASSERT_EQ(g.status, 0) << g.report;
  EXPECT_NE(g.report.find("     **  odd\tcharacters ~ {kept}"), std::string::npos) << g.report;
  discard(g);
  // R16: five pivots, then 95 words of eight bytes; two comment lines kept.
  std::size_t text = 0;
  for (const Frame& r : frames(f))
    if (r.len == 4 * 5 + 8 * 95) text = r.at + 4 * 5;
  ASSERT_NE(text, 0u);
  struct Change {
    std::size_t at;
    char c;
  };
  for (const Change& c : {Change{text + 2, '\n'}, Change{text + 8 * 19 + 5, 'X'}}) {
    std::string bad = f;
    bad[c.at] = c.c;
    expect_refused(read_back(bad), "comment byte " + std::to_string(c.at - text));
  }
}

TEST(GreenFile, CardsThatWouldChangeTheStoredStructureAreRefused) {
  const std::string f = write_file_of("GW 1 4 0 0 0.1 0 0 0.5 0.001\nGE 0\n" + FR1);
  struct Case {
    const char* card;
    const char* message;
  };
  const Case cases[] = {{"FR 0 1 0 0 100\n", "ERROR - FR CARD IS NOT ALLOWED WITH N.G.F."},
                        {"GN 1\n", "ERROR - GN CARD IS NOT ALLOWED WITH N.G.F."},
                        {"WG\n", "ERROR - N.G.F. IN USE.  CANNOT WRITE NEW N.G.F."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const DeckRun g =
        run_deck(std::string("CM\nCE\nGF\nGE 0\n") + c.card + "EX 0 1 1 0 1\nXQ\nEN\n", 500,
                 {{"NGF2D.KAV", f}});
    EXPECT_NE(g.report.find(c.message), std::string::npos) << g.report;
    EXPECT_EQ(g.report.find("ANTENNA INPUT PARAMETERS"), std::string::npos);
  }
}

TEST(GreenFile, MissingOrEmptyFileStopsTheRun) {
  const DeckRun missing =
      run_deck("CM read back\nCE\nGF\nGE 0\nEX 0 1 1 0 1.0\nXQ\nEN\n", 500);
  expect_refused(missing, "missing");
  EXPECT_NE(missing.report.find("NOT FOUND"), std::string::npos);
  expect_refused(read_back(""), "empty");
}

TEST(GreenFile, TruncatedFileIsRefusedAtEveryRecord) {
  const std::string f = write_file_of(kFull);
  const auto r = frames(f);
  ASSERT_EQ(r.size(), 15u);
  for (const Frame& fr : r) {
    // Before the record, inside its leading count, inside its data and
    // inside its trailing count.
    for (std::size_t cut : {fr.at - 4, fr.at - 2, fr.at + fr.len / 2, fr.at + fr.len + 2}) {
      if (cut == 0) continue;
      expect_refused(read_back(f.substr(0, cut)), "cut at byte " + std::to_string(cut));
    }
  }
  // One byte short of the whole file.
  expect_refused(read_back(f.substr(0, f.size() - 1)), "last byte missing");
  // One byte too many.
  expect_refused(read_back(f + '\0'), "one byte added");
}

TEST(GreenFile, ChangedFrameLengthsAndCountsAreRefused) {
  const std::string f = write_file_of(kFull);
  const auto r = frames(f);
  auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (std::size_t k = 0; k < r.size(); ++k) {
    // The leading count alone, and both counts (the record then frames a
    // length the reader does not expect).
    std::string one = f, both = f;
    put32(one, r[k].at - 4, static_cast<std::uint32_t>(r[k].len + 8));
    put32(both, r[k].at - 4, static_cast<std::uint32_t>(r[k].len - 8));
    put32(both, r[k].at + r[k].len, static_cast<std::uint32_t>(r[k].len - 8));
    expect_refused(read_back(one), "leading count of record " + std::to_string(k + 1));
    expect_refused(read_back(both), "both counts of record " + std::to_string(k + 1));
  }
  // Counts in R1 beyond the build and against each other.
  struct Field {
    const char* name;
    int offset;
    std::int32_t value;
  };
  const Field fields[] = {{"NSEG beyond the build", 0, 100000},
                          {"NSEG negative", 0, -4},
                          {"NSEGC above NSEG", 4, 5},
                          {"NPAT beyond the build", 8, 2000000000},
                          {"NPATC zero with patches", 12, 0},
                          {"comment lines beyond the text", 84, 6},
                          {"no load cards: R7 unexpected", 80, 0}};
  for (const Field& fd : fields) {
    std::string g = f;
    put32(g, r[0].at + fd.offset, static_cast<std::uint32_t>(fd.value));
    expect_refused(read_back(g), fd.name);
  }
  // The storage plan: a case that does not exist, and a matrix larger than
  // the records hold.
  for (int k : {0, 7}) {
    std::string g = f;
    put32(g, r[12].at + 4 * k, 77777);
    expect_refused(read_back(g), "plan field " + std::to_string(k + 1));
  }
  // A pivot outside the matrix.
  std::string g = f;
  put32(g, r[13].at, 13);
  expect_refused(read_back(g), "pivot 13 of 12");
}

TEST(GreenFile, FileOfALargerBuildIsRefusedByASmallerOne) {
  const std::string f = write_file_of("GW 1 510 0 0 -10 0 0 10 0.001\nGE 0\n" + FR1, 1500);
  ASSERT_FALSE(f.empty());
  const DeckRun big = read_back(f, 1500);
  EXPECT_EQ(big.status, 0) << big.report;
  discard(big);
  const DeckRun small = read_back(f, 500);
  expect_refused(small, "510 segments in the 500 build");
  EXPECT_NE(small.report.find("MORE THAN THIS BUILD HOLDS (MAXMAT=500)"), std::string::npos)
      << small.report;
}

TEST(GreenFile, RandomBytesAreRefused) {
  std::mt19937 gen(20261231);
  for (std::size_t size : {3u, 8u, 96u, 5000u, 20000u}) {
    std::string f(size, '\0');
    for (char& c : f) c = static_cast<char>(gen() & 0xFF);
    expect_refused(read_back(f), "random bytes, " + std::to_string(size));
  }
  // Random bytes behind a valid first record.
  const std::string valid = write_file_of(kFull);
  std::string f = valid.substr(0, 96);
  for (int i = 0; i < 3000; ++i) f += static_cast<char>(gen() & 0xFF);
  expect_refused(read_back(f), "random bytes after R1");
}

// Mutated valid files: whatever a byte change does, the run either passes
// the reader's checks and solves what the file now says, or stops with the
// reader's message; never a crash or a sanitizer report.
TEST(GreenFile, MutatedFilesNeverCrashTheReader) {
  const std::string valid = write_file_of(kFull);
  const std::size_t factors = frames(valid).back().at;
  std::mt19937 gen(4242);
  for (int trial = 0; trial < 40; ++trial) {
    std::string f = valid;
    const int changes = 1 + static_cast<int>(gen() % 4);
    for (int k = 0; k < changes; ++k) {
      // Most changes land before the factors, where the counts are.
      const std::size_t at = gen() % (trial % 4 == 3 ? f.size() : factors);
      f[at] = static_cast<char>(gen() & 0xFF);
    }
    const DeckRun r = read_back(f);
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.report;
    if (r.status == 1) {
      EXPECT_NE(r.report.find(" ERROR"), std::string::npos) << r.report;
    }
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    discard(r);
  }
}

// A file that cannot be opened (here a folder of the file's name) stops
// the run naming the file and the system's reason, for writing by WG and
// for reading by GF.
TEST(GreenFile, FileThatCannotBeOpenedGivesTheSystemsReason) {
  const std::string folder = std::string("NGF2D.KAV") + "/";
  const DeckRun w = run_deck("CM stored part\nCE\nGW 1 5 0 0 -0.25 0 0 0.25 0.001\nGE 0\n" + FR1 +
                                 "WG\nEN\n",
                             500, {{folder, ""}});
  const DeckRun g = run_deck("CM read back\nCE\nGF\nGE 0\nEX 0 1 1 0 1.0\nXQ\nEN\n", 500,
                             {{folder, ""}});
  const std::string reason = std::strerror(EISDIR);
  const struct {
    const DeckRun& run;
    std::string message;
  } cases[] = {{w, "ERROR WRITING NGF2D.KAV: " + reason + " - THE RUN IS STOPPED"},
               {g, "ERROR - N.G.F. FILE NGF2D.KAV CANNOT BE OPENED: " + reason}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.run.status, 1);
    const auto l = c.run.lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), " " + c.message);
    EXPECT_EQ(c.run.err, failure_line(c.message));
  }
}

// A write of the file that fails (a full device, a file-size limit reached
// inside the factor record) stops the run with status 1 naming the file.
// The new file would take the old one's place only once complete, so the
// old file is left byte for byte, through a symbolic link too, and no
// temporary file stays behind: nothing a later run could take for a whole
// file.
TEST(GreenFile, FailedWriteLeavesTheOldFileAsItWas) {
  const std::string deck = "CM stored part\nCE\nGW 1 100 0 0 -1 0 0 1 0.001\nGE 0\n" + FR1 +
                           "WG\nEX 0 1 50 0 1\nXQ\nEN\n";
  // A whole file of another structure, 2 kB: under the limit below.
  const std::string old = write_file_of("GW 1 8 0 0 -0.25 0 0 0.25 0.001\nGE 0\n" + FR1);
  ASSERT_LT(old.size(), 60000u);
  struct Case {
    const char* name;
    RunOptions opts;
    std::vector<std::pair<std::string, std::string>> files;
    const char* old_at;  // where the old file is, "" for none
  };
  RunOptions full;
  full.symlinks = {{"NGF2D.KAV", "/dev/full"}};
  RunOptions limited;
  limited.file_size_limit = 60000;  // the report fits, the 160,000-byte factors do not
  RunOptions linked = limited;
  linked.symlinks = {{"NGF2D.KAV", "stored/NGF2D.KAV"}};
  const Case cases[] = {
      {"a link to a full device", full, {}, ""},
      {"no old file, size limit", limited, {}, ""},
      {"an old file, size limit", limited, {{"NGF2D.KAV", old}}, "NGF2D.KAV"},
      {"a link to an old file, size limit", linked, {{"stored/", ""}, {"stored/NGF2D.KAV", old}},
       "stored/NGF2D.KAV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = c.files;
    files.emplace_back("input.deck", deck);
    const DeckRun r = run_console_with("input.deck\nreport.out\n", 500, files, c.opts);
    EXPECT_EQ(r.status, 1) << r.report;
    EXPECT_NE(r.err.find("ERROR WRITING NGF2D.KAV"), std::string::npos) << r.err;
    EXPECT_EQ(r.report.find("ANTENNA INPUT PARAMETERS"), std::string::npos);
    struct stat st;
    if (*c.old_at) {
      EXPECT_EQ(read_file(r.dir + "/" + c.old_at), old) << "the old file was changed";
    } else if (!c.opts.symlinks.empty()) {
      EXPECT_TRUE(lstat((r.dir + "/NGF2D.KAV").c_str(), &st) == 0 && S_ISLNK(st.st_mode))
          << "the link to the device was not left as it was";
    } else {
      EXPECT_NE(lstat((r.dir + "/NGF2D.KAV").c_str(), &st), 0) << "a file was left behind";
    }
    for (const std::string& dir : {r.dir, r.dir + "/stored"})
      EXPECT_TRUE(names_beginning(dir, "NGF2D.KAV.").empty()) << "a temporary file was left in " << dir;
  }
}

// A WG run over an older file replaces it whole, through a symbolic link
// too (the link stays a link); a GF run then reads the new structure.
TEST(GreenFile, NewFileReplacesTheOldOne) {
  const std::string old = write_file_of("GW 1 8 0 0 -0.25 0 0 0.25 0.001\nGE 0\n" + FR1);
  const std::string deck = "CM stored part\nCE\nGW 1 6 0 0 -0.2 0 0 0.2 0.001\nGE 0\n" + FR1 + "WG\nEN\n";
  RunOptions linked;
  linked.symlinks = {{"NGF2D.KAV", "stored/NGF2D.KAV"}};
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "in place");
    const std::string at = through_link ? "stored/NGF2D.KAV" : "NGF2D.KAV";
    std::vector<std::pair<std::string, std::string>> files = {{"input.deck", deck}};
    if (through_link) files.emplace_back("stored/", "");
    files.emplace_back(at, old);
    const DeckRun w = run_console_with("input.deck\nreport.out\n", 500, files,
                                       through_link ? linked : RunOptions{});
    ASSERT_EQ(w.status, 0) << w.report << w.err;
    const std::string now = read_file(w.dir + "/" + at);
    EXPECT_NE(now, old);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(get32(now, 4), 6u) << "NSEG of the new file";
    struct stat st;
    if (through_link) {
      EXPECT_TRUE(lstat((w.dir + "/NGF2D.KAV").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
    for (const std::string& dir : {w.dir, w.dir + "/stored"})
      EXPECT_TRUE(names_beginning(dir, "NGF2D.KAV.").empty()) << dir;
    const DeckRun g = read_back(now);
    EXPECT_EQ(g.status, 0) << g.report;
    EXPECT_NE(g.report.find("NO. SEGMENTS =   6"), std::string::npos) << g.report;
    discard(w);
    discard(g);
  }
}

// A stored structure kept read-only (or on a read-only medium) is read by
// a GF run, which solves as the whole structure does; a WG run that may not
// write over such a file stops naming it and leaves it as it was.  Run as
// an unprivileged user: root may write any file.
TEST(GreenFile, ReadOnlyFileIsReadAndNeverOverwrittenOrRemoved) {
  const two_routes::Split s{"new wire joined to a read-only stored wire",
                            "GW 1 6 0 0 -0.25 0 0 0.0 0.001\n",
                            "GW 2 5 0 0 0.0 0 0 0.25 0.001\n", "GE 0\n", "", "",
                            "EX 0 1 3 0 1.0\nEX 0 2 2 0 1.0\n" + two_routes::PATTERN};
  const DeckRun whole = run_deck(two_routes::whole_deck(s));
  ASSERT_EQ(whole.status, 0) << whole.report;
  const DeckRun w = run_deck(two_routes::stored_deck(s));
  ASSERT_EQ(w.status, 0) << w.report;
  const std::string file = read_file(w.dir + "/NGF2D.KAV");
  ASSERT_FALSE(file.empty());
  RunOptions ro;
  ro.read_only = {"NGF2D.KAV"};
  ro.unprivileged = true;
  const DeckRun g = run_console_with(
      "input.deck\nreport.out\n", 500,
      {{"input.deck", two_routes::added_deck(s)}, {"NGF2D.KAV", file}}, ro);
  // 125: the user may not be changed; 127: that user cannot reach the
  // executable (a build under a private home directory).
  if (g.status == 125 || g.status == 127)
    GTEST_SKIP() << "no run as an unprivileged user here (status " << g.status << ")";
  ASSERT_EQ(g.status, 0) << g.report << g.err;
  two_routes::expect_same_results(whole, g);

  const std::string kept = "a stored structure kept read-only";
  const DeckRun again = run_console_with(
      "input.deck\nreport.out\n", 500,
      {{"input.deck", two_routes::stored_deck(s)}, {"NGF2D.KAV", kept}}, ro);
  EXPECT_EQ(again.status, 1) << again.report;
  EXPECT_NE(again.err.find("NGF2D.KAV"), std::string::npos) << again.err;
  EXPECT_EQ(read_file(again.dir + "/NGF2D.KAV"), kept) << "the read-only file was changed or removed";
  for (const DeckRun* r : {&whole, &w, &g, &again}) discard(*r);
}

// A file read back with nothing added and written again is the same file,
// byte for byte.  No run can do this (a run that read a file may not write
// one), so the second writing is done here: the stored segments are put
// back from their ends into centres, lengths and direction cosines in
// wavelengths, as every frequency does.  The geometry and the wavelength
// (1 m, the default frequency) are chosen so that this is exact.
TEST(GreenFile, FileReadBackAndWrittenAgainIsTheSameFile) {
  const std::string decks[] = {
      "GW 1 4 0.125 0 0.25 0.125 0 0.75 0.001\nSM 2 2 -0.25 -0.25 0 0.25 -0.25 0\n"
      "SC 0 0 0.25 0.25 0\nGE 0\nLD 4 1 2 2 50 25\n",
      "GW 1 4 0.125 0 0.25 0.125 0 0.75 0.001\nGX 100 100\nGE 1\nGN 1\n",
  };
  for (const std::string& d : decks) {
    SCOPED_TRACE(d);
    const std::string first = write_file_of(d);
    ASSERT_FALSE(first.empty());
    ScratchDir here;
    std::ofstream(NGF_FILE_NAME, std::ios::binary) << first;
    reset_records(500);
    ASSERT_TRUE(REPORT.open_write("report.out"));
    NGFRD(0);
    SEGGEO_t& G = SEGGEO;
    for (int i = 1; i <= STRCNT.NSEG; ++i) {
      const double x1 = G.SEGX(i), y1 = G.SEGY(i), z1 = G.SEGZ(i);
      const double dx = G.SEGLEN(i) - x1, dy = G.SEGCX(i) - y1, dz = G.SEGCY(i) - z1;
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz), wl = G.WAVLEN;
      G.SEGX(i) = 0.5 * (x1 + G.SEGLEN(i)) / wl;
      G.SEGY(i) = 0.5 * (y1 + G.SEGCX(i)) / wl;
      G.SEGZ(i) = 0.5 * (z1 + G.SEGCY(i)) / wl;
      G.SEGLEN(i) = len / wl;
      G.SEGCX(i) = dx / len;
      G.SEGCY(i) = dy / len;
      SEGSZ.SEGCZ(i) = dz / len;
      G.SEGRAD(i) /= wl;
    }
    for (int i = STRCNT.NDIM - STRCNT.NPAT + 1; i <= STRCNT.NDIM; ++i) {
      G.SEGX(i) /= G.WAVLEN;
      G.SEGY(i) /= G.WAVLEN;
      G.SEGZ(i) /= G.WAVLEN;
      G.SEGRAD(i) /= G.WAVLEN * G.WAVLEN;
    }
    // The loads are the stored ones.
    LOADZ.NLOADC = LOADZ.LDNGF;
    NGFWR();
    REPORT.close();
    const std::string second = read_file(NGF_FILE_NAME);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(second == first) << "the files differ";
  }
}

// A stored matrix on the scratch files: per mode its forward factor
// blocks, then its reversed blocks (case 3, two blocks: four records);
// one factor record per mode when each mode was factored in core (case 4,
// four sections).  The reader puts them on unit 13 in the same order.
TEST(GreenFile, StoredFactorsOnFilesAreCopiedRecordByRecord) {
  struct Case {
    const char* name;
    std::string deck;
    std::size_t records, bytes;  // factor records and the bytes of each
  };
  const Case cases[] = {
      {"case 3, two blocks of 347 columns", "GW 1 360 0 0 -3.6 0 0 3.6 0.0005\nGE 0\n" + FR1, 4,
       16 * 347 * 360},
      {"case 4, four modes of 180 unknowns",
       "SM 9 10 0.05 0 0 0.5 0 0\nSC 0 0 0.5 0 0.5\nGR 0 4\nGE 0\n" + FR1, 4, 16 * 180 * 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = write_file_of(c.deck);
    const auto r = frames(f);
    ASSERT_GT(r.size(), c.records);
    const std::vector<Frame> factors(r.end() - c.records, r.end());
    for (const Frame& fr : factors) EXPECT_EQ(fr.len, c.bytes);
    EXPECT_NE(r[r.size() - c.records - 1].len, c.bytes);  // R16 before them

    // A plane wave: the patch-only structure has no segment to feed.
    const DeckRun g = read_back(f, 500, "GF\n", "EX 1 1 1 0 0 0 0\nXQ\n");
    ASSERT_EQ(g.status, 0) << g.report;
    const std::string u13 = read_file(g.dir + "/fort.13");
    const auto s = frames(u13);
    ASSERT_EQ(s.size(), c.records);
    for (std::size_t k = 0; k < c.records; ++k)
      EXPECT_TRUE(u13.compare(s[k].at, s[k].len, f, factors[k].at, factors[k].len) == 0)
          << "record " << k + 1 << " of unit 13";
    discard(g);
  }
}

// A stored Sommerfeld structure runs on the ground tables of its file: they
// are not computed again (a change made to them in the file changes the
// results), and a file whose grids are not this build's is refused.
TEST(GreenFile, StoredSommerfeldTablesAreUsedAsStored) {
  const std::string f =
      write_file_of("GW 1 9 -0.25 0 0.1 0.25 0 0.1 0.001\nGE 0\nGN 2 0 0 0 10 0.01\n" + FR1);
  const auto r = frames(f);
  ASSERT_EQ(r.size(), 10u);
  const Frame r14 = r[7];
  ASSERT_EQ(r14.len, 17224u);
  // A wire added beside the stored one: its blocks are filled over the
  // ground of the tables.
  const std::string gf = "GF\nGW 2 9 -0.24 0.1 0.1 0.24 0.1 0.1 0.001\n";
  const DeckRun as_stored = read_back(f, 500, gf, "EX 0 1 5 0 1.0\nXQ\n");
  ASSERT_EQ(as_stored.status, 0) << as_stored.report;
  EXPECT_NE(as_stored.report.find("** FINITE GROUND.  SOMMERFELD SOLUTION"), std::string::npos);

  // Every table value doubled: the permittivity still matches the ground.
  std::string doubled = f;
  for (std::size_t at = r14.at; at < r14.at + 16 * 1068; at += 8) {
    double v;
    std::memcpy(&v, doubled.data() + at, 8);
    v *= 2;
    std::memcpy(doubled.data() + at, &v, 8);
  }
  const DeckRun changed = read_back(doubled, 500, gf, "EX 0 1 5 0 1.0\nXQ\n");
  ASSERT_EQ(changed.status, 0) << changed.report;
  const auto z0 = rtab::input_impedances(as_stored), z1 = rtab::input_impedances(changed);
  ASSERT_EQ(z0.size(), 1u);
  ASSERT_EQ(z1.size(), 1u);
  EXPECT_GT(rtab::rel(z1[0], z0[0]), 1e-3) << z0[0] << " " << z1[0];
  discard(as_stored);
  discard(changed);

  // A grid point count of another build.
  std::string other = f;
  other[r14.at + r14.len - 24] = 12;
  expect_refused(read_back(other), "grid of 12 R points");
}

namespace {

// Ground settings of R1 (byte offsets of the record's data).
constexpr std::size_t R1_IGND = 36, R1_IGTYP = 40, R1_NRADW = 44, R1_EPR = 48, R1_SIG = 56;

// A stored monopole over the ground of a GN card.
std::string stored_over(const std::string& gn) {
  return write_file_of("GW 1 8 0 0 0 0 0 0.25 0.001\nGE 1\n" + gn + FR1);
}

}  // namespace

// The reader refuses the ground settings that the GN card or the ground's
// set-up would refuse, and a negative SIG, which the writing run had
// converted before it stored the ground; and it takes every ground a deck
// can give.
TEST(GreenFile, StoredGroundIsRefusedWhereTheCardsRefuseIt) {
  const std::string reflection = stored_over("GN 0 4 0 0 4 0.01 10 0.001\n");
  const std::string sommerfeld = stored_over("GN 2 0 0 0 10 0.01\n");
  const std::string free_space = write_file_of("GW 1 8 0 0 -0.25 0 0 0.25 0.001\nGE 0\n" + FR1);
  struct Edit {
    std::size_t offset;
    bool real;  // an 8-byte real, else a 4-byte integer
    double value;
  };
  struct Patch {
    const char* name;
    const std::string* file;
    std::vector<Edit> edits;
  };
  const Patch patches[] = {
      {"radial wires over a Sommerfeld ground", &sommerfeld, {{R1_NRADW, false, 501}}},
      {"the most radial wires over a Sommerfeld ground", &sommerfeld,
       {{R1_NRADW, false, 2147483647}}},
      {"negative SIG under reflection coefficients", &reflection, {{R1_SIG, true, -0.01}}},
      {"negative SIG under the Sommerfeld method", &sommerfeld, {{R1_SIG, true, -0.01}}},
      {"permittivity 0 under reflection coefficients", &reflection,
       {{R1_EPR, true, 0}, {R1_SIG, true, 0}}},
      {"permittivity -1 under the Sommerfeld method", &sommerfeld,
       {{R1_EPR, true, -1}, {R1_SIG, true, 0}}},
      {"radial wires in free space", &free_space, {{R1_NRADW, false, 4}}},
      {"the Sommerfeld method in free space", &free_space, {{R1_IGTYP, false, 2}}},
      {"a ground code that is neither", &free_space, {{R1_IGND, false, 3}}},
  };
  for (const Patch& p : patches) {
    std::string f = *p.file;
    ASSERT_GT(f.size(), 4 + R1_SIG + 8);
    for (const Edit& e : p.edits) {
      const std::size_t at = 4 + e.offset;  // after the record's leading count
      if (e.real) {
        std::memcpy(&f[at], &e.value, 8);
      } else {
        const auto v = static_cast<std::int32_t>(e.value);
        std::memcpy(&f[at], &v, 4);
      }
    }
    const DeckRun r = read_back(f);
    EXPECT_NE(r.report.find("ERROR - N.G.F. FILE NGF2D.KAV HOLDS A GROUND THAT IS NOT POSSIBLE"),
              std::string::npos)
        << p.name << "\n" << r.report;
    expect_refused(r, p.name);
  }
  // Grounds the cards take are stored and read back: any number of radial
  // wires (the most, fewer than none), a screen of no length or radius,
  // a permittivity of -1 under reflection coefficients.
  for (const char* gn : {"GN 0 2147483647 0 0 4 0.01 10 0.001\n", "GN 0 -4 0 0 4 0.01 10 0.001\n",
                         "GN 0 4 0 0 4 0.01 0 0\n", "GN 0 4 0 0 4 0.01 -10 -1\n",
                         "GN 0 0 0 0 -1 0\n", "GN 1 0 0 0 0 -5\n"}) {
    const DeckRun r = read_back(stored_over(gn));
    EXPECT_EQ(r.status, 0) << gn << r.report;
    EXPECT_NE(r.report.find("ANTENNA INPUT PARAMETERS"), std::string::npos) << gn;
    discard(r);
  }
}
