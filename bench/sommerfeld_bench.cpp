// Times the Sommerfeld ground tables (GRTAB) for three grounds, and the
// fill of the interaction matrix of horizontal wires near the ground over
// the Sommerfeld ground beside the same fill over the same ground in the
// reflection-coefficient approximation.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/ground/sommerfeld_tables.hpp"
#include "engine/matrix/matrix_fill.hpp"
#include "engine/matrix/storage_plan.hpp"
#include "shared/dims.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/records.hpp"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// nw straight wires along x at height h, 0.25 wavelength apart in y, each of
// ns segments of 0.05 wavelength joined end to end.
void horizontal_wires(int nw, int ns, double h) {
  STRCNT = STRCNT_t{};
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = STRCNT.NSEGC = nw * ns;
  SEGGEO.WAVLEN = 1.0;
  LOADZ.NLOADC = 0;
  int i = 0;
  for (int w = 0; w < nw; ++w) {
    for (int k = 0; k < ns; ++k) {
      ++i;
      SEGGEO.SEGX(i) = 0.05 * (k + 0.5);
      SEGGEO.SEGY(i) = 0.25 * w;
      SEGGEO.SEGZ(i) = h;
      SEGGEO.SEGLEN(i) = 0.05;
      SEGGEO.SEGRAD(i) = 0.001;
      SEGGEO.SEGCX(i) = 1.0;
      SEGGEO.SEGCY(i) = 0.0;
      SEGSZ.SEGCZ(i) = 0.0;
      SEGGEO.JCON1(i) = k == 0 ? 0 : i - 1;
      SEGGEO.JCON2(i) = k == ns - 1 ? 0 : i + 1;
    }
  }
}

// The finite ground of relative permittivity eps, by method igtyp (0
// reflection coefficients, 2 Sommerfeld), as the environment step leaves it.
void ground(int igtyp, cplx eps) {
  GNDPAR.IGND = 2;
  GNDPAR.IGTYP = igtyp;
  GNDPAR.NRADW = 0;
  GNDPAR.GNDZR = 1.0 / std::sqrt(eps);
  SWAVE.SWZR = GNDPAR.GNDZR;
  SWAVE.SWZR2 = GNDPAR.GNDZR * GNDPAR.GNDZR;
  GNDPAR.GNDFR = igtyp == 2 ? (eps - 1.0) / (eps + 1.0) : cplx(1.0, 0.0);
}

double fill_seconds() {
  const int n = STRCNT.NSEG;
  MATSTO.IMAT = 0;
  MATPLAN(n, n, IRESRV, 0, 0);
  const double t0 = now();
  FILLZ(n, CMAT.data(), 1.0, 0);
  return now() - t0;
}

}  // namespace

int main() {
  init_build(5000);
  std::printf("GRTAB (257 grid points), median of 7 runs:\n");
  const cplx grounds[] = {{13.0, -0.3}, {10.0, -5.0}, {80.0, -4000.0}};
  for (cplx eps : grounds) {
    std::vector<double> t;
    for (int r = 0; r < 7; ++r) {
      const double t0 = now();
      GRTAB(10.0, eps.real(), eps.imag());
      t.push_back(now() - t0);
    }
    std::sort(t.begin(), t.end());
    std::printf("  eps = %8.1f %+9.1fj  %8.4f s\n", eps.real(), eps.imag(), t[3]);
  }
  std::printf("Fill over eps = 13 - 0.3j (wires 0.1 wavelength above the ground):\n");
  const cplx eps(13.0, -0.3);
  GRTAB(10.0, eps.real(), eps.imag());
  const int shapes[][2] = {{2, 50}, {6, 50}, {10, 50}};
  for (const auto& s : shapes) {
    horizontal_wires(s[0], s[1], 0.1);
    ground(0, eps);
    const double rc = fill_seconds();
    ground(2, eps);
    const double som = fill_seconds();
    std::printf("  N=%4d  reflection coefficients %8.3f s  Sommerfeld %8.3f s  ratio %5.2f\n",
                STRCNT.NSEG, rc, som, som / rc);
    std::fflush(stdout);
  }
  return 0;
}
