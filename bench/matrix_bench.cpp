// Times the fill and the in-core factorisation of the interaction matrix
// for structures of about 1000, 2000 and 4000 unknowns, a square wire grid
// and parallel straight wires, on one thread and on all.  Prints seconds,
// GFLOP/s of the factorisation counted as 8 N^3 / 3 real operations, and,
// where an optimised LAPACK is installed, the time of its zgetrf on the
// same matrix and thread count and the ratio of the two.  First the
// product kernel alone on each path, against the core's measured peak for
// separate multiplies and adds on that path.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>

#include "engine/matrix/in_core_lu.hpp"
#include "engine/matrix/lane_vectors.hpp"
#include "engine/matrix/product_kernel.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "shared/dims.hpp"
#include "shared/records.hpp"
#include "shared/thread_pool.hpp"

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

// zgetrf of an optimised LAPACK, looked up at run time so that the bench
// builds and runs without one (the solver never uses it: it pivots by
// |re| + |im|, not by the squared magnitude).
struct Lapack {
  using zgetrf_t = void (*)(const int*, const int*, cplx*, const int*, int*, int*);
  using threads_t = void (*)(int);
  using corename_t = char* (*)();
  zgetrf_t zgetrf = nullptr;
  threads_t set_threads = nullptr;
  corename_t corename = nullptr;
  const char* name = nullptr;
  Lapack() {
    for (const char* lib : {"libopenblas.so.0", "libopenblas.so", "libmkl_rt.so"}) {
      void* h = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
      if (!h) continue;
      zgetrf = reinterpret_cast<zgetrf_t>(dlsym(h, "zgetrf_"));
      set_threads = reinterpret_cast<threads_t>(dlsym(h, "openblas_set_num_threads"));
      corename = reinterpret_cast<corename_t>(dlsym(h, "openblas_get_corename"));
      if (zgetrf) {
        name = lib;
        return;
      }
    }
  }
};

// Seconds of zgetrf on a copy of the filled matrix with `threads` threads.
double zgetrf_time(const Lapack& lp, const std::vector<cplx>& a0, int n, int threads) {
  std::vector<cplx> a = a0;
  std::vector<int> ipiv(n);
  int info = 0;
  if (lp.set_threads) lp.set_threads(threads);
  const double t0 = now();
  lp.zgetrf(&n, &n, a.data(), &n, ipiv.data(), &info);
  return now() - t0;
}

// Seconds of one call of f.
template <class F>
double timed(F f) {
  const double t0 = now();
  f();
  return now() - t0;
}

bool same_bits(const cplx* a, const cplx* b, long n) { return std::memcmp(a, b, n * sizeof(cplx)) == 0; }

