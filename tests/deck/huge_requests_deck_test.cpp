// Requests of hundreds of millions of points: the run works them in
// batches and writes as it goes, in memory that does not grow with the
// number of points; and the distances of a request are held to the range
// that the phase of a field resolves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/test_support.hpp"

namespace {

// Peak resident size of a running process (VmHWM), KiB; -1 when unknown.
long peak_resident_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

long long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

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
TEST(HugeRequests, RunInMemoryThatDoesNotGrowWithTheirPoints) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep freed memory and limit no address space";
#endif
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
        if (early < 0 && size >= 1 * MiB) early = peak_resident_kib(pid);
        if (size >= 33 * MiB) {
          late = peak_resident_kib(pid);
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

// Distances just inside the phase range (1e12 wavelengths; the wavelength
// is 1 m) are worked as usual: the range of a pattern, and the distance and
// height of a point near the ground and of a near-field point.  Beyond the
// range each stops the run with its message (the bad-input decks).
TEST(HugeRequests, DistancesInsideThePhaseRangeAreWorked) {
  const DeckRun run = run_deck(std::string(kDipole) +
                                   "RP 0 2 1 1000 0 0 90 0 9e11\nRP 1 1 1 0 9e11 0 0 0 9e11\n"
                                   "NE 0 1 1 1 9e11 0 9e11 0 0 0\nEN\n",
                               500);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto l = run.lines();
  EXPECT_EQ(find_lines(l, "RANGE= 9.000000E+11 METERS").size(), 1u);
  EXPECT_NE(find_from(l, "RADIATED FIELDS NEAR GROUND"), -1);
  EXPECT_NE(find_from(l, "NEAR ELECTRIC FIELDS"), -1);
  EXPECT_EQ(run.report.find("TOO FAR"), std::string::npos);
}

}  // namespace
