/*
 * Runs a build of the program as a child process in a scratch directory of its own and gathers
 * exit status, report, console and error output in a DeckRun. The plain route, run_deck to
 * run_console, goes through the shell; run_console_with forks by itself, so that limits, signals,
 * user and CPUs can be set between fork and exec. A run followed to its end on either route has
 * its report checked for non-finite numbers before it is returned. The text helpers then pick
 * records and columns out of the report. reset_records and ScratchDir serve tests that call the
 * solver's routines inside the test process, where global records and open scratch units would
 * carry over from one test to the next.
 */
#include "tests/test_support.hpp"

#include "tests/non_finite_rule.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/ground/segment_ground_correction.hpp"
#include "shared/basis_records.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/kernel_records.hpp"
#include "shared/matrix_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"

// A newline at the end of the text makes no extra record, while empty lines inside it are kept:
// "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

std::vector<std::string> DeckRun::lines() const { return split_lines(report); }

// The property every run must keep: a report that holds NaN or Infinity
// (outside the layout that the rule allows) never comes from a run that
// ended with status 0.
static void check_finite_report(const DeckRun& r) {
  // Failed and killed runs are let through. The failure added below is not fatal, so the caller
  // still gets its run back.
  if (r.status != 0) return;
  const std::string bad = non_finite_rule::first_offence(r.report);
  if (!bad.empty())
    ADD_FAILURE() << "status 0 with a non-finite number in the report of the run in " << r.dir
                  << ":\n" << bad;
}

std::string exe_path(int maxmat) {
  return std::string(KAV2D_BIN_DIR) + "/kav2d-" + std::to_string(maxmat);
}

std::vector<std::string> names_beginning(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  // The names come in the directory's own order, which is not sorted; a directory that cannot be
  // opened gives an empty list.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(prefix, 0) == 0) out.push_back(n);
  }
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

