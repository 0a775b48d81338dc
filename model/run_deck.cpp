// The run driver: console start-up, the comment cards and the set-up of
// each structure, then the control-card loop.
#include "model/run_deck.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/matrix/storage_plan.hpp"
#include "model/card_reader.hpp"
#include "model/control_cards.hpp"
#include "model/geometry_input.hpp"
#include "shared/basis_records.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "shared/runtime.hpp"
#include "shared/signals.hpp"

namespace {

constexpr std::size_t NAME_LEN = 80;

// One line of console input (unit 5) as a file name of at most 80
// characters, padded with blanks.  false at end of input; a read error is
// taken as end of input, since asking again could loop for ever on a
// broken console.  A longer name is kept whole, for name_fits to refuse.
bool read_console_name(std::string& name) {
  std::string line;
  int ch;
  // An interrupt at the prompt ends the wait (the read fails with EINTR).
  stop_if_interrupted();
  while ((ch = std::fgetc(stdin)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
  if (ch == EOF) stop_if_interrupted();
  if (ch == EOF && (line.empty() || std::ferror(stdin))) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < NAME_LEN) line.resize(NAME_LEN, ' ');
  name = line;
  return true;
}

// A name longer than the prompt takes is refused: cut to 80 characters it
// would name another file, which might then be opened or replaced.
bool name_fits(const std::string& name) {
  const std::size_t n = name.find_last_not_of(' ');
  if (n == std::string::npos || n < NAME_LEN) return true;
  WRITELD(CONSOLE, "File name longer than 80 characters, not used:", name.substr(0, n + 1));
  return false;
}

// The name as a file name: trailing blanks dropped.
std::string trimmed(const std::string& name) {
  std::size_t n = name.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : name.substr(0, n + 1);
}

// The files a run writes by fixed name in the current directory: the plot
// file, the Green's-function file and the scratch units.
constexpr const char* FIXED_FILES[] = {"PLTDAT.KAV", "NGF2D.KAV", "fort.11", "fort.12",
                                       "fort.13",    "fort.14",   "fort.15", "fort.16"};

// The absolute name a path would have: its directory resolved (links, "."
// and ".."), its last component kept.  Empty when the directory does not
// resolve.
std::string resolved_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = realpath(dir.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  if (out.back() != '/') out += '/';
  return out + base;
}

// The fixed file that `path` names (by its resolved name, or by being the
// same file as one that exists), or nullptr.  Such a deck would be
// overwritten while it is read; such a report would be mixed with records
// of the other file.
const char* clashing_fixed_file(const std::string& path) {
  const std::string name = resolved_name(path);
  struct stat st, fixed;
  const bool exists = stat(path.c_str(), &st) == 0;
  for (const char* f : FIXED_FILES) {
    if (!name.empty() && name == resolved_name(f)) return f;
    if (exists && stat(f, &fixed) == 0 && fixed.st_dev == st.st_dev && fixed.st_ino == st.st_ino)
      return f;
  }
  return nullptr;
}

// Open the report (unit 3), created if absent.  Opening the deck itself as
// the report would destroy the deck, so that name is refused like a name
// that cannot be opened.  On failure `why` says why (the system's reason).
bool open_report(const std::string& path, std::string& why) {
  unsigned long long dev = 0, ino = 0;
  struct stat st;
  if (deck_identity(dev, ino) && stat(path.c_str(), &st) == 0 &&
      static_cast<unsigned long long>(st.st_dev) == dev &&
      static_cast<unsigned long long>(st.st_ino) == ino) {
    why = "it is the input file";
    return false;
  }
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    why = system_reason(EISDIR);
    return false;
  }
  errno = 0;
  if (REPORT.open_write(path)) return true;
  why = system_reason(errno);
  return false;
}

// Console banner, the two prompts and the opening of the deck and report.
void start_up() {
  WRITELD(CONSOLE);
  WRITELD(CONSOLE, "Vorantic, ", "double precision version (kav2d)");
  WRITELD(CONSOLE, "Method-of-moments analysis of wire antennas and scatterers");
  WRITELD(CONSOLE, "Batch solver of 80-column card decks");
  WRITELD(CONSOLE, "Maximum number of segments in core : MAXMAT=", MAXMAT);
  WRITELD(CONSOLE);
  WRITELD(CONSOLE, "Report and plot files are written to the current directory");
  WRITELD(CONSOLE, "V2.2  31-jan-2003   (maxLD=MaxSeg, MaxEX=99, MaxTL=64)");
  WRITELD(CONSOLE);

  std::string name;
  // Why the last output name was refused, once a deck has been opened: the
  // reason of the stop when the console input ends.
  std::string report_refused;
  for (;;) {
    WRITE(CONSOLE, FMT("(' ENTER NAME OF INPUT FILE >',$)"));
    // End of the console input before a deck and a report are open:
    // nothing can be run.
    if (!read_console_name(name))
      stop_run_because(report_refused.empty()
                           ? "the console input ended before an input file was opened"
                           : report_refused);
    report_refused.clear();
    if (!name_fits(name)) continue;
    if (const char* f = clashing_fixed_file(trimmed(name))) {
      WRITELD(CONSOLE, std::string("Input file refused: the run writes the file ") + f);
      continue;
    }
    if (!open_deck(trimmed(name))) {
      WRITELD(CONSOLE, "Error opening input-file:", name);
      continue;
    }
    bool have_report = false;
    report_refused = "the console input ended before a report was opened";
    for (;;) {
      WRITE(CONSOLE, FMT("(' ENTER NAME OF OUTPUT FILE >',$)"));
      if (!read_console_name(name)) break;  // back to the input-file prompt
      if (!name_fits(name)) continue;
      if (const char* f = clashing_fixed_file(trimmed(name))) {
        WRITELD(CONSOLE, std::string("Output file refused: the run writes the file ") + f);
        report_refused = "the report could not be opened: " + trimmed(name) +
                         ": the run writes the file " + f;
        continue;
      }
      std::string why;
      if (open_report(trimmed(name), why)) {
        have_report = true;
        break;
      }
      WRITELD(CONSOLE, "Error opening output-file:", name);
      const std::string what = "could not be opened: " + trimmed(name) + ": " + why;
      WRITELD(CONSOLE, "The report " + what);
      report_refused = "the report " + what;
    }
    if (have_report) break;
  }
  WRITELD(CONSOLE);
  RUNSTA.TSTART = run_clock();
  STRCNT.NDIM = MAXMAT;
}

// Comment cards CM ... CE: every card is echoed, five lines are kept.
void read_comments() {
  COMCNT.NCMLIN = 0;
  for (;;) {
    if (COMCNT.NCMLIN < MAXCML) ++COMCNT.NCMLIN;
    const int n = COMCNT.NCMLIN;
    std::string line;
    int st = read_deck_line(line);
    if (st > 0) stop_with_message("ERROR READING THE INPUT DECK");
    if (st < 0) stop_with_message("END OF THE INPUT DECK BEFORE THE CE CARD OF THE COMMENTS");
    line.resize(80, ' ');
    int nout = 0;
    CAPS(line.data(), RUNSTA.CMNEM, nout, 2, 2);
    std::vector<std::string> words;
    for (int k = 1; k <= 19; ++k) {
      ComWord& w = COMTXT.CELL(19 * (n - 1) + k);
      for (int c = 0; c < 4; ++c) w.c[c] = line[2 + 4 * (k - 1) + c];
      for (int c = 4; c < 8; ++c) w.c[c] = ' ';
      words.emplace_back(w.c, 4);
    }
    if (n == 1) {
      WRITE(REPORT, FMT("('1')"));
      WRITE(REPORT, FMT("(/,/,/,33X,'*********************************************',/,/,36X,'VORANTIC (KAV-2D)',/,/,33X,'*********************************************')"));
      WRITE(REPORT, FMT("(/,/,/,/,37X,'- - - - COMMENTS - - - -',/,/)"));
    }
    WRITE(REPORT, FMT("(25X,20A4)"), words);
    const std::string mnem(RUNSTA.CMNEM, 2);
    if (mnem == "CM") continue;
    if (mnem == "CE") return;
    WRITE(REPORT, FMT("(/,/,/,10X,'INCORRECT LABEL FOR A COMMENT CARD')"));
    stop_run(STATUS_FAILED);
  }
}

}  // namespace

