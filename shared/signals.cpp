#include "shared/signals.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"

namespace {

// Set by the handler, read at the safe points (by any thread).  A
// lock-free atomic is safe to store from a signal handler.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The handler does nothing but record the first signal; everything else
// happens at a safe point of the run.
extern "C" void record_stop_signal(int sig) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, sig);
}

// Interrupt and termination request: the first one asks for the orderly
// stop, and the disposition goes back to the default, so that a second
// one ends the process at once.  No SA_RESTART: a read of the console that
// waits at a prompt returns, and the prompt's reader stops the run.
void catch_stop_signal(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = record_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(sig, &sa, nullptr);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "SIGNAL";
  }
}

// The files to remove, with a lock: scratch units may be opened from
// parallel bodies.  Never destroyed: files of static lifetime use it while
// the program's exit destroys the statics.
struct FilesToRemove {
  std::mutex m;
  std::vector<std::string> paths;
};
FilesToRemove& files() {
  static FilesToRemove* f = new FilesToRemove;
  return *f;
}

// A name relative to the current directory as it is now: what is removed
// is the file that was registered, wherever the run is later.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

void install_signal_handlers() {
  // Past a file-size limit a write then fails with EFBIG, which the
  // checked writes turn into the write-error stop, instead of the signal
  // killing the process with the report's buffered records unwritten.
  std::signal(SIGXFSZ, SIG_IGN);
  catch_stop_signal(SIGINT);
  catch_stop_signal(SIGTERM);
}

int interrupt_signal() { return stop_signal.load(std::memory_order_relaxed); }

void stop_if_interrupted() {
  const int sig = interrupt_signal();
  if (sig == 0) return;
  if (!in_parallel_region()) {
    // The stop writes records and closes files: a safe point reached on
    // the way out does not start it again.
    static bool begun = false;
    if (begun) return;
    begun = true;
  }
  const std::string line =
      " RUN INTERRUPTED BY SIGNAL " + std::to_string(sig) + " (" + signal_name(sig) + ")";
  if (REPORT.is_open()) {
    REPORT.put_record(line);
  } else {
    // At a prompt, before the report is opened: the prompt's line is ended
    // first.
    CONSOLE.put_record("");
    CONSOLE.put_record(line);
  }
  stop_run(128 + sig);
}

void remove_at_failed_stop(const std::string& name) {
  const std::string path = absolute(name);
  FilesToRemove& f = files();
  std::lock_guard<std::mutex> lk(f.m);
  if (std::find(f.paths.begin(), f.paths.end(), path) == f.paths.end()) f.paths.push_back(path);
}

void keep_at_failed_stop(const std::string& name) {
  const std::string path = absolute(name);
  FilesToRemove& f = files();
  std::lock_guard<std::mutex> lk(f.m);
  f.paths.erase(std::remove(f.paths.begin(), f.paths.end(), path), f.paths.end());
}

void remove_files_of_failed_run() {
  FilesToRemove& f = files();
  std::lock_guard<std::mutex> lk(f.m);
  for (const std::string& p : f.paths) ::unlink(p.c_str());
  f.paths.clear();
}
