#include "shared/runtime.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/fmt.hpp"

namespace {
const auto kStart = std::chrono::steady_clock::now();

void flush_all() {
  REPORT.flush();
  PLOT.flush();
  CONSOLE.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

// Blanks at the ends dropped and runs of blanks inside made one: the
// columns of a report record mean nothing on the console.
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The message of the stop: the later of the report's and the console's
// last text records.
std::string_view last_message() {
  return CONSOLE.last_text_order() > REPORT.last_text_order() ? CONSOLE.last_text()
                                                             : REPORT.last_text();
}
}  // namespace

void write_failure_line(std::string_view reason) {
  static bool written = false;
  if (written) return;
  written = true;
  std::string why = squeezed(reason);
  if (why.empty()) why = "see the end of the report";
  const std::string where = !REPORT.name().empty() ? "; the report is in " + REPORT.name()
                                                   : "; no report was opened";
  std::fprintf(stderr, "kav2d: run stopped: %s%s\n", why.c_str(), where.c_str());
  std::fflush(stderr);
}

double run_clock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

void stop_run(int status) {
  if (status != 0) stop_run_because(last_message());
  flush_all();
  std::exit(status);
}

void stop_run_because(std::string_view reason) {
  flush_all();
  write_failure_line(reason);
  std::exit(STATUS_FAILED);
}

void stop_with_text(std::string_view text, std::string_view reason) {
  flush_all();
  write_failure_line(reason);
  std::fprintf(stderr, "STOP %.*s statement executed\n", static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
  std::exit(STATUS_FAILED);
}

void stop_with_message(std::string_view message) {
  REPORT.put_record(std::string(" ") + std::string(message));
  stop_run(STATUS_FAILED);
}
