// The resources a run is given: the CPUs of its affinity mask set the
// number of threads, and memory or threads that cannot be had end the run
// with a message of ours and status 1 (or, for threads, fewer of them),
// never with terminate or a signal; requests of many points run in memory
// that does not grow with their number.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/report_compare.hpp"
#include "tests/test_support.hpp"

namespace {

std::string example(const std::string& name) {
  return read_file(std::string(KAV2D_SOURCE_DIR) + "/examples/" + name + ".deck");
}

// The number of a field of /proc/<pid>/status ("Threads", "VmHWM" in
// KiB), or -1.
long status_number(int pid, const std::string& field) {
  const std::string s = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = s.find("\n" + field + ":");
  return at == std::string::npos ? -1 : std::atol(s.c_str() + at + field.size() + 2);
}

// The small build on a deck with OMP_NUM_THREADS set, under an address-space
// limit in bytes (-1: none).
DeckRun run_on_threads(const std::string& deck, const char* threads, long long limit = -1) {
  RunOptions o;
  o.omp_num_threads = threads;
  o.address_space_limit = limit;
  return run_console_with("input.deck\nreport.out\n", 500, {{"input.deck", deck}}, o);
}

// The CPUs this test process may use, in order.
std::vector<int> own_cpus() {
  cpu_set_t set;
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) out.push_back(c);
  return out;
}

struct CpuCase {
  const char* name;
  int cpus;             // CPUs in the run's affinity mask
  const char* omp;      // OMP_NUM_THREADS of the run ("" : not set)
  int threads;          // threads the run must use
};

// The pool's workers are made by the first parallel loops and live to the
// end of the program, so the process's thread count, read while the run is
// held up, is the count it chose.  The run is held by its report: a FIFO of
// 64 KiB that the test reads only once it holds 40 KB, which the run can
// write only after its pattern loop (the report up to the patterns is
// under 9 KB); the run then waits on the full FIFO, its threads parked.
const CpuCase kCpuCases[] = {
    {"OneCpu", 1, "", 1},
    {"TwoCpus", 2, "", 2},
    {"ThreeCpusLimitedToTwo", 3, "2", 2},
    {"OneCpuAskedForThree", 1, "3", 3},  // the variable sets the count
};

