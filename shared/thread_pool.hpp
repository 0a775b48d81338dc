// The worker threads shared by the fill, the factorisation and the point
// loops of the results.  Work is handed out as whole independent units
// (an observation row, a block of matrix columns, a pattern direction),
// each computed by exactly the operations of the serial loop, so the
// results do not depend on the number of threads.  Waiting threads sleep
// on a condition variable: the machines are shared, and spinning threads
// collapse under load.
#pragma once
#include <functional>

// Threads used by parallel_for: all cores, or fewer when the environment
// variable OMP_NUM_THREADS holds a positive count (the one place the
// program reads its environment).  At least 1.
int thread_count();

// Change the thread count for the rest of the run (tests compare thread
// counts within one process); n < 1 restores the default above.
void set_thread_count(int n);

// Run body(i) for i = 0 .. n-1, every index exactly once, on up to
// thread_count() threads, and return when all are done.  The calling
// thread always runs index 0 itself (so a unit that writes to the report
// or may stop the run can be placed there) and then takes further indices
// in turn with the workers.  A call from inside a body runs serially.
void parallel_for(int n, const std::function<void(int)>& body);

// True on a thread while it runs a body of parallel_for for another
// thread (a worker, or the caller while workers share its loop).
bool in_parallel_region();
