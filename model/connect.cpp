// Connection of segment ends and patches at the GE card.  Segments are
// still end points in metres: end 1 in SEGX, SEGY, SEGZ, end 2 in SEGLEN,
// SEGCX, SEGCY.
//
// Codes of an end of segment i: 0 free; +j the end touches the end of j of
// the other kind; -j the end of j of the same kind; i the end is on the
// ground plane; 10000 + p joined to the first of the quarter patches p..p+3.
#include "model/connect.hpp"

#include <cmath>
#include <vector>

#include "model/geometry_vectors.hpp"
#include "model/patches.hpp"
#include "shared/basis_records.hpp"
#include "shared/dims.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

constexpr int PATCH_CODE = 10000;  // codes above this name a patch
constexpr int MAX_JOINED_PATCHES = 10;

Vec3 seg_end(int i, int side) { return side < 0 ? seg_end1(i) : seg_end2(i); }
void set_seg_end(int i, int side, Vec3 p) {
  if (side < 0)
    set_seg_end1(i, p);
  else
    set_seg_end2(i, p);
}
int& end_code(int i, int side) { return side < 0 ? SEGGEO.JCON1(i) : SEGGEO.JCON2(i); }

[[noreturn]] void join_limit_stop(int limit) {
  WRITE(REPORT,
        FMT("(' ERROR - NO. NEW SEGMENTS CONNECTED TO N.G.F. SEGMENTS ','OR PATCHES EXCEEDS LIMIT OF',I5)"),
        limit);
  stop_run(STATUS_FAILED);
}

[[noreturn]] void connection_error(int code) {
  WRITE(REPORT, FMT("(47H CONNECT - SEGMENT CONNECTION ERROR FOR SEGMENT,I5)"), code);
  stop_run(STATUS_FAILED);
}

// Enter stored segment m in the list of stored segments touched by the new
// part, once.
void list_stored_segment(int m) {
  SEGBAS_t& B = SEGBAS;
  if (SEGGEO.JNCIDX(m) != 0) return;
  if (B.NNGFJS >= MAXNJS) join_limit_stop(MAXNJS);
  B.NNGFJS += 1;
  B.NGFJSG(B.NNGFJS) = m;
  SEGGEO.JNCIDX(m) = B.NNGFJS;
}

// Search the other segments, cyclically from i + 1, for an end within t of
// point p; end 1 of each candidate is tested before its end 2.  Returns the
// code for the end of i that lies at p: `same` for an end of the same kind
// as that end of i.  0 when nothing is found.
int find_touching_end(int i, int side, Vec3 p, double t) {
  const int nseg = STRCNT.NSEG;
  for (int n = 1; n < nseg; ++n) {
    const int j = (i - 1 + n) % nseg + 1;
    if (taxi_distance(p, seg_end1(j)) <= t) return side < 0 ? -j : j;
    if (taxi_distance(p, seg_end2(j)) <= t) return side < 0 ? j : -j;
  }
  return 0;
}

// Tolerance of the patch join test for segment j: 0.001 of the sum of its
// absolute end differences.
double patch_join_tolerance(int j) { return 0.001 * taxi_distance(seg_end1(j), seg_end2(j)); }

// The first end of segments lo..hi within its tolerance of centre c, as
// (segment, side); segment 0 when none.
void find_end_on_patch(Vec3 c, int lo, int hi, int& seg, int& side) {
  for (int j = lo; j <= hi; ++j) {
    const double t = patch_join_tolerance(j);
    if (taxi_distance(seg_end1(j), c) <= t) {
      seg = j;
      side = -1;
      return;
    }
    if (taxi_distance(seg_end2(j), c) <= t) {
      seg = j;
      side = 1;
      return;
    }
  }
  seg = 0;
  side = 0;
}

void split(int p, int mode, int seg) {
  const Vec3 a = seg_end1(seg), b = seg_end2(seg), c = get_patch(p).c;
  PATSPLIT(p, mode, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, 0.0, 0.0, 0.0);
}

