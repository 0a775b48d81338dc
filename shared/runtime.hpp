// Run clock and the stop paths.
#pragma once
#include <string_view>

// Seconds of elapsed time since the program started.
double run_clock();

// Exit status of every stop that is not the normal end of a run.
constexpr int STATUS_FAILED = 1;

// End the run: flush the report, the plot file and the console, then exit.
// status 0 only for the normal end (EN or the end of the deck).  A failed
// run also writes one line to standard error: why it stopped (the last
// message written to the report or the console) and where the report is.
[[noreturn]] void stop_run(int status);

// The same failed end with the reason given: the one line on standard
// error names `reason` instead of the last message.
[[noreturn]] void stop_run_because(std::string_view reason);

// End the run with a stop text: the line of `stop_run_because` with
// `reason`, then the line "STOP <text> statement executed" on standard
// error, then a nonzero status.
[[noreturn]] void stop_with_text(std::string_view text, std::string_view reason);

// Write one record of the report (a message of ours for a stop that has no
// message of its own) and stop with a nonzero status.
[[noreturn]] void stop_with_message(std::string_view message);
