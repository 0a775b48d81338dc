// Times whole runs whose excitations are many right-hand sides of one
// factored matrix: a plane wave from 90 incidence angles on 2000 unknowns,
// 30 transmission lines (60 ports, the asymmetry check of 61 segments) with
// a voltage source and with 90 angles, and 35 angles out of core in the 500
// build.  Usage: excitation_bench DIR [DIR2]: DIR (and DIR2, for instance a
// build of an older version) holding kav2d-500 and kav2d-3000.  Each deck
// runs on all threads and on one (OMP_NUM_THREADS=1); prints the RUN TIME,
// FILL and FACTOR seconds of each report and whether the reports of the
// runs of one deck agree, timing records aside.  Runs in a fresh directory
// under /tmp, removed at the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The number after `key` in the first record holding it (-1 when none).
double value_after(const std::string& report, const std::string& key) {
  const auto p = report.find(key);
  return p == std::string::npos ? -1.0 : std::atof(report.c_str() + p + key.size());
}

// The report without its timing records.
std::string untimed(const std::string& report) {
  std::istringstream in(report);
  std::string out, rec;
  while (std::getline(in, rec))
    if (rec.find("RUN TIME =") == std::string::npos && rec.find("FILL=") == std::string::npos &&
        rec.find("CP TIME TAKEN") == std::string::npos)
      out += rec + "\n";
  return out;
}

// Parallel wires of `segs` segments, 0.1 wavelength apart.
std::string wires(int n, int segs, double len) {
  std::string d = "CM bench\nCE\n";
  char c[160];
  for (int w = 1; w <= n; ++w) {
    std::snprintf(c, sizeof c, "GW %d %d %g 0 %g %g 0 %g 0.001\n", w, segs, 0.1 * (w - 1), -len / 2,
                  0.1 * (w - 1), len / 2);
    d += c;
  }
  return d + "GE 0\nFR 0 1 0 0 299.8\n";
}

// 30 lines between the centres of neighbouring wires.
std::string lines(int segs) {
  std::string d;
  char c[160];
  for (int w = 1; w <= 30; ++w) {
    std::snprintf(c, sizeof c, "TL %d %d %d %d 50 0.3 0 0 0 0\n", w, segs / 2 + 1, w + 1,
                  segs / 2 + 1);
    d += c;
  }
  return d;
}

struct Deck {
  const char* name;
  std::string text;
  const char* build;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [DIR2]\n", argv[0]);
    return 2;
  }
  char tmpl[] = "/tmp/kav2d_excitation_bench_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  const std::string angles90 = "EX 1 10 9 0 0 0 0 10 40\nXQ\nEN\n";
  const Deck decks[] = {
      {"2000 unknowns, 90 plane-wave angles", wires(20, 100, 5.0) + angles90, "3000"},
      {"1000 unknowns, 30 lines, voltage source, asymmetry check",
       wires(40, 25, 1.25) + lines(25) + "EX 0 1 13 10 1.0\nXQ\nEN\n", "3000"},
      {"1000 unknowns, 30 lines, 90 plane-wave angles", wires(40, 25, 1.25) + lines(25) + angles90,
       "3000"},
      {"510 unknowns out of core, 35 angles, a line and a two-port",
       "CM bench\nCE\nSM 16 15 -0.5 -0.5 0 0.5 -0.5 0\nSC 0 0 0.5 0.5 0\n"
       "GW 1 15 0 0 0.1 0 0 0.6 0.001\nGW 2 15 0.3 0 0.1 0.3 0 0.6 0.001\nGE 0\n"
       "FR 0 1 0 0 299.8\nTL 1 8 2 8 50 0 0 0 0 0\nNT 1 3 2 3 0 -0.01 0 0 0 0.01\n"
       "EX 1 7 5 10 0 0 0 15 22.5\nXQ\nEN\n",
       "500"},
  };
  std::printf("%-58s %-6s %7s %8s %8s %8s\n", "deck", "build", "threads", "run s", "fill s",
              "factor s");
  for (const Deck& d : decks) {
    const std::string deck = std::string(dir) + "/in.deck";
    std::ofstream(deck) << d.text;
    std::string first;
    bool same = true;
    for (int b = 1; b < argc && b <= 2; ++b)
      for (const char* threads : {"", "1"}) {
        // The build directory as an absolute path (the runs are made in
        // the scratch directory), quoted for the shell; a run that leaves
        // no report reads as -1.
        char* full = realpath(argv[b], nullptr);
        const std::string build = full ? full : argv[b];
        std::free(full);
        const std::string cmd =
            std::string("cd ") + dir +
            " && rm -f report.out && printf 'in.deck\\nreport.out\\n' | " +
            (threads[0] ? std::string("OMP_NUM_THREADS=") + threads + " " : "") + "'" + build +
            "/kav2d-" + d.build + "' > /dev/null 2>&1; rm -f fort.*";
        if (std::system(cmd.c_str()) != 0) return 1;
        const std::string rep = read(std::string(dir) + "/report.out");
        std::printf("%-58s %-6s %7s %8.3f %8.3f %8.3f\n", d.name, b == 1 ? "DIR" : "DIR2",
                    threads[0] ? threads : "all", value_after(rep, "RUN TIME ="),
                    value_after(rep, "FILL="), value_after(rep, "FACTOR="));
        if (first.empty())
          first = untimed(rep);
        else
          same = same && untimed(rep) == first;
      }
    std::printf("%-58s reports %s\n", d.name, same ? "the same" : "DIFFER");
  }
  const std::string rm = std::string("rm -rf ") + dir;
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