// Ends of segment i: ground contacts (IGNDF > 0) and the codes of the ends
// that touch other segments.
void connect_segment_ends(int i, int IGNDF) {
  const STRCNT_t& S = STRCNT;
  SEGGEO.JNCIDX(i) = 0;
  const double t = 0.001 * norm(seg_end2(i) - seg_end1(i));
  for (int side : {-1, 1}) {
    Vec3 p = seg_end(i, side);
    int& code = end_code(i, side);
    if (IGNDF > 0) {
      if (p.z <= -t) {
        WRITE(REPORT, FMT("(30H GEOMETRY DATA ERROR-- SEGMENT,I5,21H EXTENDS BELOW GROUND)"), i);
        stop_run(STATUS_FAILED);
      }
      if (p.z <= t) {
        if (side > 0 && SEGGEO.JCON1(i) == i) {
          WRITE(REPORT, FMT("(29H GEOMETRY DATA ERROR--SEGMENT,I5,16H LIES IN GROUND ,6HPLANE.)"),
                i);
          stop_run(STATUS_FAILED);
        }
        code = i;
        p.z = 0.0;
        set_seg_end(i, side, p);
        continue;
      }
    }
    const int found = find_touching_end(i, side, p, t);
    // A stored segment keeps the patch join read with the stored structure.
    if (found == 0 && i < S.NSEGB && code > PATCH_CODE) continue;
    code = found;
  }
}

// Walk the ring of codes that starts at the given end of segment i.  Returns
// false when the junction holds a lower-numbered segment (it was handled
// from there).  Otherwise the members (-m end 1, +m end 2) in ring order.
bool walk_junction(int i, int side0, std::vector<int>& members, bool& touches_new) {
  members.assign(1, side0 * i);
  touches_new = false;
  int side = side0;
  int c = end_code(i, side0);
  for (;;) {
    if (c < 0)
      c = -c;
    else
      side = -side;
    if (c == i) return true;
    if (c < i) return false;
    if (static_cast<int>(members.size()) >= MAXBAS) connection_error(c);
    members.push_back(c * side);
    if (c > STRCNT.NSEGF) touches_new = true;
    const int next = end_code(c, side);
    if (next == 0 || next > PATCH_CODE) connection_error(next);
    c = next;
  }
}

// Move every end of a junction to the average of their points.  The sum
// starts at the first end's point, not at zero: 0 + (-0) would turn a
// coordinate of -0 into +0 (and a listed angle of -180 into 180).
void average_junction(const std::vector<int>& members) {
  auto point = [](int m) { return seg_end(std::abs(m), m < 0 ? -1 : 1); };
  Vec3 sum = point(members.front());
  for (std::size_t k = 1; k < members.size(); ++k) sum = sum + point(members[k]);
  const Vec3 avg = sum / static_cast<double>(members.size());
  for (int m : members) set_seg_end(std::abs(m), m < 0 ? -1 : 1, avg);
}

}  // namespace

