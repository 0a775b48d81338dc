// Small structures loaded straight into the geometry records, as the
// geometry input and connection leave them, for the matrix tests.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "shared/records.hpp"

namespace {  // each test program includes its own copy

struct P3 {
  double x, y, z;
};
struct Wire {
  P3 a, b;  // end 1, end 2 (wavelengths)
  double rad;
};
struct Patch {
  P3 c, t1, t2;  // centre, unit tangents
  double area, sign;  // orientation sign of the outward normal sign*(t1 x t2)
};

// Patches are stored from index NDIM downwards.
[[maybe_unused]] void load_patches(const std::vector<Patch>& p, int npatc) {
  STRCNT.NPAT = static_cast<int>(p.size());
  STRCNT.NPATC = npatc;
  for (int k = 1; k <= STRCNT.NPAT; ++k) {
    const int i = STRCNT.NDIM + 1 - k;
    const Patch& q = p[k - 1];
    SEGGEO.SEGX(i) = q.c.x, SEGGEO.SEGY(i) = q.c.y, SEGGEO.SEGZ(i) = q.c.z;
    SEGGEO.SEGLEN(i) = q.t1.x, SEGGEO.SEGCX(i) = q.t1.y, SEGGEO.SEGCY(i) = q.t1.z;
    SEGGEO.PT2X(i) = q.t2.x, SEGGEO.PT2Y(i) = q.t2.y, SEGGEO.PT2Z(i) = q.t2.z;
    SEGGEO.SEGRAD(i) = q.area;
    SEGSZ.SEGCZ(i) = q.sign;
    SEGGEO.JCON1(i) = SEGGEO.JCON2(i) = 0;
  }
}

// Load a wire structure into the geometry records as the connection step
// leaves it: centre, length, direction cosines, and end codes (+j: the end
// touches the opposite-kind end of j, -j: the same-kind end).  Junctions of
// two segments only.
void load_wires(const std::vector<Wire>& w, int nsegc, int isymf) {
  const int n = static_cast<int>(w.size());
  STRCNT.NDIM = MAXMAT;
  STRCNT.NSEG = n;
  STRCNT.NSEGC = nsegc;
  STRCNT.NPAT = STRCNT.NPATC = 0;
  STRCNT.ISYMF = isymf;
  GNDPAR.IGND = 1;
  SEGGEO.WAVLEN = 1.0;
  auto same = [](P3 p, P3 q) {
    return std::abs(p.x - q.x) + std::abs(p.y - q.y) + std::abs(p.z - q.z) < 1e-9;
  };
  for (int i = 1; i <= n; ++i) {
    const Wire& s = w[i - 1];
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, dz = s.b.z - s.a.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    SEGGEO.SEGX(i) = 0.5 * (s.a.x + s.b.x);
    SEGGEO.SEGY(i) = 0.5 * (s.a.y + s.b.y);
    SEGGEO.SEGZ(i) = 0.5 * (s.a.z + s.b.z);
    SEGGEO.SEGLEN(i) = len;
    SEGGEO.SEGRAD(i) = s.rad;
    SEGGEO.SEGCX(i) = dx / len;
    SEGGEO.SEGCY(i) = dy / len;
    SEGSZ.SEGCZ(i) = dz / len;
    SEGGEO.JCON1(i) = SEGGEO.JCON2(i) = 0;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const Wire& t = w[j - 1];
      if (same(s.a, t.b)) SEGGEO.JCON1(i) = j;
      if (same(s.a, t.a)) SEGGEO.JCON1(i) = -j;
      if (same(s.b, t.a)) SEGGEO.JCON2(i) = j;
      if (same(s.b, t.b)) SEGGEO.JCON2(i) = -j;
    }
  }
}

// A straight run of nseg segments from p to q.
std::vector<Wire> run(P3 p, P3 q, int nseg, double rad) {
  std::vector<Wire> w;
  for (int k = 0; k < nseg; ++k) {
    auto at = [&](double t) {
      return P3{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
    };
    w.push_back({at(double(k) / nseg), at(double(k + 1) / nseg), rad});
  }
  return w;
}

// A bent section clear of the coordinate planes and of the z axis.
[[maybe_unused]] std::vector<Wire> section() {
  auto w = run({0.12, 0.05, 0.07}, {0.31, 0.11, 0.16}, 3, 0.002);
  auto v = run({0.31, 0.11, 0.16}, {0.36, 0.27, 0.30}, 2, 0.002);
  w.insert(w.end(), v.begin(), v.end());
  return w;
}

// Copies of a section: mirror images in the planes x = 0, y = 0, z = 0
// taken in turn (each doubles what there is), or rotations about z.
[[maybe_unused]] std::vector<Wire> mirrored(std::vector<Wire> w, int nplanes) {
  for (int pl = 0; pl < nplanes; ++pl) {
    const size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
      Wire c = w[i];
      for (P3* p : {&c.a, &c.b}) (pl == 0 ? p->x : pl == 1 ? p->y : p->z) *= -1;
      w.push_back(c);
    }
  }
  return w;
}
// A reflected patch has its centre and tangents mirrored and its
// orientation sign reversed.
[[maybe_unused]] std::vector<Patch> mirrored(std::vector<Patch> w, int nplanes) {
  for (int pl = 0; pl < nplanes; ++pl) {
    const size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
      Patch c = w[i];
      for (P3* p : {&c.c, &c.t1, &c.t2}) (pl == 0 ? p->x : pl == 1 ? p->y : p->z) *= -1;
      c.sign = -c.sign;
      w.push_back(c);
    }
  }
  return w;
}
// NSECT copies turned about the z axis; a turned patch keeps its
// orientation sign.
[[maybe_unused]] P3 turn(P3 p, double c, double s) {
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}
[[maybe_unused]] std::vector<Wire> rotated(const std::vector<Wire>& s, int nsect) {
  std::vector<Wire> w;
  for (int k = 0; k < nsect; ++k) {
    const double a = 2 * M_PI * k / nsect, c = std::cos(a), sn = std::sin(a);
    for (const Wire& x : s) w.push_back({turn(x.a, c, sn), turn(x.b, c, sn), x.rad});
  }
  return w;
}
[[maybe_unused]] std::vector<Patch> rotated(const std::vector<Patch>& s, int nsect) {
  std::vector<Patch> p;
  for (int k = 0; k < nsect; ++k) {
    const double a = 2 * M_PI * k / nsect, c = std::cos(a), sn = std::sin(a);
    for (const Patch& q : s)
      p.push_back({turn(q.c, c, sn), turn(q.t1, c, sn), turn(q.t2, c, sn), q.area, q.sign});
  }
  return p;
}

// Largest difference of two vectors relative to the largest entry of y.
[[maybe_unused]] double rel_diff(const std::vector<cplx>& x, const std::vector<cplx>& y) {
  double d = 0, m = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    d = std::max(d, std::abs(x[i] - y[i]));
    m = std::max(m, std::abs(y[i]));
  }
  return d / m;
}

}  // namespace
