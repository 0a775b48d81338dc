// FORMAT interpreter and the list-directed and free-format writers.
//
// A FORMAT text is parsed once into a tree of edit descriptors (Node).
// Rendering walks the tree with the value list, building one record at a
// time: the record is a character buffer and a current column; nX only
// moves the column, so skips at the end of a record leave no blanks.
#include "shared/fmt.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/runtime.hpp"
#include "shared/verify.hpp"

namespace {

// One edit descriptor, or a parenthesised group of them.
struct Node {
  enum Type { GROUP, TEXT, SKIP, INT, FIX, EXP, CHAR, SCALE, SLASH, DOLLAR } type = GROUP;
  int repeat = 1;      // repeat count (groups and data descriptors)
  int w = 0, d = 0;    // field width and decimals; CHAR with w 0 is plain "A"
  int k = 0;           // SCALE: the scale factor; SKIP: columns
  std::string text;    // TEXT: quoted or Hollerith text
  std::vector<Node> children;  // GROUP
};

bool is_data(Node::Type t) {
  return t == Node::INT || t == Node::FIX || t == Node::EXP || t == Node::CHAR;
}

// ---------------------------------------------------------------- parsing

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Node parse() {
    skip_blanks();
    KAV_VERIFY(p_ < s_.size() && s_[p_] == '(', "FORMAT text must begin with '('");
    ++p_;
    Node root = group_body();
    skip_blanks();
    KAV_VERIFY(p_ == s_.size(), "FORMAT text has characters after its closing ')'");
    return root;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;

  void skip_blanks() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  char peek() {
    skip_blanks();
    return p_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[p_]))) : '\0';
  }
  bool digit_next() {
    skip_blanks();
    return p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]));
  }
  int number() {
    skip_blanks();
    KAV_VERIFY(p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_])),
               "FORMAT text: number expected");
    int n = 0;
    while (true) {
      skip_blanks();
      if (p_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[p_]))) break;
      n = n * 10 + (s_[p_] - '0');
      KAV_VERIFY(n < 100000, "FORMAT text: number too large");
      ++p_;
    }
    return n;
  }

  // The descriptors up to and including the matching ')'.
  Node group_body() {
    Node g;
    g.type = Node::GROUP;
    while (true) {
      char c = peek();
      KAV_VERIFY(c != '\0', "FORMAT text: missing ')'");
      if (c == ')') {
        ++p_;
        return g;
      }
      if (c == ',') {
        ++p_;
        continue;
      }
      g.children.push_back(item());
    }
  }

  Node item() {
    Node n;
    bool neg = false, has_num = false;
    int num = 1;
    char c = peek();
    if (c == '-' || c == '+') {
      neg = c == '-';
      ++p_;
      c = peek();
      KAV_VERIFY(std::isdigit(static_cast<unsigned char>(c)), "FORMAT text: sign without a number");
    }
    if (digit_next()) {
      num = number();
      has_num = true;
      c = peek();
    }
    if (neg) KAV_VERIFY(c == 'P', "FORMAT text: a signed number must precede P");
    ++p_;  // the descriptor letter or punctuation
    switch (c) {
      case '(': {
        n = group_body();
        n.repeat = num;
        return n;
      }
      case '\'':
      case '"': {
        n.type = Node::TEXT;
        while (true) {
          KAV_VERIFY(p_ < s_.size(), "FORMAT text: unterminated quoted text");
          char q = s_[p_++];
          if (q == c) {
            if (p_ < s_.size() && s_[p_] == c) {
              n.text += c;
              ++p_;
              continue;
            }
            break;
          }
          n.text += q;
        }
        return n;
      }
      case 'H': {
        KAV_VERIFY(has_num, "FORMAT text: H without a count");
        KAV_VERIFY(p_ + num <= s_.size(), "FORMAT text: Hollerith text runs past the end");
        n.type = Node::TEXT;
        n.text = std::string(s_.substr(p_, num));
        p_ += num;
        return n;
      }
      case 'X':
        n.type = Node::SKIP;
        n.k = num;
        return n;
      case 'P':
        KAV_VERIFY(has_num, "FORMAT text: P without a scale factor");
        n.type = Node::SCALE;
        n.k = neg ? -num : num;
        return n;
      case '/':
        n.type = Node::SLASH;
        n.repeat = num;
        return n;
      case '$':
        n.type = Node::DOLLAR;
        return n;
      case 'I':
        n.type = Node::INT;
        n.repeat = num;
        n.w = number();
        KAV_VERIFY(n.w > 0, "FORMAT text: I needs a width");
        return n;
      case 'F':
      case 'E':
        n.type = c == 'F' ? Node::FIX : Node::EXP;
        n.repeat = num;
        n.w = number();
        KAV_VERIFY(peek() == '.', "FORMAT text: F and E need w.d");
        ++p_;
        n.d = number();
        KAV_VERIFY(n.w > 0, "FORMAT text: F and E need a width");
        return n;
      case 'A':
        n.type = Node::CHAR;
        n.repeat = num;
        n.w = digit_next() ? number() : 0;
        return n;
      default:
        KAV_VERIFY(false, "FORMAT text: unknown edit descriptor");
    }
    return n;
  }
};

