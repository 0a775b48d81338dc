#include "shared/thread_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"
#include "shared/signals.hpp"

namespace {

// What one unit of a loop wrote and how it ended.
struct UnitLog {
  struct Record {
    TextUnit* unit;
    std::string text;
    bool open;
    long long key;
    RepeatedWarning* counted;  // a repeated warning, written only while under its limit
  };
  std::vector<Record> records;
  // Per kind of repeated warning: how many this unit holds, the largest key
  // among them, and how many more it only counted.  Once a unit holds the
  // kind's limit, a later one with no smaller key comes after all of them
  // in the serial order and can never be written, so it is counted instead
  // of held: a loop whose integrals warn millions of times holds at most
  // the limit of each kind per unit.
  struct Tally {
    RepeatedWarning* warning;
    long held;
    long long max_key;
    long unwritten;
  };
  std::vector<Tally> tallies;
  bool stopped = false;  // by a stop of the run or an exception
  long long stop_key = 0;
  StopKind kind = StopKind::run;
  int status = 0;
  std::string text, reason;
  std::exception_ptr error;  // an exception other than a stop
};

// Thrown by defer_stop to leave the body; caught by the loop.
struct DeferredStop {};

thread_local bool tl_in_region = false;
thread_local UnitLog* tl_log = nullptr;
thread_local long long tl_key = 0;
thread_local RepeatedWarning* tl_counted = nullptr;

// CPUs the calling thread may run on (at the first parallel loop, the main
// thread: the CPUs a task set, a cgroup cpuset or a batch scheduler gives
// the process).  The machine's core count is used only when the mask
// cannot be read.  The set is sized at run time and doubled until it
// holds the kernel's mask, for machines of more than CPU_SETSIZE CPUs.
int affinity_cpus() {
  for (int ncpu = CPU_SETSIZE; ncpu <= (1 << 20); ncpu *= 2) {
    cpu_set_t* set = CPU_ALLOC(ncpu);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(ncpu);
    const int rc = sched_getaffinity(0, size, set);
    const int err = errno;
    const int n = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0 && n > 0) return n;
    if (rc == 0 || err != EINVAL) break;
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

int default_thread_count() {
  int n = affinity_cpus();
  if (n < 1) n = 1;
  if (n > 1024) n = 1024;
  if (const char* s = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end != s && v >= 1) n = v > 1024 ? 1024 : static_cast<int>(v);
  }
  return n;
}

namespace {

// Run one unit with its records held in log.
void run_unit(const std::function<void(int)>& body, int i, UnitLog& log) {
  tl_log = &log;
  tl_key = i;
  try {
    body(i);
  } catch (const DeferredStop&) {
    log.stopped = true;
    log.stop_key = tl_key;
  } catch (...) {
    log.stopped = true;
    log.stop_key = tl_key;
    log.error = std::current_exception();
  }
  tl_log = nullptr;
  tl_counted = nullptr;
}

// The thread count in force (0: not yet set).
std::atomic<int> g_threads{0};

// One loop: the body, the count and the logs of its units.
struct Job {
  const std::function<void(int)>* body = nullptr;
  int n = 0;
  std::vector<UnitLog>* logs = nullptr;
  std::atomic<int> next{0};
  // No unit is started once a signal has asked the run to stop: the loop
  // ends with the units under way, and the caller stops.
  void work() {
    for (int i; !interrupt_signal() && (i = next.fetch_add(1)) < n;) run_unit(*body, i, (*logs)[i]);
  }
};

// The pool: workers sleep until a job is posted, claim indices from the
// job's counter, and the last one to finish wakes the caller.  Built on
// first use and never destroyed (a stop of the run exits while workers are
// parked; they end with the process).
class Pool {
 public:
  void run(int threads, Job& job) {
    std::unique_lock<std::mutex> one_job(job_mutex_);
    job.next.store(1);  // index 0 is the caller's
    threads = grow(threads);
    {
      std::lock_guard<std::mutex> lk(m_);
      job_ = &job;
      active_ = threads - 1;
      wanted_ = threads - 1;
      ++generation_;
    }
    cv_work_.notify_all();
    run_unit(*job.body, 0, (*job.logs)[0]);
    job.work();
    std::unique_lock<std::mutex> lk(m_);
    cv_done_.wait(lk, [this] { return active_ == 0; });
    job_ = nullptr;
  }

 private:
  // Make workers up to threads - 1 and return the threads the job gets.  A
  // worker that cannot be created (the system's limit on threads, no
  // address space left for its stack) leaves the pool at the workers made
  // so far for the rest of the run: fewer threads do the same work, to the
  // same bits, and every later loop is planned for them.
  int grow(int threads) {
    while (!full_ && static_cast<int>(workers_.size()) < threads - 1) {
      try {
        workers_.emplace_back([this, id = static_cast<int>(workers_.size())] { work(id); });
      } catch (const std::system_error&) {
        full_ = true;
      } catch (const std::bad_alloc&) {
        full_ = true;
      }
      if (full_) g_threads.store(static_cast<int>(workers_.size()) + 1);
    }
    return std::min(threads, static_cast<int>(workers_.size()) + 1);
  }

