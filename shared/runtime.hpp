// Run clock and the stop paths.
#pragma once
#include <atomic>
#include <exception>
#include <string>
#include <string_view>

// Seconds of elapsed time since the program started.
double run_clock();

// Exit status of every stop that is not the normal end of a run.
constexpr int STATUS_FAILED = 1;

// End the run: flush and close the report and the plot file, flush the
// console, then exit.
// status 0 only for the normal end (EN or the end of the deck).  A failed
// run also writes its failure line (below), naming as the reason the last
// message written to the report or the console: every stop writes its
// message just before it stops.
[[noreturn]] void stop_run(int status);

// The same failed end with the reason given, for a stop whose last record
// is not its message (or that has none).
[[noreturn]] void stop_run_because(std::string_view reason);

// End the run with a stop text: the failure line with `reason`, then the
// line "STOP <text> statement executed" on standard error, then a nonzero
// status.
[[noreturn]] void stop_with_text(std::string_view text, std::string_view reason);

// The one line a failed run writes to standard error, whatever stopped it:
// "kav2d: run stopped: <reason>; the report is in <file>" (blanks of the
// reason squeezed; "no report was opened" before the report exists).
// Every stop path writes it through here, once.
void write_failure_line(std::string_view reason);

// Write one record of the report (a message of ours for a stop that has no
// message of its own) and stop with a nonzero status.
[[noreturn]] void stop_with_message(std::string_view message);

// A write to a file of the run failed (a full disk, a file-size limit, an
// I/O error): "ERROR WRITING <file>: <reason> - THE RUN IS STOPPED" as the
// reason of the failure line on standard error (and as a record of the
// report when the report is not the file that failed), then status 1.  Shared by the text units and the
// binary record files.  `err` is the errno of the failure (0 if unknown).
[[noreturn]] void stop_on_write_error(std::string_view file, int err);

// The system's text for the failure errno `err` ("unknown reason" for 0),
// for the messages that name why a file could not be had.
std::string system_reason(int err);

// The run cannot have what it needs: an allocation failed (std::bad_alloc),
// a table was asked for beyond what the library can size
// (std::length_error), or the system refused another resource
// (std::system_error).  Like bad input, this ends the run with a message of
// ours saying what could not be had, in the report and as the failure
// line, and status 1.  Called by the program's entry with the exception
// that reached it; any other exception is rethrown.
[[noreturn]] void stop_on_exhaustion(std::exception_ptr e);

// True once such a stop has begun: later failures on the way out are not
// reported again.
bool write_errors_ignored();

// A warning that can repeat without bound (the integration's step-size
// warning comes once per integral, many times per field point): the first
// `limit` of a kind in a run are written, later ones only counted.  At the
// normal end of the run, before the run time, one report line gives the
// count of those not written: " ***** <n> MORE <what> WARNINGS WERE NOT
// WRITTEN" (a failed run ends with its message instead).
class RepeatedWarning {
 public:
  RepeatedWarning(const char* what, long limit);
  // True while the warning is still to be written.
  bool write_this_one();
  // True once the first `limit` have been written (or counted): no later
  // one of this kind will be.
  bool past_limit() const { return seen_.load() >= limit_; }
  long limit() const { return limit_; }
  // Count n more that are known never to be written.
  void count_unwritten(long n) { seen_.fetch_add(n); }

 private:
  friend void write_warning_counts();
  const char* what_;
  long limit_;
  std::atomic<long> seen_{0};  // the integrals may run on several threads
  RepeatedWarning* next_;
};

// The count lines of the repeated warnings (called by the normal end of the
// run).
void write_warning_counts();