// Fill and factorisation of one structure on one thread and on all: the
// seconds, GFLOP/s of the factorisation, LUDEC's seconds where it is quick
// enough to wait for, zgetrf's when found, and a check that every variant
// gave the same bits.
void bench(const char* name, const std::vector<Seg>& s, const Lapack& lp) {
  load(s, 0.001);
  const int n = STRCNT.NSEG;
  const long nn = static_cast<long>(n) * n;
  const int all = thread_count();
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  const double flops = 8.0 * n * double(n) * n / 3.0;
  std::vector<cplx> filled, factors;
  std::vector<int> pivots;
  bool same = true;
  for (int threads : {1, all}) {
    set_thread_count(threads);
    const double fill = timed([&] { FILLZ(n, CMAT.data(), 1.0, 0); });
    if (filled.empty())
      filled.assign(CMAT.data(), CMAT.data() + nn);
    else
      same &= same_bits(filled.data(), CMAT.data(), nn);
    const double factor =
        timed([&] { LUDEC(n, CMAT.data(), PIVIDX.data(), n); });
    if (factors.empty()) {
      factors.assign(CMAT.data(), CMAT.data() + nn);
      pivots.assign(PIVIDX.data(), PIVIDX.data() + n);
    } else {
      same &= same_bits(factors.data(), CMAT.data(), nn) &&
              std::equal(pivots.begin(), pivots.end(), PIVIDX.data());
    }
    std::printf("%-14s N=%5d threads %2d  fill %7.3f s  factor %7.3f s %6.1f GFLOP/s", name, n,
                threads, fill, factor, flops / factor / 1e9);
    if (lp.zgetrf) {
      const double ref = zgetrf_time(lp, filled, n, threads);
      std::printf("  zgetrf %7.3f s %6.1f GFLOP/s  ratio %4.2f", ref, flops / ref / 1e9,
                  factor / ref);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  if (n <= 2100) {
    std::copy(filled.begin(), filled.end(), CMAT.data());
    const double t = timed([&] { LUDEC_by_columns(n, CMAT.data(), PIVIDX.data(), n); });
    same &= same_bits(factors.data(), CMAT.data(), nn) &&
            std::equal(pivots.begin(), pivots.end(), PIVIDX.data());
    std::printf("%-14s N=%5d column-by-column LUDEC %7.3f s %6.1f GFLOP/s\n", name, n, t,
                flops / t / 1e9);
  }
  std::printf("%-14s N=%5d %s\n", name, n,
              same ? "same bits on every thread count and path"
                   : "RESULTS DIFFER BETWEEN THREAD COUNTS OR FACTORISATIONS");
  std::fflush(stdout);
}

// The core's peak for separate multiplies and adds: a loop of 8
// multiplies and 8 adds per pass, every one independent of the others (each
// writes a register that no instruction of the loop reads), so that every
// multiply pipe and every add pipe can take one each cycle.  Seconds of
// `iters` passes; R names the registers (xmm, ymm or zmm).
#define KAV_PEAK_OPS(OP, R, D0, D1, D2, D3, D4, D5, D6, D7)                                   \
  OP " %%" R "14, %%" R "15, %%" R D0 "\n\t" OP " %%" R "14, %%" R "15, %%" R D1 "\n\t" OP     \
     " %%" R "14, %%" R "15, %%" R D2 "\n\t" OP " %%" R "14, %%" R "15, %%" R D3 "\n\t" OP     \
     " %%" R "14, %%" R "15, %%" R D4 "\n\t" OP " %%" R "14, %%" R "15, %%" R D5 "\n\t" OP     \
     " %%" R "14, %%" R "15, %%" R D6 "\n\t" OP " %%" R "14, %%" R "15, %%" R D7 "\n\t"
#define KAV_PEAK_LOOP(R)                                                                       \
  "vxorpd %%xmm14, %%xmm14, %%xmm14\n\tvxorpd %%xmm15, %%xmm15, %%xmm15\n\t1:\n\t"             \
  KAV_PEAK_OPS("vmulpd", R, "0", "1", "2", "3", "4", "5", "6", "7")                            \
  KAV_PEAK_OPS("vaddpd", R, "8", "9", "10", "11", "12", "13", "8", "9") "dec %0\n\tjnz 1b\n\t" \
  "vzeroupper"
#define KAV_PEAK_CLOBBERS                                                                       \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",     \
      "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc"
__attribute__((target("avx512f"))) double peak_avx512(long iters) {
  const double t0 = now();
  asm volatile(KAV_PEAK_LOOP("zmm") : "+r"(iters) : : KAV_PEAK_CLOBBERS);
  return now() - t0;
}
__attribute__((target("avx2"))) double peak_avx2(long iters) {
  const double t0 = now();
  asm volatile(KAV_PEAK_LOOP("ymm") : "+r"(iters) : : KAV_PEAK_CLOBBERS);
  return now() - t0;
}
// The portable path's 128-bit operations run on the same pipes; its peak
// is measured with their three-operand forms where the processor has them
// (the two-operand forms would need a register copy before each one).
__attribute__((target("avx"))) double peak_portable(long iters) {
  const double t0 = now();
  asm volatile(KAV_PEAK_LOOP("xmm") : "+r"(iters) : : KAV_PEAK_CLOBBERS);
  return now() - t0;
}

// Best of several runs of the peak loop on path p.
double peak_gflops(ProductPath p) {
  const long iters = 20000000;
  if (p == ProductPath::portable && !__builtin_cpu_supports("avx")) return 0.0;
  const int lanes = p == ProductPath::avx512 ? 8 : p == ProductPath::avx2 ? 4 : 2;
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep)
    best = std::min(best, p == ProductPath::avx512 ? peak_avx512(iters)
                          : p == ProductPath::avx2 ? peak_avx2(iters)
                                                   : peak_portable(iters));
  return 16.0 * lanes * iters / best / 1e9;
}

// The product kernel alone on one thread, every path the processor runs:
// C (m x n) -= A (m x 64) B (64 x n), the trailing update of one panel,
// against the core's peak for separate multiplies and adds on that path.
void bench_kernel() {
  const int m = 1536, n = 1536, k = 64;
  std::vector<cplx> A(static_cast<size_t>(m) * k), B(static_cast<size_t>(k) * n),
      C(static_cast<size_t>(m) * n);
  for (size_t i = 0; i < A.size(); ++i) A[i] = cplx(std::sin(0.1 * i), std::cos(0.3 * i));
  for (size_t i = 0; i < B.size(); ++i) B[i] = cplx(std::cos(0.7 * i), std::sin(0.2 * i));
  const ProductPath saved = product_path();
  for (ProductPath p : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512}) {
    if (!product_path_available(p)) continue;
    force_product_path(p);
    std::vector<double> pack;
    pack_product_lhs(m, k, A.data(), m, pack);
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep)
      best = std::min(best, timed([&] {
        product_subtract(m, n, k, pack.data(), B.data(), k, C.data(), m);
      }));
    const double g = 8.0 * m * double(n) * k / best / 1e9, peak = peak_gflops(p);
    std::printf("product kernel %-8s m=n=%d k=%d  %6.1f GFLOP/s", product_path_name(p), m, k, g);
    if (peak > 0.0)
      std::printf("  peak (separate multiply, add) %6.1f GFLOP/s  %3.0f %%", peak, 100.0 * g / peak);
    std::printf("\n");
  }
  force_product_path(saved);
  std::fflush(stdout);
}

