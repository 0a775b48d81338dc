// Reflections, rotated copies and moves of the new part of the structure
// (segments NSEGB..NSEG, patches NPATB..NPAT); a stored Green's-function
// part stays where it is.  Segments are end points in metres here.
#include "model/reflections.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "model/geometry_input.hpp"
#include "model/geometry_vectors.hpp"
#include "model/segment_lookup.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

// Tag of a copy: the source's tag plus the increment; untagged stays 0.  A
// sum outside the integer range is no tag at all: the run stops.
int copied_tag(int tag, long long inc) {
  if (tag == 0) return 0;
  const long long t = tag + inc;
  if (t < INT_MIN || t > INT_MAX)
    stop_with_message("GEOMETRY DATA ERROR -- TAG NUMBER OF A COPY EXCEEDS THE INTEGER RANGE");
  return static_cast<int>(t);
}

// Copy segment src into dst with both ends mapped by f, radius kept and
// the tag increased by inc.
template <class F>
void copy_segment(int dst, int src, long long inc, F f) {
  const Vec3 a = f(seg_end1(src)), b = f(seg_end2(src));
  set_seg_end1(dst, a);
  set_seg_end2(dst, b);
  SEGGEO.SEGRAD(dst) = SEGGEO.SEGRAD(src);
  SEGGEO.ITAG(dst) = copied_tag(SEGGEO.ITAG(src), inc);
}

double& coord(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Reflect everything new that exists now in the plane where coordinate
// `axis` is 0, appending the mirror images; the tag increment doubles.
void reflect_in_plane(int axis, long long& TI) {
  STRCNT_t& S = STRCNT;
  auto mirror = [axis](Vec3 v) {
    coord(v, axis) = -coord(v, axis);
    return v;
  };
  if (S.NSEG >= S.NSEGB) {
    const int nseg2 = 2 * S.NSEG - S.NSEGF;
    check_structure_room(nseg2, S.NPAT);
    for (int i = S.NSEGB; i <= S.NSEG; ++i) {
      Vec3 e1 = seg_end1(i), e2 = seg_end2(i);
      const double c1 = coord(e1, axis), c2 = coord(e2, axis);
      if (std::fabs(c1) + std::fabs(c2) <= 1.0E-5 || c1 * c2 < -1.0E-6) {
        WRITE(REPORT, FMT("(29H GEOMETRY DATA ERROR--SEGMENT,I5,26H LIES IN PLANE OF SYMMETRY)"),
              i);
        stop_run(STATUS_FAILED);
      }
      copy_segment(i + S.NSEG - S.NSEGF, i, TI, mirror);
    }
    S.NSEG = nseg2;
    TI = 2 * TI;
  }
  if (S.NPAT >= S.NPATB) {
    const int npat2 = 2 * S.NPAT - S.NPATF;
    check_structure_room(S.NSEG, npat2);
    for (int p = S.NPATB; p <= S.NPAT; ++p) {
      PatchRec r = get_patch(p);
      if (!(std::fabs(coord(r.c, axis)) > 1.0E-10)) {
        WRITE(REPORT, FMT("(27H GEOMETRY DATA ERROR--PATCH,I4,26H LIES IN PLANE OF SYMMETRY)"), p);
        stop_run(STATUS_FAILED);
      }
      r.c = mirror(r.c);
      r.t1 = mirror(r.t1);
      r.t2 = mirror(r.t2);
      r.sign = -r.sign;
      put_patch(p + S.NPAT - S.NPATF, r);
    }
    S.NPAT = npat2;
  }
}

// NCOPY sections about the z axis, each the previous one turned by
// 2 pi / NCOPY counter-clockwise seen from +z.
void rotate_about_z(int NCOPY, long long TI) {
  STRCNT_t& S = STRCNT;
  if (NCOPY < 1) {
    stop_with_message("GEOMETRY DATA ERROR -- NUMBER OF ROTATED SECTIONS MUST BE AT LEAST 1");
  }
  S.ISYMF = -1;
  const double a = 6.283185308 / NCOPY;
  const double ca = std::cos(a), sa = std::sin(a);
  auto turn = [ca, sa](Vec3 v) { return Vec3{v.x * ca - v.y * sa, v.x * sa + v.y * ca, v.z}; };
  if (S.NSEG >= S.NSEGB) {
    const long nseg = static_cast<long>(S.NSEG - S.NSEGF) * NCOPY + S.NSEGF;
    check_structure_room(nseg, S.NPAT);
    S.NSEG = static_cast<int>(nseg);
    const int cell = S.NSEGC - S.NSEGF;
    for (int k = S.NSEGC + 1; k <= S.NSEG; ++k) copy_segment(k, k - cell, TI, turn);
  }
  if (S.NPAT >= S.NPATB) {
    const long npat = static_cast<long>(S.NPAT - S.NPATF) * NCOPY + S.NPATF;
    check_structure_room(S.NSEG, npat);
    S.NPAT = static_cast<int>(npat);
    const int cell = S.NPATC - S.NPATF;
    for (int q = S.NPATC + 1; q <= S.NPAT; ++q) {
      PatchRec r = get_patch(q - cell);
      r.c = turn(r.c);
      r.t1 = turn(r.t1);
      r.t2 = turn(r.t2);
      put_patch(q, r);
    }
  }
}

}  // namespace

