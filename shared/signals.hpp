// Signals of the run and the files a failed run leaves nothing of.
//
// A file-size limit (SIGXFSZ) is ignored, so that a write beyond it fails
// like a write to a full disk and takes the checked-write stop.  An
// interrupt (SIGINT, Ctrl-C) or a termination request (SIGTERM, as a
// scheduler sends) only raises a flag: the run looks at it at safe points
// (every unit of work handed out by the thread pool, every scratch record,
// every step of the frequency loop, a console read) and then stops in
// order: the report ends with its last whole record and one line saying
// why, the scratch files and a half-written Green's-function file are
// removed, and the status is 128 plus the signal's number.  A second
// signal of the same kind ends the process at once.
#pragma once
#include <string>

// At start-up, before anything is written.  A signal that was ignored when
// the program started (a background job, nohup) stays ignored.
void install_signal_handlers();

// The signal that asked the run to stop, or 0.
int interrupt_signal();

// A safe point: when a signal has asked the run to stop, write the line
// " RUN INTERRUPTED BY SIGNAL <n> (<name>)" and stop with status 128 + n.
// Inside a parallel body the stop takes effect when the loop is over.
void stop_if_interrupted();

// Files that a run which does not end normally removes: scratch files of
// the run, a file being written under a temporary name.  Registering one
// name twice keeps one entry.
void remove_at_failed_stop(const std::string& path);
// The file is no longer to be removed (it was renamed or completed).
void keep_at_failed_stop(const std::string& path);
// Remove the registered files (every stop with a nonzero status calls
// this, once, before the program exits).
void remove_files_of_failed_run();
