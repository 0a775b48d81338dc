// Report-record writer.
//
// Every fixed-column record of the report is written from a FORMAT text
// exactly as the layouts give it, e.g.
//   static const Format F("(1X,'***** DATA CARD NO.',I3,3X,A2,1X,I3,3(1X,I5),6(1X,1P,E12.5))");
//   WRITE(REPORT, F, ncard, mnem, i1, i2, i3, i4, f1, f2, f3, f4, f5, f6);
// or with the caching macro:  WRITE(REPORT, FMT("(...)"), ...);
//
// Edit descriptors: nX, Iw, Fw.d, kP, Ew.d, Aw, A, quoted and nH text, "/",
// "$" (record left open), repeat counts on descriptors and groups, reversion
// to the last top-level group, asterisks for a value that does not fit, no
// trailing blanks from trailing skips.  A FORMAT text is parsed once when
// its Format is constructed.
//
// Output follows the Fortran run-time conventions: a zero before the point
// of F and E (k <= 0) is printed when the field has room for it; a negative
// value that rounds to zero keeps its sign ("-0.000"), as does a negative
// zero; the decimal conversion is the C library's (correctly rounded, ties
// to even on the exact binary value).  The scale factor in force applies to
// E and F alike and is 0 at the start of every WRITE.
//
// The same units also take list-directed records (WRITELD: console
// messages) and the free-format records of the plot file (WRITEFREE):
//  - list-directed (as gfortran writes them): the record begins with a
//    blank; a text is written as it is, with no separator after another
//    text; every other item (and a text after a number) is preceded by one
//    blank; an integer is right-justified in 11 columns (12 with its
//    separator); a real has 17 significant digits, fixed point for
//    magnitudes from 0.1 to 10^17 ("1.0000000000000000"), otherwise one
//    digit before the point and a three-digit exponent
//    ("1.0000000000000000E-005"); a complex value is "(re,im)"; an empty
//    list writes an empty record.
//  - free format: each item is one blank and its text; integers as
//    digits; reals with 9 significant digits (C's %.9G), trailing zeros of
//    the fraction dropped and a point always shown, before the exponent
//    letter when there is one ("1.", "0.5", "-2.75", "1.5E-05", "1.E+10");
//    complex values as "(re,im)"; texts as they are; an item that would
//    reach column 80 begins a new record, so no record passes column 79.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "shared/complex.hpp"

// One value handed to a writer.
struct FItem {
  enum Kind { INT, REAL, TEXT, CPLX } kind = INT;
  long long i = 0;
  double r = 0, im = 0;
  std::string s;
};

// A value list built from the arguments of a WRITE call.  Complex values
// are two reals to a FORMAT and one parenthesised pair to the free-format
// writers; spans and vectors contribute each element in order.
class FList {
 public:
  std::vector<FItem> v;
  void add(int x) { push_int(x); }
  void add(long x) { push_int(x); }
  void add(long long x) { push_int(x); }
  void add(unsigned x) { push_int(x); }
  void add(unsigned long x) { push_int(static_cast<long long>(x)); }
  void add(unsigned long long x) { push_int(static_cast<long long>(x)); }
  void add(char c) { push_text(std::string(1, c)); }
  void add(double x) {
    FItem it;
    it.kind = FItem::REAL;
    it.r = x;
    v.push_back(std::move(it));
  }
  void add(const cplx& z) {
    FItem it;
    it.kind = FItem::CPLX;
    it.r = z.real();
    it.im = z.imag();
    v.push_back(std::move(it));
  }
  void add(const char* s) { push_text(std::string(s)); }
  void add(const std::string& s) { push_text(s); }
  void add(std::string_view s) { push_text(std::string(s)); }
  template <class T>
  void add(std::span<T> xs) {
    for (const auto& x : xs) add(x);
  }
  template <class T>
  void add(const std::vector<T>& xs) {
    for (const auto& x : xs) add(x);
  }

 private:
  void push_int(long long x) {
    FItem it;
    it.kind = FItem::INT;
    it.i = x;
    v.push_back(std::move(it));
  }
  void push_text(std::string s) {
    FItem it;
    it.kind = FItem::TEXT;
    it.s = std::move(s);
    v.push_back(std::move(it));
  }
};