// The factorisation alone of a pseudo-random matrix of order n on
// `threads` threads, best of several, against zgetrf on the same threads.
void bench_factor(int n, int threads, const Lapack& lp) {
  const long nn = static_cast<long>(n) * n;
  std::vector<cplx> a0(nn), a(nn);
  for (long i = 0; i < nn; ++i) a0[i] = cplx(std::sin(0.37 * i + 0.1), std::cos(0.91 * i));
  std::vector<int> ipvt(n);
  set_thread_count(threads);
  const double flops = 8.0 * n * double(n) * n / 3.0;
  double best = 1e30, ref = 1e30;
  const int reps = n <= 2000 ? 9 : 3;
  // All of ours first: OpenBLAS's threads keep spinning for a while after
  // a call and would take the cores from ours.
  for (int rep = 0; rep < reps; ++rep) {
    a = a0;
    best = std::min(best, timed([&] { LUDEC(n, a.data(), ipvt.data(), n); }));
  }
  for (int rep = 0; rep < reps && lp.zgetrf; ++rep)
    ref = std::min(ref, zgetrf_time(lp, a0, n, threads));
  std::printf("factor N=%5d threads %2d  %7.4f s %6.1f GFLOP/s  zgetrf %7.4f s %6.1f GFLOP/s  "
              "ratio %4.2f\n",
              n, threads, best, flops / best / 1e9, ref, flops / ref / 1e9, best / ref);
}

