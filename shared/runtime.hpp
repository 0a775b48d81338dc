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
