#include "shared/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/fmt.hpp"
#include "shared/thread_pool.hpp"

namespace {
const auto kStart = std::chrono::steady_clock::now();

void flush_all() {
  REPORT.flush();
  PLOT.flush();
  CONSOLE.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}
}  // namespace

double run_clock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

// Inside a parallel loop a stop waits for the loop's end (see
// parallel_for), so that the report holds what the serial loop wrote.
void stop_run(int status) {
  defer_stop(status, false, {});
  flush_all();
  std::exit(status);
}

void stop_with_text(std::string_view text) {
  defer_stop(STATUS_FAILED, true, text);
  flush_all();
  std::fprintf(stderr, "STOP %.*s statement executed\n", static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
  std::exit(STATUS_FAILED);
}

void stop_with_message(std::string_view message) {
  REPORT.put_record(std::string(" ") + std::string(message));
  stop_run(STATUS_FAILED);
}
