// Wire generators.  Segments of one wire are numbered from end 1 of the wire
// to end 2, so end 2 of segment i is end 1 of segment i + 1.
#include "model/wire_generators.hpp"

#include <cmath>
#include <utility>

#include "model/geometry_input.hpp"
#include "model/geometry_vectors.hpp"
#include "shared/fmt.hpp"
#include "shared/int_power.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

// Count the new wire's segments into STRCNT and end any symmetry recorded
// by earlier cards: the whole structure is one section again.  Returns the
// number of the wire's first segment.
int begin_wire(int NSEGW) {
  const int first = STRCNT.NSEG + 1;
  if (NSEGW > 0) {
    check_structure_room(static_cast<long>(STRCNT.NSEG) + NSEGW, STRCNT.NPAT);
    STRCNT.NSEG += NSEGW;
  }
  STRCNT.NSEGC = STRCNT.NSEG;
  STRCNT.NPATC = STRCNT.NPAT;
  STRCNT.ISYMF = 0;
  return first;
}

}  // namespace

// Straight wire from end 1 to end 2 in NSEGW segments.  With a length ratio
// r the lengths are L1, L1 r, L1 r^2, ... summing to the wire length L:
// L1 = L (1 - r) / (1 - r^N).  Radii grow by RRATIO from segment to segment.
void WIRGEN(double END1X, double END1Y, double END1Z, double END2X, double END2Y,
            double END2Z, double WRAD, double LRATIO, double RRATIO, int NSEGW, int WTAG) {
  const int first = begin_wire(NSEGW);
  if (NSEGW <= 0) return;
  const Vec3 e1{END1X, END1Y, END1Z}, e2{END2X, END2Y, END2Z};
  const Vec3 d = e2 - e1;
  Vec3 step;
  double fac, growth;
  if (std::fabs(LRATIO - 1.0) < 1.0E-6) {
    step = d / static_cast<double>(NSEGW);
    fac = 1.0;
    growth = 1.0;
  } else {
    const double len = norm(d);
    // A negative ratio would fold the wire back on itself (and -1 leaves
    // the series without a sum).
    const double denom = 1.0 - ipow(LRATIO, NSEGW);
    if (LRATIO < 0.0 || denom == 0.0)
      stop_with_message("GEOMETRY DATA ERROR -- NEGATIVE SEGMENT LENGTH RATIO");
    // A wire of zero length keeps zero-length segments (rejected at GE).
    step = len > 0.0 ? d / len : Vec3{};
    fac = len * (1.0 - LRATIO) / denom;
    growth = LRATIO;
  }
  double radius = WRAD;
  Vec3 point = e1;
  for (int i = first; i <= STRCNT.NSEG; ++i) {
    SEGGEO.ITAG(i) = WTAG;
    const Vec3 next = point + fac * step;
    set_seg_end1(i, point);
    set_seg_end2(i, next);
    SEGGEO.SEGRAD(i) = radius;
    fac *= growth;
    radius *= RRATIO;
    point = next;
  }
  // Rounding never moves the end of the wire.
  set_seg_end2(STRCNT.NSEG, e2);
}

// Circular arc of radius ARCRAD about the origin in the plane y = 0, from
// angle ARCBEG to ARCEND (degrees, from +x toward +z), in equal angular steps.
void ARCGEN(int WTAG, int NSEGW, double ARCRAD, double ARCBEG, double ARCEND, double WRAD) {
  const int first = begin_wire(NSEGW);
  if (NSEGW <= 0) return;
  if (std::fabs(ARCEND - ARCBEG) >= 360.00001) {
    WRITE(REPORT, FMT("(40H ERROR -- ARC ANGLE EXCEEDS 360. DEGREES)"));
    stop_run(STATUS_FAILED);
  }
  double angle = ARCBEG * 0.01745329252;
  const double step = (ARCEND - ARCBEG) * 0.01745329252 / NSEGW;
  Vec3 point{ARCRAD * std::cos(angle), 0.0, ARCRAD * std::sin(angle)};
  for (int i = first; i <= STRCNT.NSEG; ++i) {
    angle += step;
    const Vec3 next{ARCRAD * std::cos(angle), 0.0, ARCRAD * std::sin(angle)};
    set_seg_end1(i, point);
    set_seg_end2(i, next);
    SEGGEO.SEGRAD(i) = WRAD;
    SEGGEO.ITAG(i) = WTAG;
    point = next;
  }
}

