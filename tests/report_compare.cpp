#include "tests/report_compare.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Replace the right-justified field printed after `tag` (its leading
// blanks and its value) by '#' characters.
void mask_after(std::string& rec, const std::string& tag) {
  for (std::size_t at = rec.find(tag); at != std::string::npos; at = rec.find(tag, at + 1)) {
    std::size_t i = at + tag.size();
    while (i < rec.size() && rec[i] == ' ') rec[i++] = '#';
    while (i < rec.size() && (digit(rec[i]) || rec[i] == '.' || rec[i] == '-' || rec[i] == '+' ||
                              rec[i] == '*' || rec[i] == 'E'))
      rec[i++] = '#';
  }
}

// One printed number of a record.
struct Number {
  std::size_t begin = 0, end = 0;  // columns [begin, end)
  double value = 0;
  bool integer = true;
  double unit = 0;  // one unit in the last printed place
};

// Length of the number starting at `i`, 0 when none starts there.  A number
// is [sign] digits [. digits] [exponent]; the exponent is E/D with an
// optional sign, or the sign and three digits that replace the letter when
// an exponent exceeds 99 ("1.00000-100").
std::size_t scan_number(const std::string& s, std::size_t i, Number& n) {
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t mant = i;
  while (i < s.size() && digit(s[i])) ++i;
  const std::size_t int_digits = i - mant;
  std::size_t decimals = 0;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && digit(s[j])) ++j;
    decimals = j - i - 1;
    if (int_digits + decimals > 0) {
      point = true;
      i = j;
    }
  }
  if (int_digits + decimals == 0) return 0;
  int exponent = 0;
  bool has_exp = false;
  if (point || int_digits > 0) {
    std::size_t j = i;
    if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
      ++j;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
      std::size_t k = j;
      while (k < s.size() && digit(s[k])) ++k;
      if (k > j) {
        has_exp = true;
        exponent = std::atoi(s.substr(i + 1, k - i - 1).c_str());
        i = k;
      }
    } else if (point && int_digits == 1 && j + 4 <= s.size() && (s[j] == '+' || s[j] == '-') &&
               digit(s[j + 1]) && digit(s[j + 2]) && digit(s[j + 3]) &&
               (j + 4 == s.size() || (!digit(s[j + 4]) && s[j + 4] != '.'))) {
      has_exp = true;
      exponent = std::atoi(s.substr(j, 4).c_str());
      i = j + 4;
    }
  }
  n.begin = start;
  n.end = i;
  n.integer = !point && !has_exp;
  // strtod reads "1.5E-03" directly; rebuild the letterless exponent form
  std::string m = s.substr(start, i - start);
  if (has_exp) {
    std::size_t e = m.find_first_of("EeDd");
    std::string base = e != std::string::npos ? m.substr(0, e) : m.substr(0, m.size() - 4);
    n.value = std::strtod(base.c_str(), nullptr) * std::pow(10.0, exponent);
  } else {
    n.value = std::strtod(m.c_str(), nullptr);
  }
  n.unit = std::pow(10.0, exponent - static_cast<int>(decimals));
  return i - start;
}

// Split a record into its numbers and the texts before, between and after
// them.  texts.size() == numbers.size() + 1.
void split(const std::string& rec, std::vector<Number>& nums, std::vector<std::string>& texts) {
  nums.clear();
  texts.assign(1, std::string());
  std::size_t i = 0;
  while (i < rec.size()) {
    Number n;
    std::size_t len = scan_number(rec, i, n);
    if (len == 0) {
      texts.back() += rec[i++];
      continue;
    }
    nums.push_back(n);
    texts.emplace_back();
    i += len;
  }
}