// A parsed FORMAT text.
class Format {
 public:
  explicit Format(std::string_view text);
  ~Format();
  Format(const Format&) = delete;
  Format& operator=(const Format&) = delete;
  // Lay out the values as records, each without its newline.  When "$"
  // leaves the last record open, *left_open is set true.
  std::vector<std::string> records(const std::vector<FItem>& items,
                                   bool* left_open) const;
  const std::string& text() const { return text_; }

  struct Impl;

 private:
  std::string text_;
  std::unique_ptr<Impl> impl_;
};

// Parse a FORMAT text once per call site.
#define FMT(text)                          \
  ([]() -> const Format& {                 \
    static const Format kav_fmt_(text);    \
    return kav_fmt_;                       \
  }())

// A sequential text unit: the report, the console, the plot file.
// Every write is checked: a write that fails (a full disk, a file-size
// limit, an I/O error) stops the run at once through stop_on_write_error,
// naming the unit's file, rather than leaving a cut file behind a run that
// seems to have succeeded.
class TextUnit {
 public:
  explicit TextUnit(std::FILE* f = nullptr, std::string name = "")
      : f_(f), name_(std::move(name)) {}
  ~TextUnit();
  // Open a file by name, created or replaced for writing.  Returns false
  // when the open fails.
  bool open_write(const std::string& name);
  void attach(std::FILE* f, std::string name = "standard error") {
    f_ = f;
    name_ = std::move(name);
  }
  void close();
  bool is_open() const { return f_ != nullptr; }
  std::FILE* file() { return f_; }
  // Name of the file the unit was opened by, or the name given to an
  // attached stream; the write-error message and the failure line give it.
  const std::string& name() const { return name_; }
  // Write one whole record (a newline is added), or text that leaves the
  // record open.  The next write continues an open record; a record still
  // open when the unit is closed (or the program ends) is ended then.
  void put_record(std::string_view rec);
  void put_open(std::string_view text);
  void flush();
  // The last record written that holds more than blanks, and its place in
  // the order of such records over all units (0: none yet).  A fatal stop
  // names it on standard error as the reason of the stop.
  const std::string& last_text() const { return last_text_; }
  unsigned long last_text_order() const { return last_text_order_; }

 private:
  void note_text(std::string_view rec);
  std::FILE* f_ = nullptr;
  std::string name_;
  bool owned_ = false;
  bool open_record_ = false;
  std::string last_text_;
  unsigned long last_text_order_ = 0;
  // Stop the run when a write or flush of the unit failed.
  void check(bool ok);
};

extern TextUnit REPORT;   // unit 3, the report
extern TextUnit CONSOLE;  // unit 6, the console (standard output)
extern TextUnit PLOT;     // the plot-data file "PLTDAT.KAV"

// Open "PLTDAT.KAV" on its first use (a PL card or the geometry records of
// a GE card); it stays open until the program ends.  A failed open stops
// the run with a message: the plot records asked for could not be written.
void open_plot_file();

// A report never carries NaN or Infinity: a report record given a value
// that is not finite is not written; the run stops with a message instead
// (status 1).  Such a value means that some datum was
// beyond what the arithmetic carries.  The one layout where it has a
// meaning, an impedance or admittance of a port whose voltage or current
// is exactly zero, is written under a NonFiniteAllowed.
class NonFiniteAllowed {
 public:
  explicit NonFiniteAllowed(bool allow = true);
  ~NonFiniteAllowed();
  NonFiniteAllowed(const NonFiniteAllowed&) = delete;
  NonFiniteAllowed& operator=(const NonFiniteAllowed&) = delete;

 private:
  bool old_;
};

void write_formatted(TextUnit& u, const Format& f, const FList& items);
void write_list_directed(TextUnit& u, const FList& items);
void write_free(TextUnit& u, const FList& items);

template <class... A>
void WRITE(TextUnit& u, const Format& f, const A&... a) {
  FList l;
  (l.add(a), ...);
  write_formatted(u, f, l);
}

// List-directed record, as the console messages are written.
template <class... A>
void WRITELD(TextUnit& u, const A&... a) {
  FList l;
  (l.add(a), ...);
  write_list_directed(u, l);
}

// Free-format plot record: 9 significant digits, a point always shown,
// complex values as (re,im), records broken before column 80.
template <class... A>
void WRITEFREE(TextUnit& u, const A&... a) {
  FList l;
  (l.add(a), ...);
  write_free(u, l);
}