// ------------------------------------------------------------ field edits

// Decimal conversion of one double with `prec` digits after the point,
// fixed ('f') or with an exponent ('e'), exactly as printf's "%.*f" and
// "%.*e" make it (correctly rounded, ties to even on the exact binary
// value), of any length.
std::string cformat(char style, int prec, double x) {
  const auto fmt = style == 'f' ? std::chars_format::fixed : std::chars_format::scientific;
  char small[128];
  auto r = std::to_chars(small, small + sizeof small, x, fmt, prec);
  if (r.ec == std::errc()) return std::string(small, r.ptr);
  std::vector<char> b(static_cast<size_t>(prec) + 400);
  r = std::to_chars(b.data(), b.data() + b.size(), x, fmt, prec);
  KAV_VERIFY(r.ec == std::errc(), "decimal conversion fits its buffer");
  return std::string(b.data(), r.ptr);
}

std::string stars(int w) { return std::string(static_cast<size_t>(w), '*'); }

std::string right(const std::string& s, int w) {
  if (static_cast<int>(s.size()) >= w) return s;
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

// Infinity and NaN, as Fortran run times print them.
std::string non_finite(double x, int w) {
  std::string s;
  if (std::isnan(x)) {
    s = "NaN";
  } else {
    s = (x < 0) ? "-Infinity" : "Infinity";
    if (static_cast<int>(s.size()) > w) s = (x < 0) ? "-Inf" : "Inf";
  }
  return static_cast<int>(s.size()) > w ? stars(w) : right(s, w);
}

// Place the body (without sign) with its sign into a field of width w.
// `opt_zero`: the body begins with a "0" before the point that may be
// dropped when the field is too narrow for it.
std::string place(bool neg, std::string body, bool opt_zero, int w) {
  std::string s = (neg ? "-" : "") + body;
  if (static_cast<int>(s.size()) > w && opt_zero) s = (neg ? "-" : "") + body.substr(1);
  return static_cast<int>(s.size()) > w ? stars(w) : right(s, w);
}

// Iw: the integer right-justified in w columns.
std::string edit_I(long long v, int w) {
  std::string s = std::to_string(v);
  return static_cast<int>(s.size()) > w ? stars(w) : right(s, w);
}

// Fw.d with scale factor k: the value times 10^k in fixed point with d
// decimals; a zero before the point is kept when the field has room.  The
// decimal conversion is done by the C library (correctly rounded, ties to
// even on the exact binary value); the scale only moves the point.
std::string edit_F(double x, int w, int d, int k) {
  if (!std::isfinite(x)) return non_finite(x, w);
  bool neg = std::signbit(x);
  double a = std::fabs(x);
  // Digits of |x| with d+k decimals; moving the point k places right
  // leaves d decimals.
  int dk = d + k;
  std::string digits;
  int point;  // number of digits before the point in `digits`
  if (dk >= 0) {
    std::string s = cformat('f', dk, a);
    size_t dot = s.find('.');
    if (dot == std::string::npos) {
      digits = s;
      point = static_cast<int>(s.size());
    } else {
      digits = s.substr(0, dot) + s.substr(dot + 1);
      point = static_cast<int>(dot);
    }
    point += k;
  } else {
    // More negative scale than decimals: scale arithmetically.
    double v = a * std::pow(10.0, k);
    std::string s = cformat('f', d, v);
    size_t dot = s.find('.');
    digits = dot == std::string::npos ? s : s.substr(0, dot) + s.substr(dot + 1);
    point = dot == std::string::npos ? static_cast<int>(s.size()) : static_cast<int>(dot);
  }
  if (point <= 0) {
    digits = std::string(static_cast<size_t>(1 - point), '0') + digits;
    point = 1;
  }
  std::string ip = digits.substr(0, static_cast<size_t>(point));
  std::string fp = digits.substr(static_cast<size_t>(point), static_cast<size_t>(d));
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  return place(neg, ip + "." + fp, ip == "0", w);
}

// Ew.d with scale factor k: for k <= 0 "0." then -k zeros and d+k
// significant digits; for 0 < k < d+2 k digits, the point and d-k+1
// digits.  The exponent is "E" with sign and two digits, a sign and three
// digits past 99, asterisks past 999.
std::string edit_E(double x, int w, int d, int k) {
  if (!std::isfinite(x)) return non_finite(x, w);
  bool neg = std::signbit(x);
  double a = std::fabs(x);
  int sig = k <= 0 ? d + k : d + 1;
  if (sig < 1 || (k > 0 && k >= d + 2)) return stars(w);
  std::string digits;
  int e10 = 0;  // a = 0.digits * 10^e10
  if (a == 0) {
    digits.assign(static_cast<size_t>(sig), '0');
    e10 = k;  // printed exponent 0
  } else {
    std::string s = cformat('e', sig - 1, a);
    size_t epos = s.find('e');
    std::string m = s.substr(0, epos);
    for (char c : m)
      if (c != '.') digits += c;
    e10 = std::atoi(s.c_str() + epos + 1) + 1;
  }
  int ex = e10 - k;
  std::string body;
  if (k <= 0) {
    body = "0." + std::string(static_cast<size_t>(-k), '0') + digits;
  } else {
    body = digits.substr(0, static_cast<size_t>(k)) + "." + digits.substr(static_cast<size_t>(k));
  }
  int ax = ex < 0 ? -ex : ex;
  if (ax > 999) return stars(w);
  char eb[8];
  if (ax <= 99)
    std::snprintf(eb, sizeof eb, "E%c%02d", ex < 0 ? '-' : '+', ax);
  else
    std::snprintf(eb, sizeof eb, "%c%03d", ex < 0 ? '-' : '+', ax);
  return place(neg, body + eb, k <= 0, w);
}

// Aw: the leftmost w characters, or the text right-justified in w; plain A
// the text as it is.
std::string edit_A(const std::string& s, int w) {
  if (w == 0) return s;
  if (static_cast<int>(s.size()) >= w) return s.substr(0, static_cast<size_t>(w));
  return right(s, w);
}

}  // namespace