void structure_setup() {
  RUNSTA.SAVSEG = 0;
  RUNSTA.SAVPAT = 0;
  read_comments();

  for (int i = 1; i <= STRCNT.NDIM; ++i) LOADZ.LOADIMP(i) = cplx(0, 0);
  RUNSTA.NCARD = 0;
  MATSTO.IMAT = 0;

  GEOMIN();
  RUNSTA.ICGRP = 1;

  if (MATSTO.IMAT != 0) {
    // A stored Green's-function structure was read: the new segments and
    // patches and the joins to the stored part are added unknowns.
    const STRCNT_t& S = STRCNT;
    NETWRK.NEQ = S.NSEGF + 2 * S.NPATF;
    NETWRK.NEQ2 = (S.NSEG - S.NSEGF) + 2 * (S.NPAT - S.NPATF) + SEGBAS.NNGFJS +
                  2 * SEGBAS.NNGFJP;
    // The pivot and solution vectors hold two unknowns per element of the
    // build; the join unknowns of a structure of patches can pass that.
    if (NETWRK.NEQ + NETWRK.NEQ2 > 2 * MAXMAT)
      stop_with_message("ERROR - N.G.F. - " + std::to_string(NETWRK.NEQ + NETWRK.NEQ2) +
                        " STORED AND NEW UNKNOWNS, MORE THAN THIS BUILD HOLDS (MAXMAT=" +
                        std::to_string(MAXMAT) + ")");
    NGFPLAN(NETWRK.NEQ, NETWRK.NEQ2, IRESRV, RUNSTA.LOCB, RUNSTA.LOCC, RUNSTA.LOCD,
            RUNSTA.LOCX);
  } else {
    NETWRK.NEQ = STRCNT.NSEG + 2 * STRCNT.NPAT;
    NETWRK.NEQ2 = 0;
    RUNSTA.LOCB = RUNSTA.LOCC = RUNSTA.LOCD = RUNSTA.LOCX = 1;
    MATSTO.ICASX = 0;
  }
  NETWRK.NEQSEC = STRCNT.NSEGC + 2 * STRCNT.NPATC;

  WRITE(REPORT, FMT("(/,/,/,/,/)"));

  set_request_defaults();
}

