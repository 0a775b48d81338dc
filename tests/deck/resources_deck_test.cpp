// The resources a run is given: the CPUs of its affinity mask set the
// number of threads, and memory or threads that cannot be had end the run
// with a message of ours and status 1 (or, for threads, fewer of them),
// never with terminate or a signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// The "Threads:" count of /proc/<pid>/status, or -1.
int threads_of(int pid) {
  const std::string s = read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = s.find("\nThreads:");
  return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + 9);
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
    seen = threads_of(pid);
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
  RunOptions one;
  one.omp_num_threads = "1";
  const DeckRun ref = run_console_with("input.deck\nreport.out\n", 500, {{"input.deck", deck}}, one);
  ASSERT_EQ(ref.status, 0) << ref.err;
  RunOptions many;
  many.omp_num_threads = "300";
  many.address_space_limit = 2000000LL * 1024;
  const DeckRun r = run_console_with("input.deck\nreport.out\n", 500, {{"input.deck", deck}}, many);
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

}  // namespace