  void work(int id) {
    tl_in_region = true;
    unsigned long seen = 0;
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> lk(m_);
        cv_work_.wait(lk, [&] { return generation_ != seen && id < wanted_; });
        seen = generation_;
        job = job_;
      }
      job->work();
      std::lock_guard<std::mutex> lk(m_);
      if (--active_ == 0) cv_done_.notify_one();
    }
  }

  std::mutex job_mutex_;
  std::mutex m_;
  std::condition_variable cv_work_, cv_done_;
  std::vector<std::thread> workers_;
  Job* job_ = nullptr;
  int active_ = 0;  // workers of the current job not yet finished
  int wanted_ = 0;  // workers taking part in the current job
  bool full_ = false;  // a worker could not be created: the pool grows no more
  unsigned long generation_ = 0;
};

Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

// Write the held records in order up to the first stop, then stop.
void finish(std::vector<UnitLog>& logs) {
  const int n = static_cast<int>(logs.size());
  bool stopping = false;
  std::pair<long long, int> stop{0, 0};
  for (int i = 0; i < n; ++i)
    if (logs[i].stopped && (!stopping || std::make_pair(logs[i].stop_key, i) < stop)) {
      stopping = true;
      stop = {logs[i].stop_key, i};
    }
  std::vector<std::tuple<long long, int, int>> order;
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < static_cast<int>(logs[i].records.size()); ++r)
      order.emplace_back(logs[i].records[r].key, i, r);
  std::sort(order.begin(), order.end());
  for (const auto& [key, i, r] : order) {
    if (stopping && std::make_pair(key, i) > stop) break;
    const UnitLog::Record& rec = logs[i].records[r];
    if (rec.counted && !rec.counted->write_this_one()) continue;
    if (rec.open)
      rec.unit->put_open(rec.text);
    else
      rec.unit->put_record(rec.text);
  }
  if (!stopping) {
    for (const UnitLog& log : logs)
      for (const UnitLog::Tally& t : log.tallies) t.warning->count_unwritten(t.unwritten);
    return;
  }
  UnitLog& s = logs[stop.second];
  if (s.error) std::rethrow_exception(s.error);
  switch (s.kind) {
    case StopKind::run: stop_run(s.status);
    case StopKind::because: stop_run_because(s.reason);
    case StopKind::text: stop_with_text(s.text, s.reason);
  }
}

}  // namespace

int thread_count() {
  int n = g_threads.load();
  if (n == 0) {
    n = default_thread_count();
    g_threads.store(n);
  }
  return n;
}

void set_thread_count(int n) { g_threads.store(n < 1 ? default_thread_count() : n); }

bool in_parallel_region() { return tl_in_region; }

void set_output_key(long long key) {
  if (tl_log) tl_key = key;
}

bool hold_record(TextUnit* u, std::string_view text, bool open) {
  if (!tl_log) return false;
  if (RepeatedWarning* w = tl_counted) {
    tl_counted = nullptr;
    auto& tallies = tl_log->tallies;
    auto t = std::find_if(tallies.begin(), tallies.end(),
                          [w](const UnitLog::Tally& x) { return x.warning == w; });
    if (t == tallies.end()) t = tallies.insert(tallies.end(), {w, 0, tl_key, 0});
    // Earlier loops (written serially before this one) may have reached the
    // limit already; the counter does not change while the loop runs.
    if (w->past_limit() || (t->held >= w->limit() && tl_key >= t->max_key)) {
      ++t->unwritten;
      return true;
    }
    ++t->held;
    t->max_key = std::max(t->max_key, tl_key);
    tl_log->records.push_back({u, std::string(text), open, tl_key, w});
    return true;
  }
  tl_log->records.push_back({u, std::string(text), open, tl_key, nullptr});
  return true;
}

bool count_when_written(RepeatedWarning* w) {
  if (!tl_log) return false;
  tl_counted = w;
  return true;
}

void defer_stop(StopKind kind, int status, std::string_view text, std::string_view reason) {
  if (!tl_log) return;
  tl_log->kind = kind;
  tl_log->status = status;
  tl_log->text = std::string(text);
  tl_log->reason = std::string(reason);
  tl_counted = nullptr;
  throw DeferredStop{};
}

void parallel_for(int n, const std::function<void(int)>& body) {
  if (n <= 0) return;
  if (tl_in_region) {
    for (int i = 0; i < n; ++i) body(i);
    return;
  }
  std::vector<UnitLog> logs(n);
  const int t = std::min(thread_count(), n);
  tl_in_region = true;
  if (t <= 1) {
    for (int i = 0; i < n && !interrupt_signal(); ++i) run_unit(body, i, logs[i]);
  } else {
    Job job;
    job.body = &body;
    job.n = n;
    job.logs = &logs;
    pool().run(t, job);
  }
  tl_in_region = false;
  // Units left out for a signal: the results are incomplete, so the run
  // stops here, before anything uses them.
  stop_if_interrupted();
  finish(logs);
}
