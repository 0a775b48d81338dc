// Surface patches, stored from index NDIM downward: patch k at NDIM + 1 - k
// with centre, area, unit tangents t1 and t2 = n x t1 and the orientation
// sign SEGCZ (+1 as generated).
#include "model/patches.hpp"

#include <cmath>

#include "model/geometry_input.hpp"
#include "model/geometry_vectors.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

[[noreturn]] void zero_area_patch() {
  stop_with_message("PATCH DATA ERROR -- CORNERS OF THE PATCH ENCLOSE NO AREA");
}

// A quadrilateral whose triangles C1 C2 C3 or C1 C3 C4 have no area has no
// normal to compare, and fails the planarity test first.
[[noreturn]] void non_planar_patch() {
  WRITE(REPORT, FMT("(62H ERROR -- CORNERS OF QUADRILATERAL PATCH DO NOT LIE IN A PLANE)"));
  stop_run(STATUS_FAILED);
}

// New patches: one patch of the given shape, or a grid of parallelograms.
void add_patches(int PCNT1, int PCNT2, Vec3 C1, Vec3 C2, Vec3 C3, Vec3 C4) {
  STRCNT_t& S = STRCNT;
  const long count = PCNT1 > 0 ? static_cast<long>(PCNT1) * PCNT2 : 1;
  check_structure_room(S.NSEG, S.NPAT + count);
  S.NPAT = S.NPAT + 1;
  const int k0 = S.NPAT;
  const int shape = PCNT1 > 0 ? 2 : PCNT2;

  PatchRec r;
  Vec3 n, s1, s2;
  double A = 0;
  if (shape <= 1) {
    // Arbitrary patch: normal from elevation C2X and azimuth C2Y; t1 is
    // horizontal, or x when the normal is vertical.
    r.c = C1;
    r.area = C2.z;
    // A negative area would reverse the patch's normal, a zero one leave
    // its currents without meaning.
    if (!(r.area > 0.0))
      stop_with_message("PATCH DATA ERROR -- AREA OF THE PATCH IS NOT POSITIVE");
    const double el = C2.x, az = C2.y;
    n = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    const double rr = std::sqrt(n.x * n.x + n.y * n.y);
    r.t1 = rr >= 1.0E-6 ? Vec3{-n.y / rr, n.x / rr, 0.0} : Vec3{1.0, 0.0, 0.0};
  } else {
    s1 = C2 - C1;
    s2 = C3 - C2;
    if (PCNT1 > 0) {
      s1 = s1 / static_cast<double>(PCNT1);
      s2 = s2 / static_cast<double>(PCNT2);
    }
    const Vec3 m1 = cross(s1, s2);
    A = norm(m1);
    const double l1 = norm(s1);
    if (!(A > 0.0) || !(l1 > 0.0)) {
      if (shape == 4) non_planar_patch();
      zero_area_patch();
    }
    n = m1 / A;
    r.t1 = s1 / l1;
    if (shape == 2) {
      // Parallelogram: centre C1 + (s1 + s2)/2, area |s1 x s2|.
      r.c = C1 + 0.5 * (s1 + s2);
      r.area = A;
    } else if (shape == 4) {
      // Quadrilateral as the triangles C1 C2 C3 and C1 C3 C4: the centre is
      // their area-weighted centroid, the area their sum.
      const Vec3 m2 = cross(C3 - C1, C4 - C1);
      const double B = norm(m2);
      if (!(B > 0.0)) non_planar_patch();
      r.c = (A * (C1 + C2 + C3) + B * (C1 + C3 + C4)) / (3.0 * (A + B));
      r.area = (A + B) / 2.0;
      if (!(dot(n, m2) / B > double(0.9998f))) non_planar_patch();
    } else {
      // Triangle: centroid, half the parallelogram's area.
      r.c = (C1 + C2 + C3) / 3.0;
      r.area = A / 2.0;
    }
  }
  r.t2 = cross(n, r.t1);
  r.sign = 1.0;
  put_patch(k0, r);

  if (PCNT1 > 0) {
    // Grid along side 1 first, then along side 2.
    S.NPAT = static_cast<int>(S.NPAT + count - 1);
    int k = k0;
    for (int iy = 1; iy <= PCNT2; ++iy) {
      for (int ix = 1; ix <= PCNT1; ++ix) {
        r.c = C1 + (ix - 0.5) * s1 + (iy - 0.5) * s2;
        r.area = A;
        put_patch(k++, r);
      }
    }
  }
  S.ISYMF = 0;
  S.NSEGC = S.NSEG;
  S.NPATC = S.NPAT;
}

// Four quarter patches round the centre of patch p, placed as for a square
// of the same area: c +- h t1 +- h t2 with h = sqrt(A/4)/2.
void split_patch(int p, int mode) {
  STRCNT_t& S = STRCNT;
  check_structure_room(S.NSEG, static_cast<long>(S.NPAT) + (mode > 0 ? 4 : 3));
  if (mode <= 0 && p < S.NPAT) {
    for (int q = S.NPAT; q >= p + 1; --q) put_patch(q + 3, get_patch(q));
  }
  const PatchRec src = get_patch(p);
  const double qa = src.area / 4.0;
  const double h = std::sqrt(qa) / 2.0;
  int dest = p;
  if (mode > 0) {
    S.NPAT += 1;
    S.NPATC += 1;
    dest = S.NPAT;
  }
  const double su[4] = {1, -1, -1, 1}, sv[4] = {1, 1, -1, -1};
  for (int m = 0; m < 4; ++m) {
    PatchRec r = src;
    r.c = src.c + (su[m] * h) * src.t1 + (sv[m] * h) * src.t2;
    r.area = qa;
    put_patch(dest + m, r);
  }
  S.NPAT += 3;
  if (p <= S.NPATC) S.NPATC += 3;
  if (mode > 0) {
    // The stored patch stays in the stored matrix, moved far out of reach
    // of any later join test.
    SEGGEO.SEGZ(patch_index(p)) = 10000.0;
  }
}

}  // namespace

void PATADD(int PCNT1, int PCNT2, double C1X, double C1Y, double C1Z, double C2X,
            double C2Y, double C2Z, double C3X, double C3Y, double C3Z, double C4X,
            double C4Y, double C4Z) {
  add_patches(PCNT1, PCNT2, {C1X, C1Y, C1Z}, {C2X, C2Y, C2Z}, {C3X, C3Y, C3Z},
              {C4X, C4Y, C4Z});
}

void PATSPLIT(int PNUM, int PMODE, double, double, double, double, double, double, double,
              double, double, double, double, double) {
  split_patch(PNUM, PMODE);
}