static void write_file(const std::string& path, const std::string& text) {
  if (!path.empty() && path.back() == '/') {  // a name ending in '/' is a directory
    mkdir(path.c_str(), 0755);
    return;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Removes a run's scratch directory when the run is dropped.
static std::shared_ptr<void> own_dir(const std::string& dir) {
  if (dir.empty()) return {};
  // The pointer is null, but its deleter still runs when the last copy goes. The path is captured
  // by value, so it does not depend on the DeckRun that held it.
  return std::shared_ptr<void>(nullptr, [dir](void*) {
    if (std::getenv("KAV2D_KEEP_TEST_RUNS")) return;
    // Asked when the run is dropped, not when it ended: a later failure in the test keeps the
    // directories of runs still held, but not of those already dropped.
    if (::testing::Test::HasFailure()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

// Process id and counter keep parallel test processes and successive runs apart, and mkdtemp makes
// the name unique against leftovers. An empty string means that no directory could be made.
static std::string fresh_dir() {
  static std::atomic<int> seq{0};
  std::string base = std::string(KAV2D_BIN_DIR) + "/test_runs";
  std::string mk = "mkdir -p '" + base + "'";
  if (std::system(mk.c_str()) != 0) return {};
  std::string tmpl = base + "/run_" + std::to_string(getpid()) + "_" +
                     std::to_string(seq++) + "_XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a null.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return std::string(buf.data());
}

DeckRun run_console(const std::string& console_input, int maxmat,
                    const std::vector<std::pair<std::string, std::string>>& files) {
  DeckRun r;
  r.dir = fresh_dir();
  r.dir_owner = own_dir(r.dir);
  // Written in the order given: a name ending in '/' must come before the files that go into that
  // directory.
  for (const auto& [name, text] : files) write_file(r.dir + "/" + name, text);
  write_file(r.dir + "/console.in", console_input);
  std::string cmd = "cd '" + r.dir + "' && '" + exe_path(maxmat) +
                    "' <console.in >console.out 2>stderr.out";
  int rc = std::system(cmd.c_str());
  // This is the shell's status. Where the shell reports a killed program as 128 plus the signal
  // number, signal 11 shows as 139 here, not as -1.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.report = read_file(r.dir + "/report.out");
  r.console = read_file(r.dir + "/console.out");
  r.err = read_file(r.dir + "/stderr.out");
  check_finite_report(r);
  return r;
}

// Watch the run's directory until a file named as the options say is
// large enough, then send the signal and return false; return true (the
// status in `rc`) when the run ends first.
static bool signal_when_file_grows(pid_t pid, const std::string& dir, const RunOptions& opts,
                                   int& rc) {
  for (;;) {
    // Asked before each look at the files. A run that has ended is reaped here, so the caller must
    // not wait for it again; one not yet reaped keeps its process id, so the kill below cannot
    // reach another process.
    if (waitpid(pid, &rc, WNOHANG) == pid) return true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      // A file may vanish between the listing and this call; the error code makes the loop pass
      // over it instead of throwing.
      std::error_code size_ec;
      const auto size = e.file_size(size_ec);
      if (name.rfind(opts.signal_file, 0) == 0 && !size_ec &&
          static_cast<long long>(size) >= opts.signal_bytes) {
        kill(pid, opts.signal_number);
        return false;
      }
    }
    usleep(1000);
  }
}

DeckRun run_console_with(const std::string& console_input, int maxmat,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         const RunOptions& opts) {
  DeckRun r;
  r.dir = fresh_dir();
  r.dir_owner = own_dir(r.dir);
  for (const auto& [name, text] : files) write_file(r.dir + "/" + name, text);
  // Any set-up step that fails returns the run with status -1 and the program not started. The
  // modes are changed after the files are written, since chmod needs them to exist.
  for (const auto& [name, target] : opts.symlinks)
    if (symlink(target.c_str(), (r.dir + "/" + name).c_str()) != 0) return r;
  for (const std::string& name : opts.fifos)
    if (mkfifo((r.dir + "/" + name).c_str(), 0644) != 0) return r;
  for (const std::string& name : opts.read_only)
    if (chmod((r.dir + "/" + name).c_str(), 0444) != 0) return r;
  if (opts.unprivileged && chmod(r.dir.c_str(), 0777) != 0) return r;
  write_file(r.dir + "/console.in", console_input);
  const std::string exe = exe_path(maxmat);
  const std::string out = opts.stdout_path.empty() ? r.dir + "/console.out" : opts.stdout_path;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves by _exit, so it neither flushes buffers copied from the test process nor
    // runs its exit handlers. Status 126 marks a failed set-up step.
    if (chdir(r.dir.c_str()) != 0) _exit(126);
    const int in = open("console.in", O_RDONLY);
    // Opened before the change of user, so the descriptors stay usable afterwards whatever that
    // user could open itself.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open("stderr.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // exec resets caught signals but leaves ignored ones ignored and keeps the signal mask, so
    // both are put right here.
    for (int sig : {SIGXFSZ, SIGINT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Zero is a real limit; only a negative value means none. Soft and hard limit are both
    // lowered, so an unprivileged run cannot raise it again.
    if (opts.file_size_limit >= 0) {
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(opts.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. A test process that is not root skips the whole step.
    if (opts.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(125);
    if (opts.address_space_limit >= 0) {
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(opts.address_space_limit);
      if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(126);
    }
    if (opts.omp_num_threads && *opts.omp_num_threads)
      setenv("OMP_NUM_THREADS", opts.omp_num_threads, 1);
    else if (opts.omp_num_threads)
      unsetenv("OMP_NUM_THREADS");
    if (!opts.cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c : opts.cpus) CPU_SET(c, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    // The alarm survives the exec: a run that blocks is killed.
    if (opts.timeout_seconds > 0) alarm(opts.timeout_seconds);
    // Returns only when the program could not be started.
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int rc = 0;
  if (pid < 0) return r;
  // Runs in the test process and holds it up: the watch for the signal file starts only after this
  // returns.
  if (opts.while_running) opts.while_running(pid, r.dir);
  // The run is reaped exactly once. If it was signalled, the wait follows in this branch; if it
  // ended before the signal, rc is already set and neither branch is taken; with no signal asked
  // for, the second condition does the wait.
  if (opts.signal_number > 0 && !signal_when_file_grows(pid, r.dir, opts, rc)) {
    r.signal_sent = opts.signal_number;
    if (waitpid(pid, &rc, 0) != pid) return r;
  } else if (opts.signal_number <= 0 && waitpid(pid, &rc, 0) != pid) {
    return r;
  }
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  struct stat st;
  // Opening a FIFO for reading blocks until a writer opens it, and after the run there is none.
  const bool fifo_report = stat((r.dir + "/report.out").c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  if (!fifo_report) r.report = read_file(r.dir + "/report.out");
  if (opts.stdout_path.empty()) r.console = read_file(r.dir + "/console.out");
  r.err = read_file(r.dir + "/stderr.out");
  check_finite_report(r);
  return r;
}

DeckRun run_deck(const std::string& deck, int maxmat,
                 const std::vector<std::pair<std::string, std::string>>& extra_files) {
  auto files = extra_files;
  // Added last, so the deck replaces an extra file that is also called input.deck.
  files.emplace_back("input.deck", deck);
  return run_console("input.deck\nreport.out\n", maxmat, files);
}

std::vector<int> find_lines(const std::vector<std::string>& lines, const std::string& needle) {
  std::vector<int> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(needle) != std::string::npos) out.push_back(static_cast<int>(i));
  return out;
}

// Cutting by columns separates fields that touch: num("1.50-2.25", 4, 5) reads "-2.25". A blank
// field gives 0, the same as a printed zero.
double num(const std::string& line, std::size_t pos, std::size_t width) {
  if (pos >= line.size()) return 0;
  return std::strtod(line.substr(pos, width).c_str(), nullptr);
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::vector<double> numbers(const std::string& rec) {
  std::istringstream in(rec);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// `from` must not be negative, so a result of -1 has to be checked before it is used as the next
// start.
int find_from(const std::vector<std::string>& l, const std::string& needle, int from) {
  for (int i = from; i < static_cast<int>(l.size()); ++i)
    if (l[i].find(needle) != std::string::npos) return i;
  return -1;
}

std::string test_scratch_path(const std::string& name) {
  // Named after the running test, not the process: a death test's child may
  // be a fresh process of the same test and must find the same file.
  std::string who = "outside_tests";
  if (const auto* t = ::testing::UnitTest::GetInstance()->current_test_info())
    who = std::string(t->test_suite_name()) + "." + t->name();
  // Names of parameterised tests contain '/', which would be taken for directories in the path.
  for (char& c : who)
    if (c == '/') c = '_';
  mkdir((std::string(KAV2D_BIN_DIR) + "/test_runs").c_str(), 0755);
  return std::string(KAV2D_BIN_DIR) + "/test_runs/" + who + "_" + name;
}

void reset_records(int maxmat) {
  init_build(maxmat);  // per-segment tables: resized and zero-filled
  // Records of plain values go back to their start state.
  STRCNT = STRCNT_t{};
  NETWRK = NETWRK_t{};
  FLDPAR = FLDPAR_t{};
  GNDPAR = GNDPAR_t{};
  GNDELEC = GNDELEC_t{};
  PLTFLG = PLTFLG_t{};
  CPLDAT = CPLDAT_t{};
  COMCNT = COMCNT_t{};
  COMTXT = COMTXT_t{};
  MATSTO = MATSTO_t{};
  RUNSTA = RUNSTA_t{};
  SEGBAS = SEGBAS_t{};
  SWAVE = SWAVE_t{};
  SRCELM = SRCELM_t{};
  KPARM = KPARM_t{};
  ZINTP = ZINTP_t{};
  GWIPAR = GWIPAR_t{};
  GRIDTAB = GRIDTAB_t{};
  SOMPAR = SOMPAR_t{};
  SOMPTH = SOMPTH_t{};
  empty_gridint_cache();
  SYMROT = SYMROT_t{};
  // Plain values kept beside the tables.
  SEGGEO.WAVLEN = 0;
  LOADZ.NLOADC = 0;
  LOADZ.LDNGF = 0;
  EXCIT.NSLP = EXCIT.NAPP = EXCIT.NSLPC = 0;
  // Has to follow the reset of STRCNT above, which would wipe it.
  STRCNT.NDIM = maxmat;
}

static void close_scratch_units() {
  for (int u = 11; u <= 16; ++u) scratch_close(u);
}

ScratchDir::ScratchDir() {
  // One directory per test, named after it: a death test's child is a fresh
  // process of the same test and works in the directory its parent cleans.
  dir = test_scratch_path("scratch_dir");
  // Clears what an interrupted run left, since mkdir fails on an existing directory. Two of these
  // objects alive in one test would share the path, and the second would delete the first one's
  // files.
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
  char buf[4096];
  old = getcwd(buf, sizeof buf);
  close_scratch_units();
  EXPECT_EQ(chdir(dir.c_str()), 0);
}

ScratchDir::~ScratchDir() {
  close_scratch_units();
  // Goes back first, so that the process does not stand in a directory that is being removed.
  EXPECT_EQ(chdir(old.c_str()), 0);
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

std::string failure_line(const std::string& reason, const std::string& report) {
  std::string why;
  for (char c : reason) {
    // Drops leading blanks and all but the first of a run; the loop below removes one left at the
    // end. "  STEP   SIZE " becomes "STEP SIZE".
    if (c == ' ' && (why.empty() || why.back() == ' ')) continue;
    why += c;
  }
  while (!why.empty() && why.back() == ' ') why.pop_back();
  return "kav2d: run stopped: " + why + "; the report is in " + report + "\n";
}
