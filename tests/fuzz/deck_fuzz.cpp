// Structure-aware fuzzing of the executables.  Each run is one case:
//   - a deck made by mutating the cards of a seed deck (fields set to edge
//     values, cards deleted, doubled, swapped, renamed or borrowed from
//     another deck, structures appended after NX), or the GF part of a seed
//     (the structure after NX that begins with GF) reading a damaged
//     NGF2D.KAV (bytes flipped, values and frame lengths overwritten with
//     edge values, cut short, a piece repeated or left out, or the file of
//     another build);
//   - one of the builds given, at 1, 2, 3, 4 or 8 threads;
//   - sometimes an intact stored file beside a mutated deck (for its GF
//     cards) and stale scratch files fort.11-16 of random bytes;
// in a scratch directory emptied before the run, with the default signal
// dispositions, a file-size limit, a memory limit and a time limit.  The
// seed decks are first run unmutated on every build: the WG seeds give the
// stored files, and the slowest of them sets the time limit.
//
// Every run is classified:
//   crash      ended by a signal (the time limit's excepted)
//   sanitizer  a sanitizer report on standard error
//   timeout    still running at the time limit
//   nan-exit0  status 0 with NaN or Infinity in the report (outside the
//              zero-port lines that the rule allows)
//   error-exit0 status 0 with an error message in the report (the isolation
//              table's row "COUPLING IS NOT BETWEEN 0 AND 1" excepted: it is
//              a row of results, and the run goes on) or the failure line
//              on standard error
//   plot       status 0 with a plot-file record that is not numbers, holds
//              NaN or Infinity or is longer than 79 columns
//   silent     a nonzero status without the failure line on standard error
//   oom-sanitizer  a sanitizer build stopped by its allocator at the memory
//              limit: counted and kept, not a fault (see launch())
// Findings are kept as cases: the deck, its standard error, the stored file
// and a note of the build and thread count.  The exit status is 1 when
// anything but oom-sanitizer was found.
//
// The time limit is the larger of ten times the slowest seed run and the
// --timeout floor.  The seeds run on the same machine, build and load as
// the mutated decks, so the limit follows them; ten times leaves room for a
// mutated deck doing more work than its seed (a doubled card, a second
// structure); the floor covers seeds that take milliseconds, where a busy
// machine's pause would otherwise be a timeout.  A run beyond the limit is
// a hang or a request too large to be a deck's honest need, and it fails.
//
//   kav2d_deck_fuzz --exe build/kav2d-500 [--exe build/kav2d-5000 ...]
//                   [--seed N] [--runs N] [--seconds S] [--timeout S]
//                   [--memory MB] [--jobs J] [--keep DIR] SEED_DECK_OR_DIR...
// With --seed 0 the seed is taken from the clock; --runs 0 runs until
// --seconds have passed (or for ever with --seconds 0).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/non_finite_rule.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<std::string> exes;
  unsigned long seed = 1;
  long runs = 200;
  double seconds = 0;
  double timeout = 20;   // floor of the time limit, seconds
  long memory_mb = 2048; // address-space limit of a run
  int jobs = 4;
  std::string keep = "fuzz-findings";
  std::vector<std::string> seeds;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void add_seed(const std::string& path, std::vector<std::string>& decks) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (const dirent* e = readdir(d))
        if (ends_with(e->d_name, ".deck")) names.push_back(path + "/" + e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) decks.push_back(read_text(n));
  } else {
    decks.push_back(read_text(path));
  }
}

// Every file of a directory removed (the runs make no subdirectories).
void empty_dir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const auto& n : names) unlink(n.c_str());
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

bool is_card(const std::string& line, const char* mnem) {
  return line.rfind(mnem, 0) == 0 && (line.size() == 2 || line[2] == ' ' || line[2] == ',');
}