// ---------------------------------------------------------------- render

struct Format::Impl {
  Node root;
  int revert = 0;  // index of the last top-level group, 0 when none
  bool has_data = false;         // any data field at all
  bool revert_has_data = false;  // a data field from the reversion point on
};

namespace {

bool contains_data(const Node& n) {
  if (n.type == Node::GROUP) {
    for (const Node& c : n.children)
      if (contains_data(c)) return true;
    return false;
  }
  return is_data(n.type);
}

// One real or integer or text value; complex values are split into two.
struct Val {
  FItem::Kind kind;
  long long i;
  double r;
  const std::string* s;
};

struct Render {
  std::vector<Val> vals;
  size_t next = 0;
  std::vector<std::string> recs;
  std::string cur;
  size_t col = 0;  // current column (0-based) of the record
  int scale = 0;
  bool dollar = false;

  void put(const std::string& s) {
    if (cur.size() < col) cur.resize(col, ' ');
    cur.replace(col, std::min(s.size(), cur.size() - col), s);
    col += s.size();
  }
  void end_record() {
    recs.push_back(cur);
    cur.clear();
    col = 0;
  }

  std::string field(const Node& n, const Val& v) {
    switch (n.type) {
      case Node::INT:
        if (v.kind == FItem::INT) return edit_I(v.i, n.w);
        KAV_ASSERT(false, "integer field given a non-integer value");
        if (v.kind == FItem::REAL)
          return std::isfinite(v.r) ? edit_I(static_cast<long long>(v.r), n.w) : non_finite(v.r, n.w);
        return edit_A(*v.s, n.w);
      case Node::FIX:
      case Node::EXP: {
        double x;
        if (v.kind == FItem::REAL) {
          x = v.r;
        } else if (v.kind == FItem::INT) {
          KAV_ASSERT(false, "real field given an integer value");
          x = static_cast<double>(v.i);
        } else {
          KAV_ASSERT(false, "real field given a text value");
          return edit_A(*v.s, n.w);
        }
        return n.type == Node::FIX ? edit_F(x, n.w, n.d, scale) : edit_E(x, n.w, n.d, scale);
      }
      default: {  // CHAR
        if (v.kind == FItem::TEXT) return edit_A(*v.s, n.w);
        KAV_ASSERT(false, "text field given a number");
        char b[40];
        if (v.kind == FItem::INT)
          std::snprintf(b, sizeof b, "%lld", v.i);
        else
          std::snprintf(b, sizeof b, "%g", v.r);
        return edit_A(b, n.w);
      }
    }
  }

