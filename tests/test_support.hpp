// Helpers shared by the tests: running a build on a deck in a scratch
// directory, and reading report columns.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DeckRun {
  int status = -1;          // exit status of the program
  std::string report;       // the report file
  std::string console;      // standard output (banner, prompts)
  std::string err;          // standard error
  int signal_sent = 0;      // the signal RunOptions sent to the run, 0 if none was
  std::string dir;          // scratch directory the run used
  std::vector<std::string> lines() const;  // report split into records
  // Owns `dir`: the directory goes when the last copy of the run does,
  // unless the test has failed (kept to look at) or KAV2D_KEEP_TEST_RUNS is
  // set.  Out-of-core runs leave hundreds of MB of scratch files in it.
  std::shared_ptr<void> dir_owner;
};

// Path of the executable of a build (5000, 3000, 1500 or 500).
std::string exe_path(int maxmat);

// Run a build on a deck: the deck is written to a fresh scratch directory,
// the two prompts are answered with its name and "report.out".
// `extra_files` are (name, content) pairs written beside the deck; a name
// ending in '/' makes a directory of that name.
DeckRun run_deck(const std::string& deck, int maxmat = 500,
                 const std::vector<std::pair<std::string, std::string>>& extra_files = {});

// Run a build with the given console input (for the prompt dialogue).
DeckRun run_console(const std::string& console_input, int maxmat,
                    const std::vector<std::pair<std::string, std::string>>& files);

// How a run's process is set up beyond its console input and files.
struct RunOptions {
  std::string stdout_path;  // standard output; empty: console.out in the run directory
  long long file_size_limit = -1;  // limit on every file written, bytes
  std::vector<std::pair<std::string, std::string>> symlinks;  // (name, target) in the run directory
  std::vector<std::string> fifos;  // FIFOs made in the run directory
  unsigned timeout_seconds = 0;    // > 0: the run is killed after this long (status -1)
  std::vector<std::string> read_only;  // files of the run directory made read-only (0444)
  // Started by root, for whom no file is read-only, the run drops to user
  // and group 65534 (status 125 when it may not, 127 when that user cannot
  // reach the executable); the run directory is opened to every user.
  bool unprivileged = false;
  // > 0: this signal is sent to the run once a file of the run directory
  // whose name begins with `signal_file` holds at least `signal_bytes`
  // bytes; a run that ends first is not signalled.
  int signal_number = 0;
  std::string signal_file;
  long long signal_bytes = 1;
  long long address_space_limit = -1;  // >= 0: RLIMIT_AS of the run, bytes
  // OMP_NUM_THREADS of the run: nullptr inherited, "" unset, else this count.
  const char* omp_num_threads = nullptr;
  std::vector<int> cpus;               // the CPUs the run may use; empty: inherited
  // Called with the run's process id while it runs, before it is waited
  // for (a report made a FIFO by `fifos` must be read here: it is not read
  // after the run).
  std::function<void(int pid, const std::string& dir)> while_running;
};

// Run a build with the given console input, files and process set-up.
// The run starts with every signal at its default disposition and none
// blocked, whatever the test process inherited: what the program does with
// a signal is its own doing.
DeckRun run_console_with(const std::string& console_input, int maxmat,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         const RunOptions& opts);

// A path in the build tree private to this test process (tests of one
// program run in parallel processes), for scratch reports and decks.
std::string test_scratch_path(const std::string& name);

// The names in a directory that begin with `prefix` (scratch files,
// temporary files a run may have left).
std::vector<std::string> names_beginning(const std::string& dir, const std::string& prefix);

// Read a whole file; empty when it does not exist.
std::string read_file(const std::string& path);

// The records of a text, without their newlines.
std::vector<std::string> split_lines(const std::string& text);

// Lines of the report that contain `needle`, with their record numbers.
std::vector<int> find_lines(const std::vector<std::string>& lines, const std::string& needle);

// The number in columns pos+1 .. pos+width of a report record (0 beyond
// its end).
double num(const std::string& line, std::size_t pos, std::size_t width);

// True when the record holds only blanks.
bool blank(const std::string& s);

// The whitespace-separated numbers at the head of a record, up to the first
// word that is not one.
std::vector<double> numbers(const std::string& rec);

// Index of the first record at or after `from` containing `needle`, or -1.
int find_from(const std::vector<std::string>& l, const std::string& needle, int from = 0);

// Set every global record to its start state for a build of `maxmat`
// (NDIM set to the build's MAXMAT, as the start-up does).
void reset_records(int maxmat = 500);

// A fresh directory of the running test's own, the current directory while
// the object lives, removed afterwards.  The scratch units 11 to 16 are closed on entry and
// on exit, so that their files "fort.11" .. "fort.16" are made in it.
struct ScratchDir {
  std::string old, dir;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// The line a failed run writes to standard error: the reason (a report
// record, its runs of blanks shown as one) and the report's file name.
std::string failure_line(const std::string& reason, const std::string& report = "report.out");