class CpuMask : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuMask, ThreadsFollowTheAffinityMask) {
  const CpuCase& c = GetParam();
  const std::vector<int> mine = own_cpus();
  if (static_cast<int>(mine.size()) < c.cpus) GTEST_SKIP() << "fewer CPUs than the case needs";
  RunOptions o;
  o.fifos = {"report.out"};
  o.cpus.assign(mine.begin(), mine.begin() + c.cpus);
  o.omp_num_threads = c.omp;
  o.timeout_seconds = 120;
  int seen = -1;
  std::string report;
  o.while_running = [&](int pid, const std::string& dir) {
    // Opened before the run opens its end, without blocking; then blocking.
    const int fd = open((dir + "/report.out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    if (fcntl(fd, F_GETPIPE_SZ) < 65536) fcntl(fd, F_SETPIPE_SZ, 65536);
    ASSERT_GE(fcntl(fd, F_GETPIPE_SZ), 65536);
    const auto start = std::chrono::steady_clock::now();
    for (int held = 0; held < 40000;) {
      ASSERT_EQ(ioctl(fd, FIONREAD, &held), 0);
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(100))
          << "the report never filled the FIFO";
      if (held < 40000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    seen = static_cast<int>(status_number(pid, "Threads"));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buf[65536];
    for (ssize_t k; (k = read(fd, buf, sizeof buf)) != 0;)
      if (k > 0) report.append(buf, static_cast<std::size_t>(k));
    close(fd);
  };
  const DeckRun r = run_console_with("input.deck\nreport.out\n", 500,
                                     {{"input.deck", example("pattern_dipole_sphere")}}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(seen, c.threads);
  EXPECT_NE(report.find(" RUN TIME ="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Threads, CpuMask, ::testing::ValuesIn(kCpuCases),
                         [](const ::testing::TestParamInfo<CpuCase>& i) {
                           return std::string(i.param.name);
                         });

// A sanitizer reserves terabytes of address space for its shadow memory:
// its builds cannot run under a limit on the address space.
bool address_space_limits_work() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}

// The 5000 build's matrix array is 25 million complex numbers, 400 MB:
// under a limit of 256 MB it cannot be had.  The run stops before any
// report, with the one line that says what could not be had.
TEST(ResourceLimits, MemoryThatCannotBeHadStopsWithAMessage) {
  if (!address_space_limits_work()) GTEST_SKIP() << "sanitizer build";
  RunOptions o;
  o.address_space_limit = 256LL << 20;
  const DeckRun r =
      run_console_with("input.deck\nreport.out\n", 5000, {{"input.deck", example("dipole")}}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kav2d: run stopped: ERROR - OUT OF MEMORY: A TABLE OF 400000000 BYTES COULD NOT BE "
            "ALLOCATED - THE RUN IS STOPPED; no report was opened\n");
}

// 300 threads of 8 MB stacks do not fit in 2 GB of address space: the
// threads that can be made do the work, and the report is the one-thread
// report; or, when what the threads took leaves too little for the run, it
// stops with the out-of-memory message.  Never an abort or terminate.
TEST(ResourceLimits, ThreadsThatCannotAllBeMadeLeaveFewerThreads) {
  if (!address_space_limits_work()) GTEST_SKIP() << "sanitizer build";
  const std::string deck = example("pattern_dipole_sphere");
  const DeckRun ref = run_on_threads(deck, "1");
  ASSERT_EQ(ref.status, 0) << ref.err;
  const DeckRun r = run_on_threads(deck, "300", 2000000LL * 1024);
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
  if (r.status == 0) {
    EXPECT_EQ(r.err, "");
    const auto d = compare_reports(ref.report, r.report, ReportTolerance::exact());
    EXPECT_TRUE(d.same) << d.message();
  } else {
    EXPECT_EQ(r.err.rfind("kav2d: run stopped: ERROR - OUT OF MEMORY", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    const auto l = r.lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().rfind(" ERROR - OUT OF MEMORY", 0), 0u) << l.back();
  }
}

long long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A half-wave dipole and its solution, for requests of many points.
const char* const kDipole =
    "CE\nGW 1 21 0 0 -0.25 0 0 0.25 0.0001\nGE 0\nFR 0 1 0 0 299.8\nEX 0 1 11 0 1.0\n";

// Each request would take minutes to hours to finish; the run is watched
// while its report grows and killed once the report holds 33 MiB.  Its
// peak resident size is read when the report first holds 1 MiB (some ten
// thousand points, a few batches: the size of a small request's run) and
// again at 33 MiB.  In between the run writes 32 MiB of report, some
// 300,000 points: storage kept per point, from about 56 bytes a point up,
// would add more than the 16 MiB allowed (the held report lines of the
// near-ground points were 392 bytes a point).  What legitimately varies
// (the allocator's per-thread arenas, the one batch in flight, the stdio
// buffers) is bounded by a batch of 4096 points, well under 16 MiB on any
// thread count.  A list of all the points made before the first line (24
// bytes a point: 24 GB for the grid) is stopped by the address-space limit
// of 1.5 GB, as a user's `ulimit -v` would, and fails the test as an early
// end; the bound of 256 MiB on the late peak says the same of resident
// memory.
TEST(ResourceLimits, HugeRequestsRunInMemoryThatDoesNotGrowWithTheirPoints) {
  if (!address_space_limits_work()) GTEST_SKIP() << "sanitizer build";
  const struct {
    const char* name;
    const char* card;
  } cases[] = {
      {"near electric field on 1e9 points", "NE 0 1000 1000 1000 0.05 0 0.1 0.001 0.001 0.001"},
      {"pattern of 1e8 directions with a normalised table",
       "RP 0 10000 10000 1500 0 0 0.01 0.01"},
      {"fields near the ground at 1e8 points", "RP 1 10000 10000 0 0 0 0.01 0.01 100"},
  };
  constexpr long long MiB = 1 << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    long early = -1, late = -1;
    bool ended = false;
    RunOptions o;
    o.address_space_limit = 1500000LL * 1024;
    o.timeout_seconds = 300;  // a run that stops writing is killed
    o.while_running = [&](int pid, const std::string& dir) {
      const std::string report = dir + "/report.out";
      for (;;) {
        // Ended by itself (left for the runner to collect).
        siginfo_t info{};
        if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
          ended = true;
          return;
        }
        const long long size = file_size(report);
        if (early < 0 && size >= 1 * MiB) early = status_number(pid, "VmHWM");
        if (size >= 33 * MiB) {
          late = status_number(pid, "VmHWM");
          kill(pid, SIGKILL);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    const DeckRun run = run_console_with("input.deck\nreport.out\n", 500,
                                         {{"input.deck", std::string(kDipole) + c.card + "\nEN\n"}},
                                         o);
    ASSERT_FALSE(ended) << "the run ended, status " << run.status << ", report of "
                        << run.report.size() << " bytes: " << run.err;
    ASSERT_GT(early, 0);
    ASSERT_GT(late, 0);
    EXPECT_LT(late - early, 16 * 1024) << "KiB at 1 MiB of report: " << early
                                        << ", at 33 MiB: " << late;
    EXPECT_LT(late, 256 * 1024);
  }
}

}  // namespace

// Segments of a hundred-thousandth of their length in radius at a very
// high frequency: every integral of the near fields warns that its step
// size was limited, about 11.7 million warnings for 25 field points.  The
// first 100 are written and the rest counted.  Held whole until the loop
// ends they took 1.5 GB; a unit holds at most the limit of each kind, so
// the run fits in 768 MB of address space on four threads (their stacks
// and malloc arenas take about 300 MB of it) and prints what it prints on
// one thread.
TEST(ResourceLimits, RepeatedWarningsOfAParallelLoopAreCountedNotHeld) {
  if (!address_space_limits_work()) GTEST_SKIP() << "sanitizer build";
  const std::string deck =
      "CM warnings by the million\nCE\n"
      "GW 1 21 0 0 -0.25 0 0 0.25 0.0001\nGE 0\nFR 0 1 0 0 299.8e10\nEX 0 1 11 0 1.0\n"
      "PL 2 2 4 1\nNE 0 10 1 1 0.05 0 0.1 0.1 0 0\nNH 1 1 5 3 2 0 0 0 45 45\nEN\n";
  const DeckRun ref = run_on_threads(deck, "1");
  ASSERT_EQ(ref.status, 0) << ref.err;
  const DeckRun r = run_on_threads(deck, "4", 768LL << 20);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(find_lines(r.lines(), "STEP SIZE LIMITED AT Z=").size(), 100u);
  EXPECT_NE(r.report.find(" MORE STEP SIZE LIMITED WARNINGS WERE NOT WRITTEN"), std::string::npos);
  const auto d = compare_reports(ref.report, r.report, ReportTolerance::exact());
  EXPECT_TRUE(d.same) << d.message();
}