// Symmetric copies.  Reflections are taken in the planes z, y, x in turn,
// each copying everything present (2^k sections for k planes); the
// symmetric cell is the part that existed before the card.
void GSYMM(int PLNX, int PLNY, int PLNZ, int TAGINC, int NCOPY) {
  STRCNT_t& S = STRCNT;
  S.NSEGC = S.NSEG;
  S.NPATC = S.NPAT;
  S.ISYMF = 0;
  // Held wide: it doubles with every reflection plane.
  long long TI = TAGINC;
  if (PLNX < 0) {
    rotate_about_z(NCOPY, TI);
    return;
  }
  if (NCOPY == 0) return;
  S.ISYMF = 1;
  if (PLNZ != 0) {
    S.ISYMF = 2;
    reflect_in_plane(2, TI);
  }
  if (PLNY != 0) reflect_in_plane(1, TI);
  if (PLNX != 0) reflect_in_plane(0, TI);
}

// Rotation R = Rz Ry Rx (about x first, then y, then z, right-handed) and
// translation: a point p becomes R p + move, a tangent t becomes R t.
void STRXFRM(double ROTX, double ROTY, double ROTZ, double MOVX, double MOVY, double MOVZ,
             int TAGSTA, int NCOPY, int TAGINC) {
  STRCNT_t& S = STRCNT;
  // A tilt about x or y keeps the sections but not their relation to the
  // ground plane; CONNECT sees the tripled flag.  Later steps read only its
  // sign and whether it is beyond +-2, so a flag that would leave the
  // integer range stays as it is rather than overflowing into the wrong sign.
  if (std::fabs(ROTX) + std::fabs(ROTY) > 1.0E-10 && std::abs(S.ISYMF) <= INT_MAX / 3)
    S.ISYMF = 3 * S.ISYMF;
  const double sx = std::sin(ROTX), cx = std::cos(ROTX);
  const double sy = std::sin(ROTY), cy = std::cos(ROTY);
  const double sz = std::sin(ROTZ), cz = std::cos(ROTZ);
  const double xx = cz * cy, xy = cz * sy * sx - sz * cx, xz = cz * sy * cx + sz * sx;
  const double yx = sz * cy, yy = sz * sy * sx + cz * cx, yz = sz * sy * cx - cz * sx;
  const double zx = -sy, zy = cy * sx, zz = cy * cx;
  auto rot = [=](Vec3 v) {
    return Vec3{xx * v.x + xy * v.y + xz * v.z, yx * v.x + yy * v.y + yz * v.z,
                zx * v.x + zy * v.y + zz * v.z};
  };
  const Vec3 move{MOVX, MOVY, MOVZ};
  auto place = [&](Vec3 v) { return rot(v) + move; };
  const int passes = NCOPY == 0 ? 1 : NCOPY;

  int segfirst = 1;  // first segment moved; 1 when no segment moves
  if (S.NSEG >= S.NSEGB) {
    int first = TAGSEG(TAGSTA, 1);
    if (first < S.NSEGB) first = S.NSEGB;
    segfirst = first;
    int k = NCOPY == 0 ? first - 1 : S.NSEG;
    for (int pass = 1; pass <= passes; ++pass) {
      const int last = S.NSEG;
      check_structure_room(static_cast<long>(k) + (last - first + 1), S.NPAT);
      for (int i = first; i <= last; ++i) copy_segment(++k, i, TAGINC, place);
      first = last + 1;
      S.NSEG = k;
    }
  }
  if (S.NPAT >= S.NPATB) {
    int first = S.NPATB;
    int q = NCOPY == 0 ? S.NPATF : S.NPAT;
    for (int pass = 1; pass <= passes; ++pass) {
      const int last = S.NPAT;
      check_structure_room(S.NSEG, static_cast<long>(q) + (last - first + 1));
      for (int p = first; p <= last; ++p) {
        PatchRec r = get_patch(p);
        r.c = place(r.c);
        r.t1 = rot(r.t1);
        r.t2 = rot(r.t2);
        put_patch(++q, r);
      }
      first = last + 1;
      S.NPAT = q;
    }
  }
  if (NCOPY != 0 || segfirst != 1) {
    S.NSEGC = S.NSEG;
    S.NPATC = S.NPAT;
    S.ISYMF = 0;
  }
}