// The solve of nrhs right-hand sides with the factors of a pseudo-random
// matrix of order n on `threads` threads: one LUSOLV after another, the
// right-hand sides side by side on the threads (one LUSOLV each), and all
// at once (LUSOLV_many); best of several, with a check that all three
// give the same bits.
void bench_solve(int n, int nrhs, int threads) {
  const long nn = static_cast<long>(n) * n;
  std::vector<cplx> a(nn);
  for (long i = 0; i < nn; ++i) a[i] = cplx(std::sin(0.37 * i + 0.1), std::cos(0.91 * i));
  std::vector<int> ipvt(n);
  set_thread_count(0);
  LUDEC(n, a.data(), ipvt.data(), n);
  set_thread_count(threads);
  std::vector<cplx> b0(static_cast<size_t>(n) * nrhs), x1, x2, x3;
  for (size_t i = 0; i < b0.size(); ++i) b0[i] = cplx(std::cos(0.11 * i), std::sin(0.23 * i));
  const int reps = 5;
  double serial = 1e30, side = 1e30, many = 1e30;
  for (int rep = 0; rep < reps; ++rep) {
    x1 = b0;
    serial = std::min(serial, timed([&] {
                        for (int r = 0; r < nrhs; ++r)
                          LUSOLV(n, a.data(), ipvt.data(), x1.data() + static_cast<long>(n) * r, n);
                      }));
    x2 = b0;
    side = std::min(side, timed([&] {
                      parallel_for(nrhs, [&](int r) {
                        LUSOLV(n, a.data(), ipvt.data(), x2.data() + static_cast<long>(n) * r, n);
                      });
                    }));
    x3 = b0;
    many = std::min(many,
                    timed([&] { LUSOLV_many(n, a.data(), ipvt.data(), x3.data(), n, nrhs, n); }));
  }
  const size_t bytes = x1.size() * sizeof(cplx);
  const bool same = std::memcmp(x1.data(), x2.data(), bytes) == 0 &&
                    std::memcmp(x1.data(), x3.data(), bytes) == 0;
  std::printf(
      "solve N=%5d rhs %3d threads %2d  one by one %8.4f s  side by side %8.4f s  "
      "all at once %8.4f s  (%.1fx, %.1fx)  %s\n",
      n, nrhs, threads, serial, side, many, serial / many, side / many,
      same ? "same bits" : "RESULTS DIFFER");
}

// Peak resident memory of the process so far, in MiB.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

}  // namespace

// The path named by s (as product_path_name gives it, or avx2, avx512),
// the current one when s is null or names none.
ProductPath path_named(const char* s) {
  for (ProductPath p : {ProductPath::portable, ProductPath::avx2, ProductPath::avx512})
    if (s && (std::strcmp(s, product_path_name(p)) == 0 ||
              std::strcmp(s, p == ProductPath::avx2     ? "avx2"
                             : p == ProductPath::avx512 ? "avx512"
                                                        : "portable") == 0))
      return p;
  return product_path();
}

// With the argument "kernel" only the product kernel is timed; "factor N
// THREADS [PATH]" times the factorisation of a matrix of order N alone,
// on PATH (portable, avx2 or avx512) when it is given.
int main(int argc, char** argv) {
  // The 5000 build reserves 25e6 complex words for the matrix; a structure
  // of 100 segments must make only its own 100 x 100 of them resident.
  init_build(5000);
  const double before = peak_rss_mib();
  const Lapack lp;
  set_thread_count(1);
  load(straight_wires(2), 0.001);
  MATSTO.IMAT = 0;
  MATPLAN(STRCNT.NSEG, STRCNT.NSEG, IRESRV, 0, 0);
  FILLZ(STRCNT.NSEG, CMAT.data(), 1.0, 0);
  std::printf("5000 build, 100 segments: peak resident memory %.1f MiB (%.1f MiB before the "
              "fill; the whole matrix array would be %.0f MiB)\n",
              peak_rss_mib(), before, IRESRV * 16.0 / 1048576.0);
  set_thread_count(0);
  std::printf("product path %s, %d threads, optimised LAPACK: %s%s%s\n",
              product_path_name(product_path()), thread_count(), lp.name ? lp.name : "none",
              lp.corename ? ", kernels for " : "", lp.corename ? lp.corename() : "");
  if (argc > 3 && std::strcmp(argv[1], "factor") == 0) {
    const ProductPath p = path_named(argc > 4 ? argv[4] : nullptr);
    if (!product_path_available(p)) {
      std::printf("product path %s not available on this processor\n", product_path_name(p));
      return 1;
    }
    force_product_path(p);
    std::printf("factorisation on the %s path\n", product_path_name(p));
    bench_factor(std::atoi(argv[2]), std::atoi(argv[3]), lp);
    return 0;
  }
  if (argc > 4 && std::strcmp(argv[1], "solve") == 0) {
    bench_solve(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  bench_kernel();
  if (argc > 1 && std::strcmp(argv[1], "kernel") == 0) return 0;
  for (int m : {22, 31, 44}) bench("wire grid", wire_grid(m), lp);
  for (int nw : {20, 40, 80}) bench("parallel wires", straight_wires(nw), lp);
  return 0;
}