// Defaults of every control-card request.
void set_request_defaults() {
  PLTFLG.PLKIND = PLTFLG.PLOPT1 = PLTFLG.PLOPT2 = PLTFLG.PLOPT3 = 0;
  RUNSTA.IPROG = 1;
  RUNSTA.NFREQ = 1;
  RUNSTA.APXRNG = 1.0;
  RUNSTA.EKMODE = 0;
  FLDPAR.EXTYPE = 0;
  LOADZ.NLOADC = 0;
  NETWRK.NNETW = 0;
  FLDPAR.NFCRD = -1;
  RUNSTA.PTMODE = -2;
  RUNSTA.PQMODE = -1;
  GNDPAR.RPMODE = -1;
  GNDPAR.GNDZR = cplx(1, 0);
  RUNSTA.ZNMODE = 0;
  RUNSTA.NGFRSV = 0;
  CPLDAT.NCPSEG = 0;
  CPLDAT.ICPPAS = 0;
  RUNSTA.SIGNEG = 0;
  if (MATSTO.ICASX <= 0) {
    // Without a Green's-function file: 299.8 MHz (a wavelength of 1 m) over
    // free space.
    GNDELEC.FMHZ = double(299.8f);
    LOADZ.LDNGF = 0;
    GNDPAR.IGND = 1;
    GNDPAR.NRADW = 0;
    GNDPAR.IGTYP = 0;
  }
}

void RUNDECK() {
  start_up();
  for (;;) {
    structure_setup();
    control_card_loop();  // returns on NX for the next structure
  }
}
