// Near fields: the field at a point is the sum over every segment of its
// three current terms times the segment field kernels, and over every
// patch of its two tangential currents times the patch field kernels.
#include "results/near_field.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/matrix/matrix_elements.hpp"
#include "engine/fields/patch_fields.hpp"
#include "engine/fields/segment_efield.hpp"
#include "engine/fields/segment_hfield.hpp"
#include "engine/fields/thin_wire_kernels.hpp"
#include "model/segment_lookup.hpp"
#include "results/point_batches.hpp"
#include "shared/fmt.hpp"
#include "shared/kernel_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"

namespace {

const double DEGRAD = 0.01745329252;

// Radius of the wire that contains the point, so that a point inside a
// wire sees the field at the wire surface: the first segment i with
// |a| <= 0.5001 L_i and |P - c_i|^2 - a^2 <= 0.9 r_i^2, a = (P - c_i) . d_i.
double observation_radius(double x, double y, double z) {
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    const double dx = x - SEGGEO.SEGX(i), dy = y - SEGGEO.SEGY(i), dz = z - SEGGEO.SEGZ(i);
    const double a = dx * SEGGEO.SEGCX(i) + dy * SEGGEO.SEGCY(i) + dz * SEGSZ.SEGCZ(i);
    if (std::abs(a) > double(0.5001f) * SEGGEO.SEGLEN(i)) continue;
    const double r2 = dx * dx + dy * dy + dz * dz - a * a;
    if (r2 <= double(0.9f) * (SEGGEO.SEGRAD(i) * SEGGEO.SEGRAD(i))) return SEGGEO.SEGRAD(i);
  }
  return 0.0;
}

// Load patch k (index NDIM+1-k) and return its tangential currents
// c1 = t1 . J, c2 = t2 . J.
void load_patch(int k, cplx& c1, cplx& c2) {
  SRCELM_t& S = SRCELM;
  load_patch_source(k);
  const int e = STRCNT.NSEG + 3 * k;
  const cplx jx = CURVEC(e - 2), jy = CURVEC(e - 1), jz = CURVEC(e);
  c1 = S.ELCX * jx + S.ELCY * jy + S.ELCZ * jz;
  c2 = S.ELRAD * jx + S.ELT2Y * jy + S.ELT2Z * jz;
}

// Add A ELFLD(1..3) + B ELFLD(4..6) + C ELFLD(7..9) of segment i.
void add_segment_terms(int i, cplx& FX, cplx& FY, cplx& FZ) {
  const cplx A(CURCOF.CCAR(i), CURCOF.CCAI(i));
  const cplx B(CURCOF.CCBR(i), CURCOF.CCBI(i));
  const cplx C(CURCOF.CCCR(i), CURCOF.CCCI(i));
  const auto& E = SRCELM.ELFLD;
  FX += A * E(1) + B * E(4) + C * E(7);
  FY += A * E(2) + B * E(5) + C * E(8);
  FZ += A * E(3) + B * E(6) + C * E(9);
}

void add_patch_terms(cplx c1, cplx c2, cplx& FX, cplx& FY, cplx& FZ) {
  const auto& E = SRCELM.ELFLD;
  FX += c1 * E(1) + c2 * E(4);
  FY += c1 * E(2) + c2 * E(5);
  FZ += c1 * E(3) + c2 * E(6);
}

struct Point {
  double x, y, z;  // metres
};

