// The rule on NaN and Infinity in a report of a run that ended with status
// 0: none, apart from the one layout where the quotient has a meaning.  A
// port line ("(2(1X,I5),1P,9E12.5)" or "(1X,I5,2H *,I4,1P,9E12.5)": tag,
// segment, V, I, Z = V/I, Y = I/V, power) whose voltage or current is
// exactly zero carries the quotient by zero as it is.
#pragma once
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace non_finite_rule {

inline bool field_value(const std::string& line, std::size_t col, double& v) {
  if (line.size() < col + 12) return false;
  const std::string f = line.substr(col, 12);
  char* end = nullptr;
  v = std::strtod(f.c_str(), &end);
  return end != f.c_str() && std::isfinite(v);
}

// A port line whose V or I is exactly zero, both finite.
inline bool zero_port_line(const std::string& line) {
  if (line.size() < 12 + 9 * 12) return false;
  double vr, vi, ir, ii;
  if (!field_value(line, 12, vr) || !field_value(line, 24, vi) || !field_value(line, 36, ir) ||
      !field_value(line, 48, ii))
    return false;
  return (vr == 0 && vi == 0) || (ir == 0 && ii == 0);
}

// The first line of a report that breaks the rule, or an empty string.
inline std::string first_offence(const std::string& report) {
  std::istringstream in(report);
  std::string l;
  while (std::getline(in, l))
    if ((l.find("NaN") != std::string::npos || l.find("Inf") != std::string::npos) &&
        !zero_port_line(l))
      return l.empty() ? std::string(" ") : l;
  return {};
}

}  // namespace non_finite_rule
