// Times the out-of-core factorisation and solution of a matrix held in
// column blocks on the scratch files beside the in-core factorisation and
// solution of the same matrix, for N = 1000, 2000 and 3000 unknowns and the
// block widths the planner gives in the matrix areas of the 500 and 1500
// builds (where that build goes out of core, up to 40 blocks).  Prints seconds and the bytes of
// block records read and written, and the largest difference of the two solutions as a check.  Runs
// in a fresh directory under /tmp, removed at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/matrix/scratch_blocks.hpp"
#include "engine/matrix/out_of_core_lu.hpp"
#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "shared/dims.hpp"
#include "shared/fmt.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double mib(std::uint64_t bytes) { return bytes / 1048576.0; }

void bench(int n, int nrhs) {
  std::mt19937 g(1234 + n);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<cplx> m(static_cast<size_t>(n) * n);  // transposed layout, as filled
  for (auto& z : m) z = cplx(d(g), d(g));
  std::vector<cplx> b(static_cast<size_t>(n) * nrhs);
  for (auto& z : b) z = cplx(d(g), d(g));

  // In core: LUDEC and LUSOLV on the whole matrix.
  std::copy(m.begin(), m.end(), CMAT.data());
  std::vector<cplx> xin = b;
  const double t0 = now();
  LUDEC(n, CMAT.data(), PIVIDX.data(), n);
  const double t1 = now();
  for (int r = 0; r < nrhs; ++r)
    LUSOLV(n, CMAT.data(), PIVIDX.data(), xin.data() + static_cast<long>(n) * r, n);
  const double t2 = now();

  std::printf("N=%5d  in core: factor %7.3f s  solve %7.4f s  (%d right-hand sides)\n", n, t1 - t0,
              t2 - t1, nrhs);
  // Out of core: the blocks a plan for each build's matrix area would give.
  for (int build : {500, 1500}) {
    const int area = build * build;
    // only where this build goes out of core, and not past 40 blocks
    if (area / (2 * n) >= n || area / (2 * n) * 40 < n) continue;
    MATSTO = MATSTO_t{};
    MATSTO.MCASE = 3;
    MATSTO.NSCOL = std::min(n, area / (2 * n));
    block_rule(n, MATSTO.NSCOL, MATSTO.NSBLK, MATSTO.NSLAST);
    const long w = static_cast<long>(MATSTO.NSCOL) * n;
    scratch_rewind(11);
    for (int blk = 1; blk <= MATSTO.NSBLK; ++blk) {
      const long first = (blk - 1) * w;
      const long count = std::min<long>(w, static_cast<long>(m.size()) - first);
      std::fill(CMAT.data(), CMAT.data() + w, cplx(0.0, 0.0));
      std::copy(m.begin() + first, m.begin() + first + count, CMAT.data());
      BLKPUT(CMAT.data(), 11, 1, 2 * w);
    }
    scratch_rewind(11);
    std::vector<cplx> xout = b;
    const ScratchTraffic before = SCRATCH_TRAFFIC;
    const double t3 = now();
    BLKFAC(CMAT.data(), n, 1, MAINSAV.SOLWK.data(), 11, 12, 13, 14);
    BLKSWAP(CMAT.data(), n, 1, PIVIDX.data(), MAINSAV.SOLWK.data(), 12, 13, 14);
    const double t4 = now();
    const ScratchTraffic mid = SCRATCH_TRAFFIC;
    scratch_rewind(13);
    scratch_rewind(14);
    BLKSUBS(CMAT.data(), n, PIVIDX.data(), xout.data(), n, nrhs, 13, 14);
    const double t5 = now();
    const ScratchTraffic after = SCRATCH_TRAFFIC;

    double diff = 0, big = 0;
    for (size_t i = 0; i < xin.size(); ++i) {
      diff = std::max(diff, std::abs(xin[i] - xout[i]));
      big = std::max(big, std::abs(xin[i]));
    }
    std::printf(
        "         kav2d-%-4d area, %3d blocks of %4d columns: factor %7.3f s (read %8.1f MiB, "
        "written %8.1f MiB)  solve %7.4f s (read %7.1f MiB)  solutions differ by %.1e\n",
        build, MATSTO.NSBLK, MATSTO.NSCOL, t4 - t3, mib(mid.read - before.read),
        mib(mid.written - before.written), t5 - t4, mib(after.read - mid.read), diff / big);
    std::fflush(stdout);
  }
}

}  // namespace

int main() {
  init_build(3000);
  char tmpl[] = "/tmp/kav2d_ooc_bench_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  if (chdir(dir.c_str()) != 0) return 1;
  REPORT.open_write("report.out");  // the factorisation-time lines
  for (int n : {1000, 2000, 3000}) bench(n, 4);
  REPORT.close();
  for (int u = 11; u <= 16; ++u) scratch_close(u);
  const std::string rm = "rm -rf '" + dir + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
