#include "shared/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/fmt.hpp"

namespace {
const auto kStart = std::chrono::steady_clock::now();

// Set once a stop for a failed write has begun: what is still written on
// the way out may fail as well, and must not start the stop again.
bool write_stop_begun = false;

// Set once the program's exit has begun: a failure found while the exit
// closes the remaining files is reported, but must not exit again.
bool exit_begun = false;

// Everything written so far reaches its file; a unit whose last buffer
// cannot be written stops the run through stop_on_write_error.
void flush_all() {
  REPORT.flush();
  PLOT.flush();
  CONSOLE.flush();
  std::fflush(stderr);
}
}  // namespace

double run_clock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

void stop_run(int status) {
  flush_all();
  // The units are closed here, while a failure can still be reported; the
  // program's exit then has nothing left to write.
  REPORT.close();
  PLOT.close();
  CONSOLE.flush();
  exit_begun = true;
  std::exit(status);
}

void stop_with_text(std::string_view text) {
  flush_all();
  std::fprintf(stderr, "STOP %.*s statement executed\n", static_cast<int>(text.size()),
               text.data());
  stop_run(STATUS_FAILED);
}

void stop_with_message(std::string_view message) {
  REPORT.put_record(std::string(" ") + std::string(message));
  stop_run(STATUS_FAILED);
}

bool write_errors_ignored() { return write_stop_begun; }

void stop_on_write_error(std::string_view file, int err) {
  if (write_stop_begun) std::_Exit(STATUS_FAILED);
  write_stop_begun = true;
  std::string msg = "ERROR WRITING " + std::string(file);
  if (err != 0) msg += ": " + std::string(std::strerror(err));
  msg += " - THE RUN IS STOPPED";
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::fflush(stderr);
  if (exit_begun) std::_Exit(STATUS_FAILED);
  // The report, when it is not the file that failed, says it as well.
  if (REPORT.is_open() && REPORT.name() != file) REPORT.put_record(" " + msg);
  REPORT.close();
  PLOT.close();
  CONSOLE.flush();
  std::exit(STATUS_FAILED);
}