// The structures of a deck after an NX whose first card after the comments
// is GF: each runs on its own as a deck reading a stored file.
std::vector<std::string> gf_parts(const std::string& deck) {
  std::vector<std::string> out;
  const auto lines = lines_of(deck);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_card(lines[i], "NX")) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && (is_card(lines[j], "CM") || is_card(lines[j], "CE"))) ++j;
    if (j < lines.size() && is_card(lines[j], "GF"))
      out.push_back(joined(std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1,
                                                    lines.end())));
  }
  return out;
}

bool writes_stored_file(const std::string& deck) {
  for (const auto& l : lines_of(deck))
    if (is_card(l, "WG")) return true;
  return false;
}

// A card split into its mnemonic and fields.
struct Card {
  std::string mnem;
  std::vector<std::string> fields;
};

Card split_card(const std::string& line) {
  Card c;
  c.mnem = line.substr(0, std::min<std::size_t>(2, line.size()));
  std::string rest = line.size() > 2 ? line.substr(2) : "";
  for (char& ch : rest)
    if (ch == ',') ch = ' ';
  std::istringstream in(rest);
  std::string f;
  while (in >> f) c.fields.push_back(f);
  return c;
}

std::string card_text(const Card& c) {
  std::string s = c.mnem;
  for (const auto& f : c.fields) s += " " + f;
  return s;
}

const char* const kMnemonics[] = {"GW", "GA", "GH", "GM", "GR", "GS", "GX", "SP", "SM", "SC",
                                  "GE", "GF", "FR", "LD", "GN", "EX", "NT", "TL", "PT", "PQ",
                                  "XQ", "NE", "NH", "GD", "RP", "KH", "EK", "NX", "CP", "PL",
                                  "WG", "EN"};
const char* const kIntegers[] = {"0", "-1", "1", "2", "3", "5", "11", "100", "-100",
                                 "2147483647", "-2147483648", "65536"};
const char* const kReals[] = {"0",     "-0",     "1",      "-1",    "0.5",   "1e308", "-1e308",
                              "1e-308", "4e-324", "1e200", "1e-200", "1e30",  "1e-30", "360",
                              "90",    "-90",    "1e-7",   "299.8", "3.4e38", "1.7976931348623157e308"};
const int kThreads[] = {1, 2, 3, 4, 8};

// A build and the stored files its WG seeds wrote.
struct Build {
  std::string exe;
  bool sanitizer = false;
  std::vector<std::string> stored;
};

// What one run is given.
struct Case {
  std::string deck;
  std::size_t build = 0;
  int threads = 1;
  std::optional<std::string> stored;  // NGF2D.KAV beside the deck
  std::string stored_note;            // how the stored file was made
  bool stale_scratch = false;         // fort.11-16 of random bytes beside the deck
  std::string scratch_bytes;
  bool seed_run = false;              // a seed deck unmutated (the first pass)
};

class Mutator {
 public:
  Mutator(const std::vector<std::string>& seeds, unsigned long seed) : seeds_(seeds), rng_(seed) {
    for (const auto& s : seeds_)
      for (auto& p : gf_parts(s)) gf_.push_back(std::move(p));
  }

  Case next(const std::vector<Build>& builds) {
    Case c;
    c.build = pick(builds.size());
    c.threads = kThreads[pick(std::size(kThreads))];
    const Build& b = builds[c.build];
    if (!gf_.empty() && !b.stored.empty() && pick(4) == 0) {
      // A GF structure on a damaged stored file, its cards sometimes
      // mutated as well.
      std::vector<std::string> lines = lines_of(gf_[pick(gf_.size())]);
      for (std::size_t k = pick(3); k > 0; --k) mutate(lines);
      c.deck = joined(lines);
      if (builds.size() > 1 && pick(6) == 0) {
        const std::size_t other = pick(builds.size());
        const Build& o = builds[other];
        if (!o.stored.empty()) {
          c.stored = o.stored[pick(o.stored.size())];
          c.stored_note = "the file of build " + o.exe;
        }
      }
      if (!c.stored) {
        c.stored = damaged(b.stored[pick(b.stored.size())], c.stored_note);
      }
    } else {
      std::vector<std::string> lines = lines_of(seeds_[pick(seeds_.size())]);
      const int n = 1 + static_cast<int>(pick(3));
      for (int k = 0; k < n; ++k) mutate(lines);
      c.deck = joined(lines);
      if (!b.stored.empty() && pick(2) == 0) {
        c.stored = b.stored[pick(b.stored.size())];
        c.stored_note = "an intact file of this build";
      }
    }
    if (pick(8) == 0) {
      c.stale_scratch = true;
      c.scratch_bytes.resize(64 + pick(8192));
      for (char& ch : c.scratch_bytes) ch = static_cast<char>(pick(256));
    }
    return c;
  }

