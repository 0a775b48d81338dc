// Structure-aware fuzzing of the executables: decks made by mutating the
// cards of seed decks (fields set to edge values, cards deleted, doubled,
// swapped, renamed or borrowed from another deck, structures appended
// after NX), each run in a scratch directory with a time limit and a
// file-size limit.  Every run is classified:
//   crash      ended by a signal other than the time limit
//   sanitizer  a sanitizer report on standard error
//   timeout    still running at the time limit
//   nan-exit0  status 0 with NaN or Infinity in the report (outside the
//              zero-port lines that the rule allows)
//   silent     a nonzero status without the failure line on standard error
// Findings are kept as decks with their standard error.  The exit status
// is 1 when anything was found; with --timeouts-listed-only timeouts are
// kept and counted but do not fail (the time a run needs depends on the
// machine and its load: a pass that must give the same verdict everywhere
// uses it).
//
//   kav2d_deck_fuzz --exe build-san/kav2d-500 [--seed N] [--runs N]
//                   [--seconds S] [--timeout S] [--jobs J] [--keep DIR]
//                   [--timeouts-listed-only] SEED_DECK_OR_DIR...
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/non_finite_rule.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string exe;
  unsigned long seed = 1;
  long runs = 200;
  double seconds = 0;
  double timeout = 20;
  int jobs = 4;
  std::string keep = "fuzz-findings";
  bool timeouts_fail = true;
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
                                  "GE", "FR", "LD", "GN", "EX", "NT", "TL", "PT", "PQ", "XQ",
                                  "NE", "NH", "GD", "RP", "KH", "EK", "NX", "CP", "PL", "EN"};
const char* const kIntegers[] = {"0", "-1", "1", "2", "3", "5", "11", "100", "-100",
                                 "2147483647", "-2147483648", "65536"};
const char* const kReals[] = {"0",     "-0",     "1",      "-1",    "0.5",   "1e308", "-1e308",
                              "1e-308", "4e-324", "1e200", "1e-200", "1e30",  "1e-30", "360",
                              "90",    "-90",    "1e-7",   "299.8", "3.4e38", "1.7976931348623157e308"};

class Mutator {
 public:
  Mutator(const std::vector<std::string>& seeds, unsigned long seed) : seeds_(seeds), rng_(seed) {}

  std::string next() {
    std::vector<std::string> lines = lines_of(seeds_[pick(seeds_.size())]);
    const int n = 1 + static_cast<int>(pick(3));
    for (int k = 0; k < n; ++k) mutate(lines);
    return joined(lines);
  }

 private:
  const std::vector<std::string>& seeds_;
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
};

enum Kind { OK, CRASH, SANITIZER, TIMEOUT, NAN_EXIT0, SILENT, NKINDS };
const char* const kKindNames[] = {"ok", "crash", "sanitizer", "timeout", "nan-exit0", "silent"};

struct Worker {
  std::string dir;
  pid_t pid = -1;
  Clock::time_point start;
  std::string deck;
  bool timed_out = false;
};

