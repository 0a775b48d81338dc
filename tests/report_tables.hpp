// Reading the segment tables, the antenna-input table and the power budget
// of a whole report by the columns of their layouts, and the small
// arithmetic the physics checks on them share.
#pragma once
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/pattern_report.hpp"
#include "tests/test_support.hpp"

namespace rtab {

using cplx = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEta = 376.730313;  // free-space impedance, ohms

// Frequency card for a wavelength of 1 m.
inline const std::string FREQ = "FR 0 1 0 0 299.792458\n";

// A whole deck: a comment card, the geometry, the one-metre frequency, the
// control cards and EN.
inline std::string deck(const std::string& geometry, const std::string& control) {
  return "CM physics check\nCE\n" + geometry + FREQ + control + "EN\n";
}

// Every segment table under `title` ("CURRENTS AND LOCATION", "CHARGE
// DENSITIES"), in order; lines (1X,2I5,3F9.4,F9.5,1X,1P,3E12.4,0P,F9.3):
// segment -> the complex value in columns 49-72.
inline std::vector<std::map<int, cplx>> segment_tables(const DeckRun& run,
                                                       const std::string& title) {
  const auto l = run.lines();
  std::vector<std::map<int, cplx>> out;
  for (int h : find_lines(l, title)) {
    int i = h;
    while (i < static_cast<int>(l.size()) && l[i].find("PHASE") == std::string::npos) ++i;
    std::map<int, cplx> t;
    for (++i; i < static_cast<int>(l.size()) && l[i].size() >= 93; ++i)
      t[std::atoi(l[i].substr(1, 5).c_str())] = {patrep::num(l[i], 49, 12),
                                                 patrep::num(l[i], 61, 12)};
    out.push_back(t);
  }
  return out;
}

inline std::vector<std::map<int, cplx>> current_tables(const DeckRun& run) {
  return segment_tables(run, "CURRENTS AND LOCATION");
}

// Input impedance of the first line of every antenna-input table:
// (2(1X,I5),1P,9E12.5), the impedance in the fifth and sixth numbers.
inline std::vector<cplx> input_impedances(const DeckRun& run) {
  const auto l = run.lines();
  std::vector<cplx> out;
  for (int h : find_lines(l, "ANTENNA INPUT PARAMETERS")) {
    int i = h + 1;
    while (i < static_cast<int>(l.size()) && l[i].find("NO.") == std::string::npos) ++i;
    ++i;
    if (i < static_cast<int>(l.size()))
      out.push_back({patrep::num(l[i], 61, 12), patrep::num(l[i], 73, 12)});
  }
  return out;
}

inline cplx polar_deg(double mag, double deg) { return std::polar(mag, deg * kPi / 180); }

// A value of the power budget, "INPUT POWER   = ..." and the like.
inline double budget(const DeckRun& run, const std::string& name) {
  const auto k = run.report.find(name);
  if (k == std::string::npos) return NAN;
  return std::strtod(run.report.c_str() + run.report.find('=', k) + 1, nullptr);
}

// Difference of two phases in degrees, brought into [-180, 180].
inline double phase_diff(double a, double b) {
  const double d = a - b;
  return d - 360 * std::round(d / 360);
}

inline double rel(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

}  // namespace rtab
