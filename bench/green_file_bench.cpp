// Cost of adding wires to a stored structure against solving the whole
// structure again: a few wires added to 1000 stored unknowns (build of
// argument 1, default ./kav2d-1500, run from the build directory), and 342
// added unknowns (300 segments near, two wires joined) to 3000 stored
// unknowns (argument 2, default ./kav2d-5000), each on all threads and on
// one.  Three decks per case in a scratch directory: the whole structure,
// the stored part written with WG, and the parts added to it after GF.
// Prints the wall time of each run and its MATRIX TIMING line (the last
// one: that of the added blocks after GF).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// n parallel wires of 100 segments from x = x0, 0.1 apart, z from z0 to
// z1, tags from tag.
std::string wires(int n, double x0, int tag, double z0 = -1, double z1 = 1) {
  std::string g;
  for (int w = 0; w < n; ++w) {
    char line[128];
    const double x = x0 + 0.1 * w;
    std::snprintf(line, sizeof line, "GW %d 100 %.2f 0 %g %.2f 0 %g 0.001\n", tag + w, x, z0, x, z1);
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
           const std::string& deck, const char* threads) {
  std::ofstream(dir + "/" + name + ".deck") << deck;
  const std::string env = threads ? std::string("OMP_NUM_THREADS=") + threads + " " : "";
  const std::string cmd = "cd '" + dir + "' && printf '" + name + ".deck\\n" + name +
                          ".out\\n' | " + env + "'" + exe + "' >/dev/null";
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

std::string absolute(std::string exe) {
  if (exe.find('/') != 0) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) exe = std::string(cwd) + "/" + exe;
  }
  return exe;
}

// The three runs of one case.
void bench_case(const std::string& exe, const std::string& dir, const std::string& stored,
                const std::string& added, const char* threads) {
  const std::string fr = "FR 0 1 0 0 299.8\n";
  const double whole = run(exe, dir, "whole_structure",
                           "CM whole\nCE\n" + stored + added + "GE 0\n" + fr + kRun + "EN\n",
                           threads);
  run(exe, dir, "stored_part_with_WG", "CM stored\nCE\n" + stored + "GE 0\n" + fr + "WG\nEN\n",
      threads);
  const double more = run(exe, dir, "parts_added_after_GF",
                          "CM added\nCE\nGF\n" + added + "GE 0\n" + kRun + "EN\n", threads);
  std::printf("added / whole = %.3f\n", more / whole);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string small = absolute(argc > 1 ? argv[1] : "./kav2d-1500");
  const std::string large = absolute(argc > 2 ? argv[2] : "./kav2d-5000");
  char tmpl[] = "/tmp/green_file_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string joined =
      "GW 110 20 0 0 1 0 0 1.4 0.001\nGW 111 20 1.0 0 1 1.0 0 1.4 0.001\n";
  for (const char* threads : {static_cast<const char*>(nullptr), "1"}) {
    std::printf("--- %s\n", threads ? "one thread" : "all threads");
    std::printf("1000 stored unknowns, four short wires added (%s)\n", small.c_str());
    bench_case(small, dir, wires(10, 0.0, 1), kAdded, threads);
    std::printf("3000 stored unknowns, 342 added (%s)\n", large.c_str());
    bench_case(large, dir, wires(30, 0.0, 1), wires(3, -0.3, 101, -0.9, 0.9) + joined, threads);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