pid_t launch(const Options& o, Worker& w) {
  write_text(w.dir + "/fuzz.deck", w.deck);
  write_text(w.dir + "/console.in", "fuzz.deck\nreport.out\n");
  unlink((w.dir + "/report.out").c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(w.dir.c_str()) != 0) _exit(126);
    const int in = open("console.in", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open("stderr.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A run that floods the disk meets a write error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = 16L << 20;
    setrlimit(RLIMIT_FSIZE, &rl);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1", 0);
    execl(o.exe.c_str(), o.exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

Kind classify(const Worker& w, int rc) {
  const std::string err = read_text(w.dir + "/stderr.out");
  if (err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos)
    return SANITIZER;
  if (w.timed_out) return TIMEOUT;
  if (WIFSIGNALED(rc)) return CRASH;
  const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (status == 0) {
    if (!non_finite_rule::first_offence(read_text(w.dir + "/report.out")).empty())
      return NAN_EXIT0;
    return OK;
  }
  if (err.find("kav2d: run stopped:") == std::string::npos) return SILENT;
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
    if (a == "--exe") o.exe = value("--exe");
    else if (a == "--seed") o.seed = std::strtoul(value("--seed"), nullptr, 10);
    else if (a == "--runs") o.runs = std::strtol(value("--runs"), nullptr, 10);
    else if (a == "--seconds") o.seconds = std::strtod(value("--seconds"), nullptr);
    else if (a == "--timeout") o.timeout = std::strtod(value("--timeout"), nullptr);
    else if (a == "--jobs") o.jobs = std::max(1, std::atoi(value("--jobs")));
    else if (a == "--keep") o.keep = value("--keep");
    else if (a == "--timeouts-listed-only") o.timeouts_fail = false;
    else o.seeds.push_back(a);
  }
  return !o.exe.empty() && !o.seeds.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s --exe PATH [--seed N] [--runs N] [--seconds S] [--timeout S] "
                 "[--jobs J] [--keep DIR] [--timeouts-listed-only] SEED_DECK_OR_DIR...\n",
                 argv[0]);
    return 2;
  }
  // The runs start in scratch directories: the executable by its full name.
  if (char* real = realpath(o.exe.c_str(), nullptr)) {
    o.exe = real;
    std::free(real);
  }
  if (o.seed == 0) o.seed = static_cast<unsigned long>(Clock::now().time_since_epoch().count());
  std::vector<std::string> seeds;
  for (const auto& s : o.seeds) add_seed(s, seeds);
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed decks\n");
    return 2;
  }
  std::printf("seed %lu, %zu seed decks\n", o.seed, seeds.size());
  std::fflush(stdout);

  char tmpl[] = "/tmp/kav2d_fuzz_XXXXXX";
  const std::string base = mkdtemp(tmpl);
  std::vector<Worker> workers(static_cast<std::size_t>(o.jobs));
  for (std::size_t k = 0; k < workers.size(); ++k) {
    workers[k].dir = base + "/w" + std::to_string(k);
    mkdir(workers[k].dir.c_str(), 0755);
  }
  mkdir(o.keep.c_str(), 0755);

  Mutator mut(seeds, o.seed);
  const auto t0 = Clock::now();
  long started = 0, done = 0;
  long counts[NKINDS] = {};
  auto more = [&] {
    if (o.runs > 0 && started >= o.runs) return false;
    if (o.seconds > 0 &&
        std::chrono::duration<double>(Clock::now() - t0).count() >= o.seconds)
      return false;
    return true;
  };
  for (;;) {
    bool busy = false;
    for (Worker& w : workers) {
      if (w.pid < 0 && more()) {
        w.deck = mut.next();
        w.timed_out = false;
        w.start = Clock::now();
        w.pid = launch(o, w);
        ++started;
      }
      if (w.pid < 0) continue;
      busy = true;
      int rc = 0;
      const pid_t r = waitpid(w.pid, &rc, WNOHANG);
      if (r == 0) {
        if (std::chrono::duration<double>(Clock::now() - w.start).count() > o.timeout) {
          w.timed_out = true;
          kill(w.pid, SIGKILL);
          waitpid(w.pid, &rc, 0);
        } else {
          continue;
        }
      }
      const Kind k = classify(w, rc);
      ++counts[k];
      ++done;
      if (k != OK) {
        const std::string name = o.keep + "/" + kKindNames[k] + "-" + std::to_string(o.seed) + "-" +
                                 std::to_string(done);
        write_text(name + ".deck", w.deck);
        write_text(name + ".stderr", read_text(w.dir + "/stderr.out"));
        std::printf("%s: %s.deck\n", kKindNames[k], name.c_str());
        std::fflush(stdout);
      }
      w.pid = -1;
    }
    if (!busy && !more()) break;
    usleep(2000);
  }
  std::string cmd = "rm -rf '" + base + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", base.c_str());
  long found = 0;
  std::printf("%ld runs:", done);
  for (int k = 0; k < NKINDS; ++k) {
    std::printf(" %s %ld", kKindNames[k], counts[k]);
    if (k != OK && (k != TIMEOUT || o.timeouts_fail)) found += counts[k];
  }
  std::printf("\n");
  return found == 0 ? 0 : 1;
}