 private:
  const std::vector<std::string>& seeds_;
  std::vector<std::string> gf_;
  std::mt19937_64 rng_;

  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // The first line after the comment cards (CE), where the cards begin.
  std::size_t first_card(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("CE", 0) == 0) return i + 1;
    return 0;
  }

  std::string borrowed_card() {
    const auto other = lines_of(seeds_[pick(seeds_.size())]);
    const std::size_t b = first_card(other);
    if (b >= other.size()) return "XQ";
    return other[b + pick(other.size() - b)];
  }

  void mutate(std::vector<std::string>& lines) {
    const std::size_t b = first_card(lines);
    if (b >= lines.size()) {
      lines.push_back(borrowed_card());
      return;
    }
    const std::size_t i = b + pick(lines.size() - b);
    Card c = split_card(lines[i]);
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {  // a field set to an edge value
        if (c.fields.empty()) break;
        const std::size_t f = pick(c.fields.size());
        const bool integer = c.fields[f].find_first_of(".eE") == std::string::npos;
        c.fields[f] = integer && pick(3) != 0 ? kIntegers[pick(std::size(kIntegers))]
                                              : kReals[pick(std::size(kReals))];
        lines[i] = card_text(c);
        break;
      }
      case 3: {  // a field scaled by a power of ten
        if (c.fields.empty()) break;
        const std::size_t f = pick(c.fields.size());
        const int e = static_cast<int>(pick(41)) - 20;
        c.fields[f] = c.fields[f] + "e" + std::to_string(e);
        lines[i] = card_text(c);
        break;
      }
      case 4:
        lines.erase(lines.begin() + static_cast<long>(i));
        break;
      case 5:
        lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
        break;
      case 6: {
        const std::size_t j = b + pick(lines.size() - b);
        std::swap(lines[i], lines[j]);
        break;
      }
      case 7:
        lines.insert(lines.begin() + static_cast<long>(i), borrowed_card());
        break;
      case 8:
        c.mnem = kMnemonics[pick(std::size(kMnemonics))];
        lines[i] = card_text(c);
        break;
      case 9: {  // another structure after NX, in place of the rest
        auto other = lines_of(seeds_[pick(seeds_.size())]);
        lines.resize(i);
        lines.push_back("NX");
        lines.insert(lines.end(), other.begin(), other.end());
        break;
      }
    }
  }

  // Frames of 4-byte little-endian lengths: (data offset, data length),
  // as far as they close.
  static std::vector<std::pair<std::size_t, std::size_t>> frames(const std::string& f) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t p = 0;
    while (p + 8 <= f.size()) {
      std::uint32_t n;
      std::memcpy(&n, f.data() + p, 4);
      std::uint32_t m;
      if (p + 8 + n > f.size()) break;
      std::memcpy(&m, f.data() + p + 4 + n, 4);
      if (m != n) break;
      out.push_back({p + 4, n});
      p += 8 + n;
    }
    return out;
  }

  // A stored file damaged in one to three ways; note says how.
  std::string damaged(std::string f, std::string& note) {
    const auto fr = frames(f);
    const int n = 1 + static_cast<int>(pick(3));
    for (int k = 0; k < n && !f.empty(); ++k) {
      std::size_t at = pick(f.size());
      // Half the damage falls in the first frames (counts, geometry,
      // loads), where the reader's checks are.
      if (!fr.empty() && pick(2) == 0) {
        const auto& r = fr[pick(std::min<std::size_t>(fr.size(), 8))];
        if (r.second > 0) at = r.first + pick(r.second);
      }
      if (at >= f.size()) at = pick(f.size());  // an earlier damage shortened the file
      switch (pick(7)) {
        case 0:  // bytes flipped
          for (std::size_t m = 1 + pick(8); m > 0; --m) f[pick(f.size())] ^= static_cast<char>(1 + pick(255));
          note += "bytes flipped; ";
          break;
        case 1: {  // a 4-byte integer set to an edge value
          const std::int32_t v[] = {0, -1, 1, 2, 5000, 2147483647, -2147483647 - 1, 65536, 10000};
          const std::int32_t x = v[pick(std::size(v))];
          at -= at % 4;
          if (at + 4 <= f.size()) std::memcpy(&f[at], &x, 4);
          note += "integer at " + std::to_string(at) + " set to " + std::to_string(x) + "; ";
          break;
        }
        case 2: {  // an 8-byte real set to an edge value
          const double v[] = {0.0, -0.0, 1e308, -1e308, 1e-308, 4e-324, NAN, INFINITY, -1.0, 1e30};
          const double x = v[pick(std::size(v))];
          at -= at % 4;
          if (at + 8 <= f.size()) std::memcpy(&f[at], &x, 8);
          note += "real at " + std::to_string(at) + " set; ";
          break;
        }
        case 3: {  // a frame length changed
          if (fr.empty()) break;
          const auto& r = fr[pick(fr.size())];
          const std::uint32_t d[] = {0u, 4u, 8u, 0xffffffffu, static_cast<std::uint32_t>(r.second) + 8,
                                     static_cast<std::uint32_t>(r.second) - 8};
          const std::uint32_t x = d[pick(std::size(d))];
          // The length before the record or the one after it.
          const std::size_t p = pick(2) == 0 ? r.first - 4 : r.first + r.second;
          if (p + 4 <= f.size()) std::memcpy(&f[p], &x, 4);
          note += "a frame length set to " + std::to_string(x) + "; ";
          break;
        }
        case 4:  // cut short
          f.resize(at);
          note += "cut at " + std::to_string(at) + "; ";
          break;
        case 5: {  // a piece repeated
          const std::size_t len = std::min<std::size_t>(1 + pick(64), f.size() - at);
          f.insert(at, f.substr(at, len));
          note += "piece repeated; ";
          break;
        }
        case 6: {  // a piece left out
          const std::size_t len = std::min<std::size_t>(1 + pick(64), f.size() - at);
          f.erase(at, len);
          note += "piece left out; ";
          break;
        }
      }
    }
    return f;
  }
};

