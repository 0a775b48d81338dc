// The worker threads shared by the fill, the factorisation and the point
// loops of the results.  Work is handed out as whole independent units
// (an observation row, a block of matrix columns, a pattern direction),
// each computed by exactly the operations of the serial loop, so the
// results do not depend on the number of threads.  Waiting threads sleep
// on a condition variable: the machines are shared, and spinning threads
// collapse under load.
//
// What a unit writes to a text unit (the report, the plot file, the
// console) is held back and written when the loop ends, in the order of
// the serial loop; a stop of the run inside a unit takes effect then too,
// after the records the serial loop would have written before it.
#pragma once
#include <functional>
#include <string_view>

class TextUnit;
class RepeatedWarning;

// Threads used by parallel_for: default_thread_count() unless changed by
// set_thread_count, or fewer when the threads cannot all be created.
int thread_count();

// One thread per CPU in the process's affinity mask (taskset, a cpuset), or
// the count in the environment variable OMP_NUM_THREADS when that holds a
// positive number.  At least 1, at most 1024.
int default_thread_count();

// Change the thread count for the rest of the run (tests compare thread
// counts within one process); n < 1 restores the default above.
void set_thread_count(int n);

// Run body(i) for i = 0 .. n-1, every index exactly once, on up to
// thread_count() threads, and return when all are done.  The calling
// thread runs index 0 itself and then takes further indices in turn with
// the workers.  A call from inside a body runs serially.  Records written
// by the bodies come out in index order, or in the order of the keys set
// by set_output_key; a stop inside body(i) ends the run when the loop is
// over, after every record that comes before the stop in that order.
void parallel_for(int n, const std::function<void(int)>& body);

// True on a thread while it runs a body of parallel_for.
bool in_parallel_region();

// Place of the records that the current body writes from now on, for a
// loop whose serial order interleaves its units (the default key of
// body(i) is i).  Records of equal key keep the order of their units and
// then of their writing.
void set_output_key(long long key);

// Inside a parallel body: hold back one record of text unit u (open: the
// record stays open) and return true; outside one, return false.
bool hold_record(TextUnit* u, std::string_view text, bool open);

// Inside a parallel body: leave the body, to stop the run once the loop
// is over by stop_run(status), stop_run_because(reason) or
// stop_with_text(text, reason).  Outside one, return.
enum class StopKind { run, because, text };
void defer_stop(StopKind kind, int status, std::string_view text, std::string_view reason);

// Inside a parallel body: the next record held is a repeated warning of w,
// to be written or only counted (w.write_this_one()) when the records are
// written; return true.  Outside one, return false.
bool count_when_written(RepeatedWarning* w);