void CONNECT(int IGNDF) {
  STRCNT_t& S = STRCNT;
  SEGBAS_t& B = SEGBAS;
  B.NNGFJS = 0;
  B.NNGFJP = 0;

  if (IGNDF != 0) {
    WRITE(REPORT, FMT("(/,3X,23HGROUND PLANE SPECIFIED.)"));
    if (IGNDF > 0)
      WRITE(REPORT, FMT("(/,3X,46HWHERE WIRE ENDS TOUCH GROUND, CURRENT WILL BE ,38HINTERPOLATED TO IMAGE IN GROUND PLANE.,/)"));
    // A reflection in z = 0 becomes the ground's image: the cell doubles.  A
    // symmetric structure tilted by a move has no symmetry over the ground.
    if (S.ISYMF == 2) {
      S.NSEGC *= 2;
      S.NPATC *= 2;
    }
    if (S.ISYMF > 2 || S.ISYMF < -2) {
      S.NSEGC = S.NSEG;
      S.NPATC = S.NPAT;
    }
    if (S.NSEGC > S.NSEG)
      stop_with_message("CONNECT - SYMMETRIC CELL LARGER THAN THE STRUCTURE OVER THE GROUND PLANE");
    if (S.NSEGC == S.NSEG && S.NPATC == S.NPAT) S.ISYMF = 0;
  }

  for (int i = 1; i <= S.NSEG; ++i) connect_segment_ends(i, IGNDF);

  // Wires ending on the centre of a new patch: the patch is quartered in
  // place and the end joined to the first quarter.
  for (int p = S.NPATB; p <= S.NPAT; ++p) {
    int seg, side;
    find_end_on_patch(get_patch(p).c, 1, S.NSEG, seg, side);
    if (seg == 0) continue;
    end_code(seg, side) = PATCH_CODE + p;
    split(p, 0, seg);
  }

  // New wires ending on a stored patch: four new quarter patches are
  // appended beside the stored matrix.
  if (S.NPATF > 0 && S.NSEG >= S.NSEGB) {
    for (int p = 1; p <= S.NPATF; ++p) {
      int seg, side;
      find_end_on_patch(get_patch(p).c, S.NSEGB, S.NSEG, seg, side);
      if (seg == 0) continue;
      end_code(seg, side) = PATCH_CODE + S.NPAT + 1;
      if (B.NNGFJP >= MAX_JOINED_PATCHES) join_limit_stop(MAX_JOINED_PATCHES);
      B.NNGFJP += 1;
      B.NGFJPA(B.NNGFJP) = p;
      split(p, 1, seg);
    }
  }

  WRITE(REPORT,
        FMT("(/,3X,20HTOTAL SEGMENTS USED=,I5,5X,12HNO. SEG. IN ,17HA SYMMETRIC CELL=,I5,5X,14HSYMMETRY FLAG=,I3)"),
        S.NSEG, S.NSEGC, S.ISYMF);
  if (S.NPAT > 0)
    WRITE(REPORT, FMT("(3X,19HTOTAL PATCHES USED=,I5,6X,32HNO. PATCHES IN A SYMMETRIC CELL=,I5)"),
          S.NPAT, S.NPATC);
  const int cell = S.NSEGC + S.NPATC;
  const int sections = cell == 0 ? 1 : (S.NSEG + S.NPAT) / cell;
  if (sections != 1) {
    if (S.ISYMF < 0) {
      WRITE(REPORT, FMT("(14H STRUCTURE HAS,I4,25H FOLD ROTATIONAL SYMMETRY,/)"), sections);
    } else if (S.ISYMF > 0) {
      const int planes = sections == 8 ? 3 : sections / 2;
      WRITE(REPORT, FMT("(14H STRUCTURE HAS,I2,19H PLANES OF SYMMETRY,/)"), planes);
    } else {
      stop_with_message("CONNECT - STRUCTURE HAS SEVERAL SECTIONS BUT NO SYMMETRY");
    }
  }

  if (S.NSEG > 0) {
    WRITE(REPORT, FMT("(/,/,9X,27H- MULTIPLE WIRE JUNCTIONS -,/,1X,8HJUNCTION,4X,36HSEGMENTS  (- FOR END 1, + FOR END 2))"));
    int njunc = 0;
    std::vector<int> members;
    for (int i = 1; i <= S.NSEG; ++i) {
      for (int side : {-1, 1}) {
        const int c = end_code(i, side);
        if (c == 0 || c == i || c > PATCH_CODE) continue;
        bool touches_new = false;
        if (!walk_junction(i, side, members, touches_new)) continue;
        average_junction(members);
        if (S.NSEGF > 0 && touches_new) {
          for (int m : members)
            if (std::abs(m) <= S.NSEGF) list_stored_segment(std::abs(m));
        }
        if (members.size() >= 3) {
          ++njunc;
          WRITE(REPORT, FMT("(1X,I5,5X,20I5,/,(11X,20I5))"), njunc, members);
        }
      }
    }
    if (njunc == 0) WRITE(REPORT, FMT("(2X,4HNONE)"));
  }

  // Stored segments ending on a new patch.
  if (S.NSEGF > 0 && S.NPAT != S.NPATF) {
    for (int m = 1; m <= S.NSEGF; ++m) {
      if (SEGGEO.JNCIDX(m) != 0) continue;
      const int c1 = SEGGEO.JCON1(m), c2 = SEGGEO.JCON2(m);
      if ((c1 > 9999 && c1 - PATCH_CODE > S.NPATF) || (c2 > 9999 && c2 - PATCH_CODE > S.NPATF))
        list_stored_segment(m);
    }
  }
}
