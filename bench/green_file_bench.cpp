// Cost of adding a few wires to a stored structure of 1000 unknowns against
// solving the whole structure again.  Runs a build's executable (argument
// 1, default ./kav2d-1500, run from the build directory) in a scratch
// directory on three decks: the whole structure, the stored part written
// with WG, and the few wires added to it after GF.  Prints the wall time of
// each run and its MATRIX TIMING line.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string grid() {
  // Ten parallel wires of 100 segments, two wavelengths long, 0.1 apart.
  std::string g;
  for (int w = 0; w < 10; ++w) {
    char line[128];
    std::snprintf(line, sizeof line, "GW %d 100 %.2f 0 -1 %.2f 0 1 0.001\n", w + 1, 0.1 * w,
                  0.1 * w);
    g += line;
  }
  return g;
}

// Four short wires: two near the grid, two joined to the ends of its wires.
const char* const kAdded =
    "GW 11 5 -0.1 0.05 -0.1 -0.1 0.05 0.1 0.001\nGW 12 5 1.0 0.05 -0.1 1.0 0.05 0.1 0.001\n"
    "GW 13 5 0 0 1 0 0 1.2 0.001\nGW 14 5 0.9 0 1 0.9 0 1.2 0.001\n";
const char* const kRun = "EX 0 1 50 0 1.0\nXQ\n";

double run(const std::string& exe, const std::string& dir, const std::string& name,
           const std::string& deck) {
  std::ofstream(dir + "/" + name + ".deck") << deck;
  const std::string cmd = "cd '" + dir + "' && printf '" + name + ".deck\\n" + name +
                          ".out\\n' | '" + exe + "' >/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (rc != 0) std::printf("%s: exit status %d\n", name.c_str(), WEXITSTATUS(rc));
  std::ifstream in(dir + "/" + name + ".out");
  std::string line, timing = "(no matrix timing)";
  while (std::getline(in, line))
    if (line.find("FILL=") != std::string::npos) timing = line.substr(line.find("FILL="));
  std::printf("%-28s %8.3f s   %s\n", name.c_str(), s, timing.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : "./kav2d-1500";
  if (exe.find('/') != 0) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) exe = std::string(cwd) + "/" + exe;
  }
  char tmpl[] = "/tmp/green_file_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string fr = "FR 0 1 0 0 299.8\n";
  const double whole = run(exe, dir, "whole_structure",
                           "CM whole\nCE\n" + grid() + kAdded + "GE 0\n" + fr + kRun + "EN\n");
  run(exe, dir, "stored_part_with_WG", "CM stored\nCE\n" + grid() + "GE 0\n" + fr + "WG\nEN\n");
  const double added =
      run(exe, dir, "wires_added_after_GF", "CM added\nCE\nGF\n" + std::string(kAdded) +
                                                "GE 0\n" + kRun + "EN\n");
  std::printf("added / whole = %.3f\n", added / whole);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
