// The card reader: one 80-column card image into a mnemonic, integer
// fields and real fields, with the card-error stops.
#include "model/card_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"

namespace {

// The deck, unit 2.
std::FILE* deck_file = nullptr;

// Upper-cased image of the last card read, kept for the card-error text.
std::string last_card_image(80, ' ');

constexpr int CARD_COLS = 80;
constexpr int MAX_FIELDS = 12;  // slots of the field table
constexpr int CONV_LEN = 20;    // length of the conversion buffer

[[noreturn]] void card_error_stop() {
  const std::string reason = REPORT.last_text();  // the card error's message
  WRITE(REPORT, FMT("(' ***** TEXT -->  ',A80)"), last_card_image);
  stop_with_text("CARD ERROR", reason);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Signed decimal integer: optional sign, one or more digits, nothing else,
// within the 32-bit range.
bool convert_integer(const std::string& t, int& out) {
  std::size_t p = 0;
  bool neg = false;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) neg = (t[p++] == '-');
  if (p == t.size()) return false;
  long long v = 0;
  for (; p < t.size(); ++p) {
    if (!is_digit(t[p])) return false;
    v = v * 10 + (t[p] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Real number in the free-format forms: optional sign, digits with one
// decimal point (at least one digit), then optionally an exponent written
// as E or D with an optional sign, or as a bare sign, followed by digits.
// The text is rebuilt in C form and converted with correct rounding.
bool convert_real(const std::string& t, double& out) {
  std::size_t p = 0;
  std::string c;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) c += t[p++];
  int digits = 0, points = 0;
  for (; p < t.size(); ++p) {
    if (is_digit(t[p])) {
      ++digits;
    } else if (t[p] == '.') {
      if (++points > 1) return false;
    } else {
      break;
    }
    c += t[p];
  }
  if (digits == 0 || points != 1) return false;
  if (p < t.size()) {
    c += 'E';
    if (t[p] == 'E' || t[p] == 'D') {
      ++p;
      if (p < t.size() && (t[p] == '+' || t[p] == '-')) c += t[p++];
    } else if (t[p] == '+' || t[p] == '-') {
      c += t[p++];
    } else {
      return false;
    }
    int edigits = 0;
    for (; p < t.size(); ++p) {
      if (!is_digit(t[p])) return false;
      c += t[p];
      ++edigits;
    }
    if (edigits == 0) return false;
  }
  char* end = nullptr;
  double v = std::strtod(c.c_str(), &end);
  if (end != c.c_str() + c.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

void CAPS(const char* SRC, char* DST, int& NOUT, int LSRC, int LDST) {
  for (int i = 0; i < LSRC; ++i) {
    int code = static_cast<unsigned char>(SRC[i]);
    if (code > 95) code -= 32;
    DST[i] = static_cast<char>(code);
  }
  NOUT = LSRC;
}

bool open_deck(const std::string& name) {
  if (deck_file) {
    std::fclose(deck_file);
    deck_file = nullptr;
  }
  // Opened without waiting: a FIFO without a writer would block the open
  // for ever.  Only a regular file is a deck; a directory, a FIFO or a
  // device is refused like a missing file.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  std::FILE* f = fdopen(fd, "r");
  if (!f) {
    ::close(fd);
    return false;
  }
  deck_file = f;
  return true;
}

bool deck_identity(unsigned long long& dev, unsigned long long& ino) {
  if (!deck_file) return false;
  struct stat st;
  if (fstat(fileno(deck_file), &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

int read_deck_line(std::string& line) {
  line.clear();
  if (!deck_file) return -1;
  int ch;
  while ((ch = std::fgetc(deck_file)) != EOF && ch != '\n') {
    if (line.size() == MAX_DECK_LINE) {
      // Nothing longer is held in memory: the line is a card error.
      last_card_image.assign(80, ' ');
      for (std::size_t i = 0; i < 80; ++i) last_card_image[i] = line[i];
      int nout = 0;
      CAPS(last_card_image.data(), last_card_image.data(), nout, CARD_COLS, CARD_COLS);
      WRITE(REPORT, FMT("(/,/,' ***** CARD ERROR - RECORD LONGER THAN',I5,' CHARACTERS')"),
            static_cast<int>(MAX_DECK_LINE));
      card_error_stop();
    }
    line.push_back(static_cast<char>(ch));
  }
  if (ch == EOF) {
    if (std::ferror(deck_file)) return 1;
    if (line.empty()) return -1;
  }
  // A deck written with CR LF line ends reads like one with LF ends.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

void CRDFLD(int IUNIT, int NINT, int NREAL, char MNEM[2], int* INTS, double* REALS,
            int& IOSTAT) {
  std::string line;
  IOSTAT = read_deck_line(line);
  if (IOSTAT > 0) stop_with_message("ERROR READING THE INPUT DECK");
  if (IOSTAT < 0) {
    for (int k = 0; k < NINT; ++k) INTS[k] = 0;
    for (int k = 0; k < NREAL; ++k) REALS[k] = 0.0;
    return;
  }
  std::string card(CARD_COLS, ' ');
  for (std::size_t i = 0; i < line.size() && i < CARD_COLS; ++i) card[i] = line[i];
  int nout = 0;
  CAPS(card.data(), card.data(), nout, CARD_COLS, CARD_COLS);
  last_card_image = card;

  MNEM[0] = card[0];
  MNEM[1] = card[1];
  for (int k = 0; k < NINT; ++k) INTS[k] = 0;
  for (int k = 0; k < NREAL; ++k) REALS[k] = 0.0;

  // Field table: first and last column (0-based) of each field.
  int fbeg[MAX_FIELDS + 1], fend[MAX_FIELDS + 1];
  int nfld = 0;
  const int maxfld = NINT + NREAL;
  bool open = false;
  int col = 2;
  for (; col < CARD_COLS; ++col) {
    char ch = card[col];
    if (ch == '!') break;
    if (ch == ' ' || ch == ',') {
      if (open) fend[nfld - 1] = col - 1;
      open = false;
      continue;
    }
    if (!open) {
      if (nfld == maxfld) {
        WRITE(REPORT, FMT("(/,/,' ***** CARD ERROR - TOO MANY FIELDS IN RECORD')"));
        card_error_stop();
      }
      fbeg[nfld++] = col;
      open = true;
    }
  }
  // A field still open ends before the "!" or at column 80.
  if (open) fend[nfld - 1] = col - 1;
  if (nfld == 0) return;

  for (int k = 0; k < nfld && k < NINT; ++k) {
    std::string t = card.substr(fbeg[k], fend[k] - fbeg[k] + 1);
    bool ok = t.size() <= static_cast<std::size_t>(CONV_LEN);
    if (ok) {
      std::size_t pt = t.find('.');
      if (pt != std::string::npos) {
        if (pt != t.size() - 1) ok = false;
        else t.pop_back();
      }
    }
    if (ok) ok = convert_integer(t, INTS[k]);
    if (!ok) {
      WRITE(REPORT,
            FMT("(/,/,' ***** CARD ERROR - INVALID NUMBER AT INTEGER',' POSITION ',I1)"),
            k + 1);
      card_error_stop();
    }
  }
  for (int k = NINT; k < nfld; ++k) {
    std::string t = card.substr(fbeg[k], fend[k] - fbeg[k] + 1);
    if (t.find('.') == std::string::npos) {
      std::size_t e = t.find('E');
      t.insert(e == std::string::npos ? t.size() : e, 1, '.');
    }
    bool ok = t.size() <= static_cast<std::size_t>(CONV_LEN) && convert_real(t, REALS[k - NINT]);
    if (!ok) {
      WRITE(REPORT, FMT("(/,/,' ***** CARD ERROR - INVALID NUMBER AT REAL',' POSITION ',I1)"),
            k - NINT + 1);
      card_error_stop();
    }
  }
}

namespace {
// Read one card with as many integer and real fields as the caller has
// outputs; at end of input the mnemonic is `at_end`.
void read_card(int IUNIT, char MNEM[2], const char* at_end, std::initializer_list<int*> ifld,
               std::initializer_list<double*> vfld) {
  int ints[MAX_FIELDS];
  double reals[MAX_FIELDS];
  int iostat = 0;
  CRDFLD(IUNIT, static_cast<int>(ifld.size()), static_cast<int>(vfld.size()), MNEM, ints, reals,
         iostat);
  if (iostat < 0) {
    MNEM[0] = at_end[0];
    MNEM[1] = at_end[1];
  }
  int k = 0;
  for (int* p : ifld) *p = ints[k++];
  k = 0;
  for (double* p : vfld) *p = reals[k++];
}
}  // namespace

void GMCARD(int IUNIT, char MNEM[2], int& IFLD1, int& IFLD2, double& VFLD1, double& VFLD2,
            double& VFLD3, double& VFLD4, double& VFLD5, double& VFLD6, double& VFLD7) {
  read_card(IUNIT, MNEM, "GE", {&IFLD1, &IFLD2},
            {&VFLD1, &VFLD2, &VFLD3, &VFLD4, &VFLD5, &VFLD6, &VFLD7});
}

void CTCARD(int IUNIT, char MNEM[2], int& IFLD1, int& IFLD2, int& IFLD3, int& IFLD4,
            double& VFLD1, double& VFLD2, double& VFLD3, double& VFLD4, double& VFLD5,
            double& VFLD6) {
  read_card(IUNIT, MNEM, "EN", {&IFLD1, &IFLD2, &IFLD3, &IFLD4},
            {&VFLD1, &VFLD2, &VFLD3, &VFLD4, &VFLD5, &VFLD6});
}