  // Process one node; false when a data descriptor finds no value left.
  bool run(const Node& n) {
    switch (n.type) {
      case Node::GROUP:
        for (int r = 0; r < n.repeat; ++r)
          for (const Node& c : n.children)
            if (!run(c)) return false;
        return true;
      case Node::TEXT:
        put(n.text);
        return true;
      case Node::SKIP:
        col += static_cast<size_t>(n.k);
        return true;
      case Node::SCALE:
        scale = n.k;
        return true;
      case Node::SLASH:
        for (int r = 0; r < n.repeat; ++r) end_record();
        return true;
      case Node::DOLLAR:
        dollar = true;
        return true;
      default:
        for (int r = 0; r < n.repeat; ++r) {
          if (next >= vals.size()) return false;
          put(field(n, vals[next++]));
        }
        return true;
    }
  }
};

}  // namespace

Format::Format(std::string_view text) : text_(text), impl_(std::make_unique<Impl>()) {
  impl_->root = Parser(text).parse();
  const auto& ch = impl_->root.children;
  for (size_t i = 0; i < ch.size(); ++i)
    if (ch[i].type == Node::GROUP) impl_->revert = static_cast<int>(i);
  impl_->has_data = contains_data(impl_->root);
  for (size_t i = static_cast<size_t>(impl_->revert); i < ch.size(); ++i)
    impl_->revert_has_data = impl_->revert_has_data || contains_data(ch[i]);
}

Format::~Format() = default;

std::vector<std::string> Format::records(const std::vector<FItem>& items, bool* left_open) const {
  Render R;
  R.vals.reserve(items.size() + 4);
  for (const FItem& it : items) {
    if (it.kind == FItem::CPLX) {
      R.vals.push_back({FItem::REAL, 0, it.r, nullptr});
      R.vals.push_back({FItem::REAL, 0, it.im, nullptr});
    } else {
      R.vals.push_back({it.kind, it.i, it.r, &it.s});
    }
  }
  // Values for a layout without data fields are a program fault; a
  // release build writes the layout once and drops them.
  KAV_ASSERT(R.vals.empty() || impl_->has_data, "values written with a FORMAT that has no data field");
  const auto& ch = impl_->root.children;
  size_t start = 0;
  bool going = true;
  while (going) {
    for (size_t i = start; i < ch.size() && going; ++i) going = R.run(ch[i]);
    if (!going || R.next >= R.vals.size()) break;
    // Values remain at the final parenthesis: a new record, and the layout
    // resumes at its last top-level group (or its start), scale kept.
    KAV_ASSERT(impl_->revert_has_data, "FORMAT reversion point has no data field");
    if (!impl_->revert_has_data) break;
    R.end_record();
    start = static_cast<size_t>(impl_->revert);
  }
  if (R.dollar) {
    R.recs.push_back(R.cur);
    if (left_open) *left_open = true;
  } else {
    R.end_record();
    if (left_open) *left_open = false;
  }
  return std::move(R.recs);
}

// ---------------------------------------------------------------- writers

namespace {

thread_local bool non_finite_allowed = false;  // set and read by the writing thread

// A report record that would carry a value that is not finite (where it is
// not allowed) is not written: the run stops with the message instead.
void check_finite(const TextUnit& u, const FList& items) {
  if (&u != &REPORT || non_finite_allowed) return;
  for (const FItem& it : items.v)
    if ((it.kind == FItem::REAL || it.kind == FItem::CPLX) &&
        !(std::isfinite(it.r) && std::isfinite(it.im)))
      stop_with_message(
          "ERROR - A RESULT IS NOT A FINITE NUMBER: A VALUE OF THE DATA IS BEYOND WHAT THE "
          "ARITHMETIC CARRIES");
}

}  // namespace

