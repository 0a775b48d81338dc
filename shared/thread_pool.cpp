#include "shared/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local bool tl_in_region = false;

int default_threads() {
  int n = static_cast<int>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  if (const char* s = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end != s && v >= 1) n = v > 1024 ? 1024 : static_cast<int>(v);
  }
  return n;
}

// The pool: workers sleep until a job is posted, claim indices from a
// shared counter, and the last one to finish wakes the caller.  Built on
// first use and never destroyed (a stop of the run may exit while workers
// are parked; they end with the process).
class Pool {
 public:
  void run(int threads, int n, const std::function<void(int)>& body) {
    std::unique_lock<std::mutex> jobs(job_mutex_);  // one job at a time
    while (static_cast<int>(workers_.size()) < threads - 1)
      workers_.emplace_back([this, id = static_cast<int>(workers_.size())] { work(id); });
    {
      std::lock_guard<std::mutex> lk(m_);
      body_ = &body;
      n_ = n;
      next_.store(1, std::memory_order_relaxed);  // index 0 is the caller's
      active_ = threads - 1;
      wanted_ = threads - 1;
      ++generation_;
    }
    cv_work_.notify_all();
    tl_in_region = true;
    body(0);
    for (int i; (i = next_.fetch_add(1)) < n;) body(i);
    tl_in_region = false;
    std::unique_lock<std::mutex> lk(m_);
    cv_done_.wait(lk, [this] { return active_ == 0; });
    body_ = nullptr;
  }

 private:
  void work(int id) {
    tl_in_region = true;
    unsigned long seen = 0;
    for (;;) {
      const std::function<void(int)>* body;
      int n;
      {
        std::unique_lock<std::mutex> lk(m_);
        cv_work_.wait(lk, [&] { return generation_ != seen && id < wanted_; });
        seen = generation_;
        body = body_;
        n = n_;
      }
      for (int i; (i = next_.fetch_add(1)) < n;) (*body)(i);
      std::lock_guard<std::mutex> lk(m_);
      if (--active_ == 0) cv_done_.notify_one();
    }
  }

  std::mutex job_mutex_;
  std::mutex m_;
  std::condition_variable cv_work_, cv_done_;
  std::vector<std::thread> workers_;
  const std::function<void(int)>* body_ = nullptr;
  int n_ = 0;
  std::atomic<int> next_{0};
  int active_ = 0;   // workers of the current job not yet finished
  int wanted_ = 0;   // workers taking part in the current job
  unsigned long generation_ = 0;
};

Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

std::atomic<int> g_threads{0};

}  // namespace

int thread_count() {
  int n = g_threads.load();
  if (n == 0) {
    n = default_threads();
    g_threads.store(n);
  }
  return n;
}

void set_thread_count(int n) { g_threads.store(n < 1 ? default_threads() : n); }

bool in_parallel_region() { return tl_in_region; }

void parallel_for(int n, const std::function<void(int)>& body) {
  if (n <= 0) return;
  const int t = std::min(thread_count(), n);
  if (t <= 1 || tl_in_region) {
    for (int i = 0; i < n; ++i) body(i);
    return;
  }
  pool().run(t, n, body);
}