enum Kind { OK, CRASH, SANITIZER, TIMEOUT, NAN_EXIT0, ERROR_EXIT0, PLOT, SILENT, OOM_SANITIZER, NKINDS };
const char* const kKindNames[] = {"ok",          "crash", "sanitizer", "timeout",      "nan-exit0",
                                  "error-exit0", "plot",  "silent",    "oom-sanitizer"};

struct Worker {
  std::string dir;
  pid_t pid = -1;
  Clock::time_point start;
  Case c;
  long number = 0;  // the case's place in the sequence
  bool timed_out = false;
};

// An AddressSanitizer build calls the runtime's start-up (linked in or
// from the shared library): its name is in the executable.
bool is_sanitizer_build(const std::string& exe) {
  return read_text(exe).find("__asan_init") != std::string::npos;
}

pid_t launch(const Options& o, const std::vector<Build>& builds, Worker& w) {
  empty_dir(w.dir);
  write_text(w.dir + "/fuzz.deck", w.c.deck);
  write_text(w.dir + "/console.in", "fuzz.deck\nreport.out\n");
  if (w.c.stored) write_text(w.dir + "/NGF2D.KAV", *w.c.stored);
  if (w.c.stale_scratch)
    for (int u = 11; u <= 16; ++u)
      write_text(w.dir + "/fort." + std::to_string(u), w.c.scratch_bytes);
  const Build& b = builds[w.c.build];
  // The environment of the run, made before the fork: after its limits
  // are set the child allocates nothing (the fuzzer may itself be a
  // sanitizer build, whose allocator the address-space limit would break).
  // An address-space limit makes an allocation fail as it would on a
  // smaller machine.  AddressSanitizer reserves terabytes of shadow at
  // start, so a sanitizer build is limited by its allocator instead, which
  // stops the run with its own report (oom-sanitizer): there the program's
  // answer to a failed allocation cannot be seen, and the other build of
  // the same case is where it is checked.
  const std::string mb = std::to_string(o.memory_mb);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("OMP_NUM_THREADS=", 0) != 0 && (!b.sanitizer || v.rfind("ASAN_OPTIONS=", 0) != 0))
      env.push_back(v);
  }
  if (b.sanitizer)
    env.push_back("ASAN_OPTIONS=detect_leaks=0:max_allocation_size_mb=" + mb + ":hard_rss_limit_mb=" + mb);
  else if (!std::getenv("ASAN_OPTIONS"))
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
  if (!std::getenv("UBSAN_OPTIONS")) env.push_back("UBSAN_OPTIONS=print_stacktrace=1");
  env.push_back("OMP_NUM_THREADS=" + std::to_string(w.c.threads));
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string exe = b.exe;
  char* argv[] = {exe.data(), nullptr};
  const std::string dir = w.dir;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("console.in", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open("stderr.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The program meets signals as a user's shell would start it: every
    // disposition the default, nothing blocked.  A run that floods the
    // disk meets the file-size limit and SIGXFSZ; the program must turn
    // that into its write error itself.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = 16L << 20;
    setrlimit(RLIMIT_FSIZE, &rl);
    if (!b.sanitizer) {
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(o.memory_mb) << 20;
      setrlimit(RLIMIT_AS, &rl);
    }
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  return pid;
}

// An error message in a report of status 0.  The isolation table's row
// "COUPLING IS NOT BETWEEN 0 AND 1" is a row of results: the run goes on.
std::string first_error_line(const std::string& report) {
  for (const auto& l : lines_of(report))
    if (l.find("ERROR") != std::string::npos &&
        l.find("**ERROR** COUPLING IS NOT BETWEEN 0 AND 1.") == std::string::npos)
      return l;
  return {};
}

// A plot-file token: a finite number, or (re,im) of two.
bool plot_token(const std::string& t) {
  auto finite = [](const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
  };
  if (t.size() > 2 && t.front() == '(' && t.back() == ')') {
    const std::size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    return finite(t.substr(1, comma - 1)) && finite(t.substr(comma + 1, t.size() - comma - 2));
  }
  return finite(t);
}

std::string first_bad_plot_record(const std::string& plot) {
  for (const auto& l : lines_of(plot)) {
    if (l.size() > 79) return l;
    std::istringstream in(l);
    std::string t;
    while (in >> t)
      if (!plot_token(t)) return l;
  }
  return {};
}

bool sanitizer_out_of_memory(const std::string& err) {
  return err.find("out-of-memory") != std::string::npos ||
         err.find("allocation-size-too-big") != std::string::npos ||
         err.find("rss-limit-exceeded") != std::string::npos ||
         err.find("hard rss limit exhausted") != std::string::npos ||
         err.find("out of memory: allocator is trying") != std::string::npos;
}

Kind classify(const Worker& w, const std::vector<Build>& builds, int rc, std::string& why) {
  const std::string err = read_text(w.dir + "/stderr.out");
  if (builds[w.c.build].sanitizer && sanitizer_out_of_memory(err)) return OOM_SANITIZER;
  if (err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos)
    return SANITIZER;
  if (w.timed_out) return TIMEOUT;
  if (WIFSIGNALED(rc)) {
    why = "signal " + std::to_string(WTERMSIG(rc));
    return CRASH;
  }
  const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (status == 0) {
    const std::string report = read_text(w.dir + "/report.out");
    why = non_finite_rule::first_offence(report);
    if (!why.empty()) return NAN_EXIT0;
    why = first_error_line(report);
    if (!why.empty()) return ERROR_EXIT0;
    if (err.find("kav2d: run stopped:") != std::string::npos) {
      why = err;
      return ERROR_EXIT0;
    }
    why = first_bad_plot_record(read_text(w.dir + "/PLTDAT.KAV"));
    if (!why.empty()) return PLOT;
    return OK;
  }
  if (err.find("kav2d: run stopped:") == std::string::npos) {
    why = "status " + std::to_string(status);
    return SILENT;
  }
  return OK;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--exe") o.exes.push_back(value("--exe"));
    else if (a == "--seed") o.seed = std::strtoul(value("--seed"), nullptr, 10);
    else if (a == "--runs") o.runs = std::strtol(value("--runs"), nullptr, 10);
    else if (a == "--seconds") o.seconds = std::strtod(value("--seconds"), nullptr);
    else if (a == "--timeout") o.timeout = std::strtod(value("--timeout"), nullptr);
    else if (a == "--memory") o.memory_mb = std::max(64L, std::strtol(value("--memory"), nullptr, 10));
    else if (a == "--jobs") o.jobs = std::max(1, std::atoi(value("--jobs")));
    else if (a == "--keep") o.keep = value("--keep");
    else o.seeds.push_back(a);
  }
  return !o.exes.empty() && !o.seeds.empty();
}

