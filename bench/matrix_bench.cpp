// Times the fill and the in-core factorisation of the interaction matrix
// for structures of about 500, 1000 and 2000 unknowns: parallel straight
// wires and a square wire grid.  Prints seconds, and GFLOP/s of the
// factorisation counted as 8 N^3 / 3 real operations.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

#include "engine/matrix_fill.hpp"
#include "engine/ngf_solve.hpp"
#include "engine/storage_plan.hpp"
#include "engine/symmetric_solve.hpp"
#include "shared/dims.hpp"
#include "shared/records.hpp"

namespace {

struct P3 {
  double x, y, z;
};
struct Seg {
  P3 a, b;
};

// Geometry records from end points (wavelengths), with the connection codes
// of coinciding ends: two ends name each other, three or more form a ring
// in increasing segment order (+j opposite-kind end of j, -j same kind).
void load(const std::vector<Seg>& s, double rad) {
  const int n = static_cast<int>(s.size());
  STRCNT = STRCNT_t{};
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = STRCNT.NSEGC = n;
  GNDPAR.IGND = 1;
  SEGGEO.WAVLEN = 1.0;
  LOADZ.NLOADC = 0;
  auto end = [&](int i, int e) { return e == 1 ? s[i - 1].a : s[i - 1].b; };
  auto same = [](P3 p, P3 q) {
    return std::abs(p.x - q.x) + std::abs(p.y - q.y) + std::abs(p.z - q.z) < 1e-9;
  };
  for (int i = 1; i <= n; ++i) {
    const P3 a = s[i - 1].a, b = s[i - 1].b;
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    SEGGEO.SEGX(i) = 0.5 * (a.x + b.x);
    SEGGEO.SEGY(i) = 0.5 * (a.y + b.y);
    SEGGEO.SEGZ(i) = 0.5 * (a.z + b.z);
    SEGGEO.SEGLEN(i) = len;
    SEGGEO.SEGRAD(i) = rad;
    SEGGEO.SEGCX(i) = dx / len;
    SEGGEO.SEGCY(i) = dy / len;
    SEGSZ.SEGCZ(i) = dz / len;
  }
  for (int i = 1; i <= n; ++i)
    for (int e = 1; e <= 2; ++e) {
      // members of the junction at this end, in segment order
      std::vector<std::pair<int, int>> m;
      for (int j = 1; j <= n; ++j)
        for (int f = 1; f <= 2; ++f)
          if (same(end(i, e), end(j, f))) m.push_back({j, f});
      int code = 0;
      if (m.size() > 1) {
        size_t t = 0;
        while (m[t] != std::make_pair(i, e)) ++t;
        const auto nx = m[(t + 1) % m.size()];
        code = nx.second != e ? nx.first : -nx.first;
      }
      (e == 1 ? SEGGEO.JCON1(i) : SEGGEO.JCON2(i)) = code;
    }
}

// nw parallel wires along z, 50 segments of 0.05 wavelength each, 0.3 apart.
std::vector<Seg> straight_wires(int nw) {
  std::vector<Seg> s;
  for (int w = 0; w < nw; ++w)
    for (int k = 0; k < 50; ++k) {
      const double x = 0.3 * w;
      s.push_back({{x, 0.0, -1.25 + 0.05 * k}, {x, 0.0, -1.25 + 0.05 * (k + 1)}});
    }
  return s;
}

// m x m square cells of side 0.1 wavelength in the plane z = 0, one
// segment per cell edge: 2 m (m + 1) segments.
std::vector<Seg> wire_grid(int m) {
  std::vector<Seg> s;
  const double h = 0.1;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i < m; ++i) {
      s.push_back({{i * h, j * h, 0.0}, {(i + 1) * h, j * h, 0.0}});
      s.push_back({{j * h, i * h, 0.0}, {j * h, (i + 1) * h, 0.0}});
    }
  return s;
}

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void bench(const char* name, const std::vector<Seg>& s) {
  load(s, 0.001);
  const int n = STRCNT.NSEG;
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  const double t0 = now();
  FILLZ(n, CMAT.data(), 1.0, 0);
  const double t1 = now();
  SYMFAC(n, n, CMAT.data(), PIVIDX.data(), MAINSAV.SOLWK.data(), 11, 12, 13, 14);
  const double t2 = now();
  std::vector<cplx> b(n, cplx(0.0, 0.0));
  b[n / 2] = cplx(1.0, 0.0);
  NGFSLV(CMAT.data(), CMAT.data(), CMAT.data(), CMAT.data(), b.data(), PIVIDX.data(), n, 0, n, 0,
         0, 0, n, 0);
  const double t3 = now();
  const double flops = 8.0 * n * double(n) * n / 3.0;
  std::printf("%-15s N=%5d  fill %8.3f s  factor %8.3f s  %6.2f GFLOP/s  solve %7.4f s\n", name,
              n, t1 - t0, t2 - t1, flops / (t2 - t1) / 1e9, t3 - t2);
  std::fflush(stdout);
}

// Peak resident memory of the process so far, in MiB.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
  // The 5000 build reserves 25e6 complex words for the matrix; a structure
  // of 100 segments must make only its own 100 x 100 of them resident.
  init_build(5000);
  const double before = peak_rss_mib();
  bench("100 segments", straight_wires(2));
  std::printf("5000 build, 100 segments: peak resident memory %.1f MiB (%.1f MiB before the "
              "fill; the whole matrix array would be %.0f MiB)\n",
              peak_rss_mib(), before, IRESRV * 16.0 / 1048576.0);
  for (int nw : {10, 20, 40}) bench("straight wires", straight_wires(nw));
  for (int m : {15, 22, 31}) bench("wire grid", wire_grid(m));
  return 0;
}