// The points of a near-field grid in order: coordinate 3 outermost,
// coordinate 1 innermost; in spherical coordinates (r, phi, theta) the
// sines and cosines of theta and phi are taken once per value of their
// loop.  A count of 0 or less leaves the grid without a point.
class NearFieldGrid {
 public:
  explicit NearFieldGrid(const FLDPAR_t& F)
      : c1_(F.NFNX, F.NFX0, F.NFDX),
        c2_(F.NFNY, F.NFY0, F.NFDY),
        c3_(F.NFNZ, F.NFZ0, F.NFDZ),
        spherical_(F.NFCRD != 0),
        empty_(F.NFNX < 1 || F.NFNY < 1 || F.NFNZ < 1) {
    // Start as if a row and a plane had just ended.
    c1_.index = c1_.count;
    c2_.index = c2_.count;
  }
  bool next(Point& p) {
    if (empty_) return false;
    if (c1_.at_last()) {
      if (c2_.at_last()) {
        if (!c3_.advance()) return false;
        if (spherical_) {
          cth_ = std::cos(c3_.value * DEGRAD);
          sth_ = std::sin(c3_.value * DEGRAD);
        }
        c2_.restart();
      }
      c2_.advance();
      if (spherical_) {
        cph_ = std::cos(c2_.value * DEGRAD);
        sph_ = std::sin(c2_.value * DEGRAD);
      }
      c1_.restart();
    }
    c1_.advance();
    const double c1 = c1_.value;
    if (spherical_)
      p = {c1 * sth_ * cph_, c1 * sth_ * sph_, c1 * cth_};
    else
      p = {c1, c2_.value, c3_.value};
    return true;
  }

 private:
  GridAxis c1_, c2_, c3_;
  bool spherical_, empty_;
  double cth_ = 0, sth_ = 0, cph_ = 0, sph_ = 0;
};

}  // namespace

void PTEFLD(double OBSX, double OBSY, double OBSZ, cplx& FLDX, cplx& FLDY, cplx& FLDZ) {
  FLDX = FLDY = FLDZ = 0.0;
  const double obsrad = observation_radius(OBSX, OBSY, OBSZ);
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    load_segment_source(i);
    if (SRCELM.ELEK != 0) {
      SRCELM.ELEND1 = extended_end_code(i, 1);
      SRCELM.ELEND2 = extended_end_code(i, 2);
    }
    SEGFLD(OBSX, OBSY, OBSZ, obsrad, 1);
    add_segment_terms(i, FLDX, FLDY, FLDZ);
  }
  for (int k = 1; k <= STRCNT.NPAT; ++k) {
    cplx c1, c2;
    load_patch(k, c1, c2);
    for (int pass = 1; pass <= GNDPAR.IGND; ++pass) {
      SRCELM.ELIMG = pass;
      DIPFLD(OBSX, OBSY, OBSZ);
      add_patch_terms(c1, c2, FLDX, FLDY, FLDZ);
    }
  }
}

void PTHFLD(double OBSX, double OBSY, double OBSZ, cplx& FLDX, cplx& FLDY, cplx& FLDZ) {
  if (GNDPAR.IGTYP == 2) {
    // Over a Sommerfeld ground H = curl E / (-j omega mu) by central
    // differences; -1/(j 2 pi eta) per wavelength is (0, 4.2246e-4).
    const double d = double(0.001f);
    cplx ex[6], ey[6], ez[6];
    const double off[6][3] = {{d, 0, 0}, {-d, 0, 0}, {0, d, 0}, {0, -d, 0}, {0, 0, d}, {0, 0, -d}};
    for (int n = 0; n < 6; ++n)
      PTEFLD(OBSX + off[n][0], OBSY + off[n][1], OBSZ + off[n][2], ex[n], ey[n], ez[n]);
    const cplx f(0.0, double(4.2246e-4f));
    const double h = 2.0 * d;
    FLDX = f * ((ez[2] - ez[3]) - (ey[4] - ey[5])) / h;
    FLDY = f * ((ex[4] - ex[5]) - (ez[0] - ez[1])) / h;
    FLDZ = f * ((ey[0] - ey[1]) - (ex[2] - ex[3])) / h;
    return;
  }
  FLDX = FLDY = FLDZ = 0.0;
  const double obsrad = observation_radius(OBSX, OBSY, OBSZ);
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    load_segment_source(i);
    SEGHFLD(OBSX, OBSY, OBSZ, obsrad);
    add_segment_terms(i, FLDX, FLDY, FLDZ);
  }
  for (int k = 1; k <= STRCNT.NPAT; ++k) {
    cplx c1, c2;
    load_patch(k, c1, c2);
    PATHFLD(OBSX, OBSY, OBSZ);
    add_patch_terms(c1, c2, FLDX, FLDY, FLDZ);
  }
}