NonFiniteAllowed::NonFiniteAllowed(bool allow) : old_(non_finite_allowed) {
  non_finite_allowed = old_ || allow;
}
NonFiniteAllowed::~NonFiniteAllowed() { non_finite_allowed = old_; }

void write_formatted(TextUnit& u, const Format& f, const FList& items) {
  check_finite(u, items);
  bool open = false;
  std::vector<std::string> recs = f.records(items.v, &open);
  for (size_t i = 0; i < recs.size(); ++i) {
    if (open && i + 1 == recs.size())
      u.put_open(recs[i]);
    else
      u.put_record(recs[i]);
  }
}

namespace {

std::string printf_str(const char* fmt, double x) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, x);
  return b;
}

// A real of a list-directed record: 17 significant digits, fixed point for
// magnitudes from 0.1 up to 10^17, otherwise one digit before the point and a
// three-digit exponent.
std::string list_real(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x < 0 ? "-Infinity" : "Infinity");
  if (x == 0) return std::signbit(x) ? "-0.0000000000000000" : "0.0000000000000000";
  std::string r = printf_str("%.16E", x);
  size_t ep = r.find('E');
  int ex = std::atoi(r.c_str() + ep + 1);
  char b[64];
  if (ex >= -1 && ex < 17) {
    std::snprintf(b, sizeof b, "%.*f", 16 - ex, x);
    std::string s = b;
    if (s.find('.') == std::string::npos) s += '.';
    return s;
  }
  std::snprintf(b, sizeof b, "E%c%03d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
  return r.substr(0, ep) + b;
}

// A real of a plot record: 9 significant digits (%.9G), trailing zeros of
// the fraction dropped, and a point always shown: "1.", "0.5", "1.5E-05",
// "1.E+10".
std::string free_real(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x < 0 ? "-Infinity" : "Infinity");
  std::string s = printf_str("%.9G", x);
  size_t ep = s.find('E');
  std::string m = s.substr(0, ep), e = ep == std::string::npos ? "" : s.substr(ep);
  if (m.find('.') == std::string::npos) m += '.';
  return m + e;
}

}  // namespace

// List-directed record: a blank begins the record; texts are written as
// they are, with no separator between two texts; every other item is
// preceded by a blank separator, and a text after a number too.  Integers
// are right-justified in 11 columns (12 with the separator), reals as
// list_real, complex values as "(re,im)".  An empty list gives an empty
// record.
void write_list_directed(TextUnit& u, const FList& items) {
  check_finite(u, items);
  std::string rec;
  bool prev_text = false;
  for (size_t n = 0; n < items.v.size(); ++n) {
    const FItem& it = items.v[n];
    bool text = it.kind == FItem::TEXT;
    if (n == 0 || !text || !prev_text) rec += ' ';
    switch (it.kind) {
      case FItem::TEXT:
        rec += it.s;
        break;
      case FItem::INT:
        rec += right(std::to_string(it.i), 11);
        break;
      case FItem::REAL:
        rec += list_real(it.r);
        break;
      case FItem::CPLX:
        rec += "(" + list_real(it.r) + "," + list_real(it.im) + ")";
        break;
    }
    prev_text = text;
  }
  u.put_record(rec);
}

// Free-format plot record: every item is a blank and its text (integers as
// digits, reals as free_real, complex values as "(re,im)", texts as they
// are); an item that would reach column 80 begins a new record.
void write_free(TextUnit& u, const FList& items) {
  std::string rec;
  for (const FItem& it : items.v) {
    std::string t;
    switch (it.kind) {
      case FItem::TEXT:
        t = it.s;
        break;
      case FItem::INT:
        t = std::to_string(it.i);
        break;
      case FItem::REAL:
        t = free_real(it.r);
        break;
      case FItem::CPLX:
        t = "(" + free_real(it.r) + "," + free_real(it.im) + ")";
        break;
    }
    if (!rec.empty() && rec.size() + 1 + t.size() > 79) {
      u.put_record(rec);
      rec.clear();
    }
    rec += ' ';
    rec += t;
  }
  u.put_record(rec);
}