// Ramanujan's second approximation to the perimeter of an ellipse:
// P = pi (a + b) (1 + 3h / (10 + sqrt(4 - 3h))), h = ((a - b) / (a + b))^2,
// exact for a circle and within a few parts in 10^5 for b/a down to 0.1.
double ellipse_perimeter(double a, double b) {
  constexpr double PI = 3.1415926;
  a = std::fabs(a);
  b = std::fabs(b);
  if (a + b == 0.0) return 0.0;
  const double r = (a - b) / (a + b);
  const double h = r * r;
  return PI * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

// Pitch angle of a helix turn of perimeter P and axial spacing S,
// atan(S / P) in degrees, and its wire length P / cos(pitch).  A turn of no
// perimeter is a straight wire: pitch 90 degrees, length |S|.
void helix_turn(double PERIM, double TURNSP, double& pitch_deg, double& turn_len) {
  constexpr double PI = 3.1415926;
  if (PERIM == 0.0) {
    pitch_deg = TURNSP == 0.0 ? 0.0 : std::copysign(90.0, TURNSP);
    turn_len = std::fabs(TURNSP);
    return;
  }
  const double pitch = std::atan(TURNSP / PERIM);
  pitch_deg = pitch * 180.0 / PI;
  turn_len = PERIM / std::cos(pitch);
}

// Helix or conical spiral wound about +z from z = 0 to |HLXLEN|: a point at
// height z is (rx cos th, ry sin th, z), th = 2 pi z / TURNSP, with the radii
// linear in z from (HRX1, HRY1) to (HRX2, HRY2).  A negative HLXLEN mirrors
// the helix in the plane x = y, reversing the sense of winding.
void SPIRGEN(double TURNSP, double HLXLEN, double HRX1, double HRY1, double HRX2,
             double HRY2, double WRAD, int NSEGW, int WTAG) {
  constexpr double PI = 3.1415926;
  const int first = begin_wire(NSEGW);
  const bool constant = HRX2 == HRX1;
  if (constant) {
    if (HRY1 == 0.0) HRY1 = HRX1;
  } else if (HRY2 == 0.0) {
    HRY2 = HRX2;
  }
  const double alen = std::fabs(HLXLEN);
  auto point_at = [&](double z) {
    const double th = 2.0 * PI * z / TURNSP;
    if (constant) return Vec3{HRX1 * std::cos(th), HRY1 * std::sin(th), z};
    // Along a helix of no length every point is at its start.
    const double f = alen > 0.0 ? z / alen : 0.0;
    const double rx = HRX1 + (HRX2 - HRX1) * f;
    const double ry = HRY1 + (HRY2 - HRY1) * f;
    return Vec3{rx * std::cos(th), ry * std::sin(th), z};
  };
  if (NSEGW > 0) {
    const double zstep = std::fabs(HLXLEN / NSEGW);
    double z1 = 0.0;
    for (int i = first; i <= STRCNT.NSEG; ++i) {
      const double z2 = z1 + zstep;
      Vec3 a = point_at(z1), b = point_at(z2);
      if (!(HLXLEN > 0.0)) {
        std::swap(a.x, a.y);
        std::swap(b.x, b.y);
      }
      set_seg_end1(i, a);
      set_seg_end2(i, b);
      SEGGEO.SEGRAD(i) = WRAD;
      SEGGEO.ITAG(i) = WTAG;
      z1 = z2;
    }
  }
  if (!constant) {
    // Half-angle of the cone on which the spiral lies, in radians.
    const double den = alen + HRX1 * alen / (HRX2 - HRX1);
    const double cone = den != 0.0 ? std::atan(HRX2 / den)
                                   : (HRX2 == 0.0 ? 0.0 : std::copysign(PI / 2.0, HRX2));
    WRITE(REPORT, FMT("(5X,'THE CONE ANGLE OF THE SPIRAL IS',F10.4)"), cone);
    return;
  }
  // Perimeter of one turn: pi D for a circular helix, the ellipse's for an
  // elliptical one.
  const double perim = HRX1 == HRY1 ? PI * (2.0 * HRX1) : ellipse_perimeter(HRX1, HRY1);
  double pitch_deg, turn_len;
  helix_turn(perim, TURNSP, pitch_deg, turn_len);
  WRITE(REPORT, FMT("(5X,'THE PITCH ANGLE IS',F10.4,/,5X,'THE LENGTH OF WIRE/TURN IS',F10.4)"),
        pitch_deg, turn_len);
}