void NFGRID() {
  const FLDPAR_t& F = FLDPAR;
  const bool magnetic = F.NFKIND == 1;
  if (magnetic)
    WRITE(REPORT,
          FMT("(/,/,/,35X,32H- - - NEAR MAGNETIC FIELDS - - -,/,/,12X,14H-  LOCATION  -,21X,8H-  HX  -,15X,8H-  HY  -,15X,8H-  HZ  -,/,8X,1HX,10X,1HY,10X,1HZ,10X,9HMAGNITUDE,3X,5HPHASE,6X,9HMAGNITUDE,3X,5HPHASE,6X,9HMAGNITUDE,3X,5HPHASE,/,6X,6HMETERS,5X,6HMETERS,5X,6HMETERS,9X,6HAMPS/M,3X,7HDEGREES,7X,6HAMPS/M,3X,7HDEGREES,7X,6HAMPS/M,3X,7HDEGREES)"));
  else
    WRITE(REPORT,
          FMT("(/,/,/,35X,32H- - - NEAR ELECTRIC FIELDS - - -,/,/,12X,14H-  LOCATION  -,21X,8H-  EX  -,15X,8H-  EY  -,15X,8H-  EZ  -,/,8X,1HX,10X,1HY,10X,1HZ,10X,9HMAGNITUDE,3X,5HPHASE,6X,9HMAGNITUDE,3X,5HPHASE,6X,9HMAGNITUDE,3X,5HPHASE,/,6X,6HMETERS,5X,6HMETERS,5X,6HMETERS,8X,7HVOLTS/M,3X,7HDEGREES,6X,7HVOLTS/M,3X,7HDEGREES,6X,7HVOLTS/M,3X,7HDEGREES)"));

  const double wl = SEGGEO.WAVLEN;
  // The points of the grid in order, walked in batches: the fields and
  // records of a batch are computed on the threads and written in grid
  // order before the next batch is walked.
  NearFieldGrid grid(F);
  const KernelRecords start = KernelRecords::save();
  KernelRecords last = start;
  for_each_batch<Point>(grid, [&](const std::vector<Point>& pts) {
    const int n = static_cast<int>(pts.size());
    parallel_for(n, [&](int k) {
      start.restore();
      const double x = pts[k].x, y = pts[k].y, z = pts[k].z;
      // A point out of the kernels' phase range has no meaningful field.
      if (beyond_phase_range(x / wl) || beyond_phase_range(y / wl) || beyond_phase_range(z / wl))
        stop_with_message("ERROR - NEAR FIELD POINT TOO FAR IN WAVELENGTHS");
      cplx fx, fy, fz;
      if (magnetic)
        PTHFLD(x / wl, y / wl, z / wl, fx, fy, fz);
      else
        PTEFLD(x / wl, y / wl, z / wl, fx, fy, fz);
      const double mx = std::abs(fx), my = std::abs(fy), mz = std::abs(fz);
      const double px = ZPHASE(fx), py = ZPHASE(fy), pz = ZPHASE(fz);
      WRITE(REPORT, FMT("(2X,3(2X,F9.4),1X,3(3X,1P,E11.4,2X,0P,F7.2))"), x, y, z, mx, px, my, py,
            mz, pz);
      // The calling thread keeps the records of the grid's last point.
      if (k == n - 1) last = KernelRecords::save();
      if (PLTFLG.PLKIND != 2) return;
      const double coord = PLTFLG.PLOPT3 == 2 ? y : PLTFLG.PLOPT3 == 3 ? z : x;
      if (PLTFLG.PLOPT1 == 2) {
        switch (PLTFLG.PLOPT2) {
          case 1: WRITEFREE(PLOT, coord, mx, px); break;
          case 2: WRITEFREE(PLOT, coord, my, py); break;
          case 3: WRITEFREE(PLOT, coord, mz, pz); break;
          case 4: WRITEFREE(PLOT, coord, mx, px, my, py, mz, pz); break;
          default: break;
        }
      } else if (PLTFLG.PLOPT1 == 1) {
        switch (PLTFLG.PLOPT2) {
          case 1: WRITEFREE(PLOT, coord, fx); break;
          case 2: WRITEFREE(PLOT, coord, fy); break;
          case 3: WRITEFREE(PLOT, coord, fz); break;
          case 4: WRITEFREE(PLOT, coord, fx, fy, fz); break;
          default: break;
        }
      }
    });
  });
  last.restore();
}