std::string rtrim(const std::string& s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string describe(const Number& a, const Number& b, const std::string& ra, const std::string& rb) {
  std::ostringstream o;
  o << "number ending in column " << a.end << ": " << ra.substr(a.begin, a.end - a.begin)
    << " against " << rb.substr(b.begin, b.end - b.begin);
  return o.str();
}

// Why two masked records differ; empty when they agree.
std::string record_difference(const std::string& ra, const std::string& rb,
                              const ReportTolerance& tol) {
  if (ra == rb) return {};
  std::vector<Number> na, nb;
  std::vector<std::string> ta, tb;
  split(ra, na, ta);
  split(rb, nb, tb);
  if (na.size() != nb.size()) {
    std::ostringstream o;
    o << na.size() << " numbers against " << nb.size();
    return o.str();
  }
  for (std::size_t k = 0; k < ta.size(); ++k) {
    // blanks before a number belong to its right-justified field: a
    // sign that comes or goes must not count as a text difference
    const bool before_number = k < na.size();
    const std::string xa = before_number ? rtrim(ta[k]) : ta[k];
    const std::string xb = before_number ? rtrim(tb[k]) : tb[k];
    if (xa != xb) return "text \"" + xa + "\" against \"" + xb + "\"";
    if (!before_number) break;
    const Number &a = na[k], &b = nb[k];
    if (a.end != b.end) return describe(a, b, ra, rb) + " (column shifted)";
    if (a.integer != b.integer) return describe(a, b, ra, rb) + " (different form)";
    if (a.integer) {
      if (a.value != b.value) return describe(a, b, ra, rb);
      continue;
    }
    const double allow = tol.abs_tol + tol.rel_tol * std::max(std::abs(a.value), std::abs(b.value)) +
                         tol.last_digits * std::max(a.unit, b.unit);
    // the slack keeps an allowance of exactly one printed unit from
    // failing on the binary rounding of the decimal values
    if (!(std::abs(a.value - b.value) <= allow * (1 + 1e-9))) return describe(a, b, ra, rb);
  }
  return {};
}

}  // namespace

std::vector<std::string> report_records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(i, e - i));
    i = e + 1;
  }
  return out;
}

std::string mask_report(const std::string& text, bool different_builds) {
  std::string out;
  for (std::string rec : report_records(text)) {
    if (rec.find("RUN TIME =") != std::string::npos) mask_after(rec, "RUN TIME =");
    if (rec.find("FILL=") != std::string::npos && rec.find("FACTOR=") != std::string::npos) {
      mask_after(rec, "FILL=");
      mask_after(rec, "FACTOR=");
    }
    if (different_builds) mask_after(rec, "MAXMAT=");
    out += rec;
    out += '\n';
  }
  return out;
}

ReportDifference compare_reports(const std::string& expected, const std::string& actual,
                                 const ReportTolerance& tol) {
  const auto ea = report_records(expected), eb = report_records(actual);
  const auto ma = report_records(mask_report(expected, tol.different_builds));
  const auto mb = report_records(mask_report(actual, tol.different_builds));
  ReportDifference d;
  const std::size_t n = std::min(ma.size(), mb.size());
  for (std::size_t r = 0; r < n; ++r) {
    std::string why = record_difference(ma[r], mb[r], tol);
    if (why.empty()) continue;
    d.same = false;
    d.record = static_cast<int>(r + 1);
    d.expected = ea[r];
    d.actual = eb[r];
    d.why = why;
    return d;
  }
  if (ma.size() != mb.size()) {
    d.same = false;
    d.record = static_cast<int>(n + 1);
    d.expected = n < ea.size() ? ea[n] : "<end of report>";
    d.actual = n < eb.size() ? eb[n] : "<end of report>";
    d.why = std::to_string(ma.size()) + " records against " + std::to_string(mb.size());
  }
  return d;
}

std::string ReportDifference::message() const {
  if (same) return "reports agree";
  std::ostringstream o;
  o << "first difference in record " << record << ": " << why << "\n  expected: |" << expected
    << "|\n  actual:   |" << actual << "|";
  return o.str();
}