// Runs the cases next() gives, o.jobs at a time, each with the time limit
// limit; done() sees each finished case with its worker directory still
// in place.
void run_cases(const Options& o, const std::vector<Build>& builds, std::vector<Worker>& workers,
               double limit, const std::function<bool(Case&)>& next,
               const std::function<void(const Worker&, int, double)>& done) {
  long number = 0;
  bool more = true;
  for (;;) {
    bool busy = false;
    for (Worker& w : workers) {
      if (w.pid < 0 && more) {
        more = next(w.c);
        if (more) {
          w.number = ++number;
          w.timed_out = false;
          w.start = Clock::now();
          w.pid = launch(o, builds, w);
        }
      }
      if (w.pid < 0) continue;
      busy = true;
      int rc = 0;
      const pid_t r = waitpid(w.pid, &rc, WNOHANG);
      const double t = std::chrono::duration<double>(Clock::now() - w.start).count();
      if (r == 0) {
        if (t <= limit) continue;
        w.timed_out = true;
        kill(w.pid, SIGKILL);
        waitpid(w.pid, &rc, 0);
      }
      done(w, rc, t);
      w.pid = -1;
    }
    if (!busy && !more) break;
    usleep(2000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s --exe PATH [--exe PATH ...] [--seed N] [--runs N] [--seconds S] "
                 "[--timeout S] [--memory MB] [--jobs J] [--keep DIR] SEED_DECK_OR_DIR...\n",
                 argv[0]);
    return 2;
  }
  // The runs start in scratch directories: the executables by full name.
  std::vector<Build> builds;
  for (const auto& e : o.exes) {
    Build b;
    b.exe = e;
    if (char* real = realpath(e.c_str(), nullptr)) {
      b.exe = real;
      std::free(real);
    }
    b.sanitizer = is_sanitizer_build(b.exe);
    builds.push_back(b);
  }
  if (o.seed == 0) o.seed = static_cast<unsigned long>(Clock::now().time_since_epoch().count());
  std::vector<std::string> seeds;
  for (const auto& s : o.seeds) add_seed(s, seeds);
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed decks\n");
    return 2;
  }
  std::printf("seed %lu, %zu seed decks, %zu builds\n", o.seed, seeds.size(), builds.size());
  std::fflush(stdout);

  char tmpl[] = "/tmp/kav2d_fuzz_XXXXXX";
  const std::string base = mkdtemp(tmpl);
  std::vector<Worker> workers(static_cast<std::size_t>(o.jobs));
  for (std::size_t k = 0; k < workers.size(); ++k) {
    workers[k].dir = base + "/w" + std::to_string(k);
    mkdir(workers[k].dir.c_str(), 0755);
  }
  mkdir(o.keep.c_str(), 0755);

  long counts[NKINDS] = {};
  long done_runs = 0;
  auto record = [&](const Worker& w, int rc) {
    std::string why;
    const Kind k = classify(w, builds, rc, why);
    ++counts[k];
    ++done_runs;
    if (k == OK) return;
    const std::string name = o.keep + "/" + kKindNames[k] + "-" + std::to_string(o.seed) + "-" +
                             (w.c.seed_run ? "seed-" : "") + std::to_string(w.number);
    write_text(name + ".deck", w.c.deck);
    write_text(name + ".stderr", read_text(w.dir + "/stderr.out"));
    if (w.c.stored) write_text(name + ".NGF2D.KAV", *w.c.stored);
    std::ostringstream note;
    note << "build " << builds[w.c.build].exe << "\nOMP_NUM_THREADS=" << w.c.threads << "\n";
    if (w.c.stored) note << "NGF2D.KAV beside the deck: " << w.c.stored_note << "\n";
    if (w.c.stale_scratch) note << "fort.11-16 of " << w.c.scratch_bytes.size() << " random bytes\n";
    if (!why.empty()) note << "finding: " << why << "\n";
    write_text(name + ".note", note.str());
    std::printf("%s: %s.deck (%s)\n", kKindNames[k], name.c_str(), why.c_str());
    std::fflush(stdout);
  };

  // First pass: every seed unmutated on every build, each within the
  // floor.  The WG seeds leave the stored files, the slowest run sets the
  // time limit.
  double slowest = 0;
  {
    std::size_t next_seed = 0;
    run_cases(
        o, builds, workers, o.timeout,
        [&](Case& c) {
          if (next_seed >= seeds.size() * builds.size()) return false;
          c = Case{};
          c.seed_run = true;
          c.build = next_seed / seeds.size();
          c.deck = seeds[next_seed % seeds.size()];
          c.threads = 4;
          ++next_seed;
          return true;
        },
        [&](const Worker& w, int rc, double t) {
          if (!w.timed_out) slowest = std::max(slowest, t);  // a hang measures nothing
          record(w, rc);
          if (writes_stored_file(w.c.deck) && exists(w.dir + "/NGF2D.KAV"))
            builds[w.c.build].stored.push_back(read_text(w.dir + "/NGF2D.KAV"));
        });
  }
  // The order of the stored files must not depend on which run ended first.
  for (Build& b : builds) std::sort(b.stored.begin(), b.stored.end());
  const double limit = std::max(10.0 * slowest, o.timeout);
  std::printf("slowest seed run %.2f s: time limit %.1f s\n", slowest, limit);
  std::fflush(stdout);

  Mutator mut(seeds, o.seed);
  const auto t0 = Clock::now();
  long started = 0;
  double slowest_case = 0;
  run_cases(
      o, builds, workers, limit,
      [&](Case& c) {
        if (o.runs > 0 && started >= o.runs) return false;
        if (o.seconds > 0 && std::chrono::duration<double>(Clock::now() - t0).count() >= o.seconds)
          return false;
        c = mut.next(builds);
        ++started;
        return true;
      },
      [&](const Worker& w, int rc, double t) {
        if (!w.timed_out) slowest_case = std::max(slowest_case, t);
        record(w, rc);
      });

  std::string cmd = "rm -rf '" + base + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", base.c_str());
  long found = 0;
  std::printf("%ld runs:", done_runs);
  for (int k = 0; k < NKINDS; ++k) {
    std::printf(" %s %ld", kKindNames[k], counts[k]);
    if (k != OK && k != OOM_SANITIZER) found += counts[k];
  }
  std::printf("\nslowest run within the limit %.2f s\n", slowest_case);
  return found == 0 ? 0 : 1;
}
