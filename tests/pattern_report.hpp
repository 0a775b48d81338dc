// Reading the radiation-pattern and near-field sections of a report by the
// columns of their layouts.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

namespace patrep {

// One pattern line, laid out as
// (1X,F7.2,F9.2,3X,3F8.2,F11.5,F9.2,2X,A6,2(1P,E15.5,0P,F9.2)).
struct PatLine {
  double th, ph, g1, g2, gt, ar, tilt;
  std::string sense;
  double em, ep, fm, fp;
};

inline double num(const std::string& l, int from, int len) {
  return std::strtod(l.substr(from - 1, len).c_str(), nullptr);
}

inline bool parse_pattern_line(const std::string& l, PatLine& p) {
  if (l.size() != 120 || l.substr(17, 3) != "   " || l.substr(64, 2) != "  " || l[83] != 'E' ||
      l[107] != 'E')
    return false;
  p.th = num(l, 2, 7), p.ph = num(l, 9, 9);
  p.g1 = num(l, 21, 8), p.g2 = num(l, 29, 8), p.gt = num(l, 37, 8);
  p.ar = num(l, 45, 11), p.tilt = num(l, 56, 9);
  p.sense = l.substr(66, 6);
  p.em = num(l, 73, 15), p.ep = num(l, 88, 9), p.fm = num(l, 97, 15), p.fp = num(l, 112, 9);
  return true;
}

inline std::vector<PatLine> pattern_lines(const std::vector<std::string>& ls) {
  std::vector<PatLine> out;
  for (const auto& l : ls) {
    PatLine p;
    if (parse_pattern_line(l, p)) out.push_back(p);
  }
  return out;
}

// Values of every "AVERAGE POWER GAIN=" line.
inline std::vector<double> average_gains(const std::vector<std::string>& ls) {
  std::vector<double> out;
  for (const auto& l : ls) {
    const auto k = l.find("AVERAGE POWER GAIN=");
    if (k != std::string::npos) out.push_back(std::strtod(l.substr(k + 19, 12).c_str(), nullptr));
  }
  return out;
}

// One near-field point line, laid out as
// (2X,3(2X,F9.4),1X,3(3X,1P,E11.4,2X,0P,F7.2)): point, then modulus and
// phase of the three components.
struct NearLine {
  double x[3], mag[3], ph[3];
};
inline bool parse_near_line(const std::string& l, NearLine& n) {
  if (l.size() != 105 || l[46] != 'E') return false;
  for (int c = 0; c < 3; ++c) {
    n.x[c] = num(l, 5 + 11 * c, 9);
    n.mag[c] = num(l, 40 + 23 * c, 11);
    n.ph[c] = num(l, 53 + 23 * c, 7);
  }
  return true;
}

inline std::vector<NearLine> near_lines(const std::vector<std::string>& ls) {
  std::vector<NearLine> out;
  for (const auto& l : ls) {
    NearLine n;
    if (parse_near_line(l, n)) out.push_back(n);
  }
  return out;
}

}  // namespace patrep
