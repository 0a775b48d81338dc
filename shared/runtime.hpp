// Run clock and the stop paths.
#pragma once
#include <string_view>

// Seconds of elapsed time since the program started.
double run_clock();

// Exit status of every stop that is not the normal end of a run.
constexpr int STATUS_FAILED = 1;

// End the run: flush the report, the plot file and the console, then exit.
// status 0 only for the normal end (EN or the end of the deck).
[[noreturn]] void stop_run(int status);

// End the run with a stop text: the line "STOP <text> statement executed"
// on standard error, then a nonzero status.
[[noreturn]] void stop_with_text(std::string_view text);

// Write one record of the report (a message of ours for a stop that has no
// message of its own) and stop with a nonzero status.
[[noreturn]] void stop_with_message(std::string_view message);

// A write to a file of the run failed (a full disk, a file-size limit, an
// I/O error): the line "ERROR WRITING <file>: <reason> - THE RUN IS
// STOPPED" on standard error (and in the report when the report is not
// the file that failed), then status 1.  Shared by the text units and the
// binary record files.  `err` is the errno of the failure (0 if unknown).
[[noreturn]] void stop_on_write_error(std::string_view file, int err);

// True once such a stop has begun: later failures on the way out are not
// reported again.
bool write_errors_ignored();
