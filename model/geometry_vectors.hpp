// Points and vectors of the structure model, and access to the two forms in
// which the geometry records hold segments and patches while the geometry
// cards are read: a segment as its two end points (end 1 in SEGX, SEGY,
// SEGZ; end 2 in SEGLEN, SEGCX, SEGCY), a patch k at index NDIM + 1 - k as
// centre, area, tangents t1 (SEGLEN, SEGCX, SEGCY) and t2 (PT2X, PT2Y, PT2Z)
// and orientation sign SEGCZ.
#pragma once
#include <cmath>

#include "shared/records.hpp"

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Sum of the absolute coordinate differences: the distance of every join test.
inline double taxi_distance(Vec3 a, Vec3 b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// Segment i as end points (geometry-input form).
inline Vec3 seg_end1(int i) { return {SEGGEO.SEGX(i), SEGGEO.SEGY(i), SEGGEO.SEGZ(i)}; }
inline Vec3 seg_end2(int i) { return {SEGGEO.SEGLEN(i), SEGGEO.SEGCX(i), SEGGEO.SEGCY(i)}; }
inline void set_seg_end1(int i, Vec3 p) {
  SEGGEO.SEGX(i) = p.x;
  SEGGEO.SEGY(i) = p.y;
  SEGGEO.SEGZ(i) = p.z;
}
inline void set_seg_end2(int i, Vec3 p) {
  SEGGEO.SEGLEN(i) = p.x;
  SEGGEO.SEGCX(i) = p.y;
  SEGGEO.SEGCY(i) = p.z;
}

// Storage index of patch k.
inline int patch_index(int k) { return STRCNT.NDIM + 1 - k; }

// Every stored value of one patch.
struct PatchRec {
  Vec3 c;           // centre
  double area = 0;
  Vec3 t1, t2;      // unit tangents
  double sign = 1;  // orientation sign: outward normal = sign * (t1 x t2)
};

inline PatchRec get_patch(int k) {
  const int j = patch_index(k);
  PatchRec p;
  p.c = {SEGGEO.SEGX(j), SEGGEO.SEGY(j), SEGGEO.SEGZ(j)};
  p.area = SEGGEO.SEGRAD(j);
  p.t1 = {SEGGEO.SEGLEN(j), SEGGEO.SEGCX(j), SEGGEO.SEGCY(j)};
  p.t2 = {SEGGEO.PT2X(j), SEGGEO.PT2Y(j), SEGGEO.PT2Z(j)};
  p.sign = SEGSZ.SEGCZ(j);
  return p;
}

inline void put_patch(int k, const PatchRec& p) {
  const int j = patch_index(k);
  SEGGEO.SEGX(j) = p.c.x;
  SEGGEO.SEGY(j) = p.c.y;
  SEGGEO.SEGZ(j) = p.c.z;
  SEGGEO.SEGRAD(j) = p.area;
  SEGGEO.SEGLEN(j) = p.t1.x;
  SEGGEO.SEGCX(j) = p.t1.y;
  SEGGEO.SEGCY(j) = p.t1.z;
  SEGGEO.PT2X(j) = p.t2.x;
  SEGGEO.PT2Y(j) = p.t2.y;
  SEGGEO.PT2Z(j) = p.t2.z;
  SEGSZ.SEGCZ(j) = p.sign;
}
