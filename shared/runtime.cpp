#include "shared/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "shared/arr1.hpp"

#include "shared/fmt.hpp"
#include "shared/signals.hpp"
#include "shared/thread_pool.hpp"

namespace {
// Set during static initialisation, so time does not count from the first run_clock call.
const auto kStart = std::chrono::steady_clock::now();

// Set once a stop for a failed write has begun: what is still written on
// the way out may fail as well, and must not start the stop again.
bool write_stop_begun = false;

// Set when the failed write was the report's own: the failure line then
// says that the report could not be written, not where it is.
bool report_failed = false;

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

// Blanks at the ends dropped and runs of blanks inside made one: the
// columns of a report record mean nothing on the console.
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The message of the stop: the later of the report's and the console's
// last text records.
std::string_view last_message() {
  return CONSOLE.last_text_order() > REPORT.last_text_order() ? CONSOLE.last_text()
                                                             : REPORT.last_text();
}
}  // namespace

void write_failure_line(std::string_view reason) {
  static bool written = false;
  if (written) return;
  written = true;
  std::string why = squeezed(reason);
  if (why.empty()) why = "see the end of the report";
  const std::string where = report_failed           ? "; the report could not be written"
                            : !REPORT.name().empty() ? "; the report is in " + REPORT.name()
                                                     : "; no report was opened";
  std::fprintf(stderr, "kav2d: run stopped: %s%s\n", why.c_str(), where.c_str());
  std::fflush(stderr);
}

double run_clock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

namespace {
// The end of every stop: what was written reaches its file and the files
// are closed (while a failure can still be reported; the program's exit
// then has nothing left to write), then a failed run's line on standard
// error and the stop text, if any, after it.
[[noreturn]] void end_run(int status, std::string_view reason, std::string_view stop_text = {}) {
  // A failed run's message stays its report's last record; its scratch
  // and half-written files go.
  if (status == 0) write_warning_counts();
  else remove_files_of_failed_run();
  flush_all();
  REPORT.close();
  PLOT.close();
  CONSOLE.flush();
  if (status != 0) write_failure_line(reason);
  if (!stop_text.empty())
    std::fprintf(stderr, "STOP %.*s statement executed\n", static_cast<int>(stop_text.size()),
                 stop_text.data());
  std::fflush(stderr);
  exit_begun = true;
  std::exit(status);
}
}  // namespace

// Inside a parallel loop a stop waits for the loop's end (see
// parallel_for), so that the report holds what the serial loop wrote.
void stop_run(int status) {
  defer_stop(StopKind::run, status, {}, {});
  end_run(status, last_message());
}

void stop_run_because(std::string_view reason) {
  defer_stop(StopKind::because, STATUS_FAILED, {}, reason);
  end_run(STATUS_FAILED, reason);
}

void stop_with_text(std::string_view text, std::string_view reason) {
  defer_stop(StopKind::text, STATUS_FAILED, text, reason);
  end_run(STATUS_FAILED, reason, text);
}

// The message is the reason of the failure line also when the report is
// not open yet (an allocation at start-up).
void stop_with_message(std::string_view message) {
  REPORT.put_record(std::string(" ") + std::string(message));
  stop_run_because(message);
}

bool write_errors_ignored() { return write_stop_begun; }

std::string system_reason(int err) { return err != 0 ? std::strerror(err) : "unknown reason"; }

void stop_on_write_error(std::string_view file, int err) {
  remove_files_of_failed_run();
  if (write_stop_begun) std::_Exit(STATUS_FAILED);
  write_stop_begun = true;
  std::string msg = "ERROR WRITING " + std::string(file);
  if (err != 0) msg += ": " + system_reason(err);
  msg += " - THE RUN IS STOPPED";
  // The message is the reason of the failure line.
  report_failed = !REPORT.name().empty() && REPORT.name() == file;
  write_failure_line(msg);
  if (exit_begun) std::_Exit(STATUS_FAILED);
  // The report, when it is not the file that failed, says it as well.
  if (REPORT.is_open() && REPORT.name() != file) REPORT.put_record(" " + msg);
  REPORT.close();
  PLOT.close();
  CONSOLE.flush();
  std::exit(STATUS_FAILED);
}

void stop_on_exhaustion(std::exception_ptr e) {
  std::string msg;
  try {
    try {
      std::rethrow_exception(e);
    } catch (const TableAllocationFailed& t) {
      msg = "ERROR - OUT OF MEMORY: A TABLE OF " + std::to_string(t.bytes()) +
            " BYTES COULD NOT BE ALLOCATED";
    } catch (const std::bad_alloc&) {
      msg = "ERROR - OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE SYSTEM GIVES IT";
    } catch (const std::length_error&) {
      msg = "ERROR - OUT OF MEMORY: A TABLE LARGER THAN THE ADDRESS SPACE WAS ASKED FOR";
    } catch (const std::system_error& s) {
      msg = "ERROR - A SYSTEM RESOURCE COULD NOT BE HAD: " + std::string(s.what());
    }
    msg += " - THE RUN IS STOPPED";
  } catch (const std::bad_alloc&) {
    // Not even the message could be made: the fixed line alone.
    std::fputs("kav2d: run stopped: ERROR - OUT OF MEMORY - THE RUN IS STOPPED\n", stderr);
    std::fflush(stderr);
    std::_Exit(STATUS_FAILED);
  }
  stop_with_message(msg);
}

namespace {
RepeatedWarning* repeated_warnings = nullptr;
}

RepeatedWarning::RepeatedWarning(const char* what, long limit)
    : what_(what), limit_(limit), next_(repeated_warnings) {
  repeated_warnings = this;
}

// Inside a parallel loop the warning is held and counted when the loop's
// records are written, in the serial order.
bool RepeatedWarning::write_this_one() {
  if (count_when_written(this)) return true;
  return seen_.fetch_add(1) < limit_;
}

void write_warning_counts() {
  for (RepeatedWarning* w = repeated_warnings; w; w = w->next_) {
    const long seen = w->seen_.exchange(0);
    if (seen > w->limit_)
      REPORT.put_record(" ***** " + std::to_string(seen - w->limit_) + " MORE " + w->what_ +
                        " WARNINGS WERE NOT WRITTEN");
  }
}
