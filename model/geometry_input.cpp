// Geometry input: the geometry cards from the first card after the comments
// up to GE.  Segments are held as end points in metres until the GE card,
// which connects the structure, turns every segment into centre, length and
// direction cosines and lists segments and patches.
#include "model/geometry_input.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/green_file/green_file_io.hpp"
#include "model/card_reader.hpp"
#include "model/connect.hpp"
#include "model/geometry_vectors.hpp"
#include "model/patches.hpp"
#include "model/reflections.hpp"
#include "model/segment_lookup.hpp"
#include "model/wire_generators.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

// Builds the structure model in STRCNT, SEGGEO and SEGSZ by reading one card at a time and
// branching on its two-letter mnemonic. GEOMIN drives it: generator and transform routines work on
// the shared arrays, and a card that needs a second one reads it inside its own branch. Until GE,
// segments stay in end-point form, which the scaling relies on. GE runs CONNECT first and then
// converts each segment in place, so code that needs end points must run before that. Card and
// data errors print a message and end the run.
constexpr int DECK_UNIT = 2;
constexpr double DEG_TO_RAD = 0.01745329252;
constexpr double RAD_TO_DEG = 57.29577951;

// One geometry card: mnemonic, I1, I2 and F(1)..F(7).
struct GeomCard {
  char mnem[2] = {' ', ' '};
  int i1 = 0, i2 = 0;
  // Eight slots let the indices match the card fields F(1) to F(7); f[0] is not a card field.
  double f[8] = {};
  bool is(const char* m) const { return mnem[0] == m[0] && mnem[1] == m[1]; }
  std::string name() const { return std::string(mnem, 2); }
  Vec3 v123() const { return {f[1], f[2], f[3]}; }
  Vec3 v456() const { return {f[4], f[5], f[6]}; }
};

void read_card(GeomCard& c) {
  GMCARD(DECK_UNIT, c.mnem, c.i1, c.i2, c.f[1], c.f[2], c.f[3], c.f[4], c.f[5], c.f[6], c.f[7]);
}

// Callers depend on this not returning: the code after a failed test uses what the test has
// established, such as the nonzero radii of a GC card.
[[noreturn]] void geometry_card_error() {
  WRITE(REPORT, FMT("(25H GEOMETRY DATA CARD ERROR)"));
  stop_run(STATUS_FAILED);
}

[[noreturn]] void patch_data_error() {
  WRITE(REPORT, FMT("(17H PATCH DATA ERROR)"));
  stop_run(STATUS_FAILED);
}

void print_patch_line(int npat, const char* letter, Vec3 a, Vec3 b) {
  WRITE(REPORT, FMT("(1X,I5,A1,F10.5,2F11.5,1X,3F11.5)"), npat, letter, a.x, a.y, a.z, b.x, b.y,
        b.z);
}

void print_corners_line(Vec3 c3, Vec3 c4) {
  WRITE(REPORT, FMT("(6X,3F11.5,1X,3F11.5)"), c3.x, c3.y, c3.z, c4.x, c4.y, c4.z);
}

void add_patch(int pcnt1, int pcnt2, Vec3 c1, Vec3 c2, Vec3 c3, Vec3 c4) {
  PATADD(pcnt1, pcnt2, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z, c3.x, c3.y, c3.z, c4.x, c4.y, c4.z);
}

// Tag field given as a real: rounded to the nearest integer, kept within
// the range of a tag.
int real_to_tag(double v) {
  // A tag of 7.6 becomes 8.1 here and is cut to 8 by the cast.
  const double r = v + 0.5;
  // The comparison is negated so that a NaN also leaves here; casting a NaN or an out-of-range
  // value to int is undefined.
  if (!(r > INT_MIN)) return INT_MIN;
  if (!(r < INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

// GS: scale the part that is not from a stored Green's-function file.
void scale_new_part(double s) {
  const STRCNT_t& S = STRCNT;
  // NSEGB and NPATB are the first new segment and patch. GEOMIN starts both at 1, so without a
  // stored part the whole structure is scaled.
  for (int i = S.NSEGB; i <= S.NSEG; ++i) {
    set_seg_end1(i, s * seg_end1(i));
    set_seg_end2(i, s * seg_end2(i));
    SEGGEO.SEGRAD(i) *= s;
  }
  for (int k = S.NPATB; k <= S.NPAT; ++k) {
    PatchRec r = get_patch(k);
    r.c = s * r.c;
    // Area grows with the square of the factor: 0.5 turns an area of 4 into 1. The tangents are
    // unit vectors and the sign has no length, so they stay as they are.
    r.area *= s * s;
    put_patch(k, r);
  }
}

// Turn segment i from end points into centre, length and direction cosines
// and list it.
void convert_and_list_segment(int i) {
  // Both ends are copied before anything is stored, because centre, length and cosines overwrite
  // the same array elements. A second call for the same segment would read its length and cosines
  // as an end point.
  const Vec3 e1 = seg_end1(i), e2 = seg_end2(i);
  const Vec3 d = e2 - e1;
  const Vec3 c = 0.5 * (e1 + e2);
  SEGGEO.SEGX(i) = c.x;
  SEGGEO.SEGY(i) = c.y;
  SEGGEO.SEGZ(i) = c.z;
  // Length with one Newton refinement of the square root; a segment of no
  // length gets zero length and cosines (and is rejected below).
  const double s = d.x * d.x + d.y * d.y + d.z * d.z;
  // A difference of (3, 0, 4) gives s = 25, len = (5 + 5) / 2 = 5 and cosines 0.6, 0 and 0.8. The
  // test on s keeps a zero length out of the division.
  const double len = s > 0.0 ? (std::sqrt(s) + s / std::sqrt(s)) / 2.0 : 0.0;
  SEGGEO.SEGLEN(i) = len;
  double cz = 0.0;
  if (len > 0.0) {
    SEGGEO.SEGCX(i) = d.x / len;
    SEGGEO.SEGCY(i) = d.y / len;
    cz = d.z / len;
  } else {
    SEGGEO.SEGCX(i) = 0.0;
    SEGGEO.SEGCY(i) = 0.0;
  }
  // Rounding can carry the cosine of a vertical segment just past 1 or -1, where asin would return
  // a NaN.
  if (cz > 1.0) cz = 1.0;
  if (cz < -1.0) cz = -1.0;
  SEGSZ.SEGCZ(i) = cz;
  const double alpha = std::asin(cz) * RAD_TO_DEG;
  const double beta = SATAN2(d.y, d.x) * RAD_TO_DEG;
  WRITE(REPORT, FMT("(1X,I5,4F10.5,1X,3F10.5,1X,3I5,2X,I5)"), i, c.x, c.y, c.z, len, alpha,
        beta, SEGGEO.SEGRAD(i), SEGGEO.JCON1(i), i, SEGGEO.JCON2(i), SEGGEO.ITAG(i));
  if (PLTFLG.PLKIND == 1) {
    open_plot_file();
    WRITEFREE(PLOT, c.x, c.y, c.z, len, alpha, beta, SEGGEO.SEGRAD(i), SEGGEO.JCON1(i), i,
              SEGGEO.JCON2(i));
  }
  // Tested after the row is written, so that the report shows the segment that ends the run. The
  // negated comparisons also reject a NaN length or radius.
  if (!(len > 1.0E-20) || !(SEGGEO.SEGRAD(i) > 0.0)) {
    WRITE(REPORT, FMT("(19H SEGMENT DATA ERROR)"));
    stop_run(STATUS_FAILED);
  }
}

void list_patches() {
  WRITE(REPORT, FMT("(/,/,/,/,44X,30H- - - SURFACE PATCH DATA - - -,/,/,49X,21HCOORDINATES IN METERS,/,/,1X,5HPATCH,5X,22HCOORD. OF PATCH CENTER,7X,18HUNIT NORMAL VECTOR,6X,5HPATCH,12X,34HCOMPONENTS OF UNIT TANGENT VECTORS,/,2X,3HNO.,6X,1HX,9X,1HY,9X,1HZ,9X,1HX,7X,1HY,7X,1HZ,7X,4HAREA,7X,2HX1,6X,2HY1,6X,2HZ1,7X,2HX2,6X,2HY2,6X,2HZ2)"));
  for (int k = 1; k <= STRCNT.NPAT; ++k) {
    const PatchRec r = get_patch(k);
    // The normal is not stored; it is rebuilt from the tangents, and a sign of -1 turns it round.
    const Vec3 n = r.sign * cross(r.t1, r.t2);
    WRITE(REPORT, FMT("(1X,I4,3F10.5,1X,3F8.4,F10.5,1X,3F8.4,1X,3F8.4)"), k, r.c.x, r.c.y,
          r.c.z, n.x, n.y, n.z, r.area, r.t1.x, r.t1.y, r.t1.z, r.t2.x, r.t2.y, r.t2.z);
  }
}

}  // namespace

void check_structure_room(long nseg, long npat) {
  // Segments fill the arrays upwards from 1 and patches downwards from NDIM, so their sum is what
  // must fit. With NDIM = 10, 7 segments and 3 patches just fit; one more of either would overlap.
  if (nseg + npat > STRCNT.NDIM) {
    WRITE(REPORT, FMT("(69H NUMBER OF WIRE SEGMENTS AND SURFACE PATCHES EXCEEDS DIMENSION LIMIT.)"));
    stop_run(STATUS_FAILED);
  }
}

void GEOMIN() {
  STRCNT_t& S = STRCNT;
  S.ISYMF = 0;
  S.NSEG = S.NSEGC = S.NPAT = S.NPATC = 0;
  S.NSEGF = 0;
  S.NSEGB = 1;
  S.NPATF = 0;
  S.NPATB = 1;

  int wire = 0;             // GW, GA and GH cards so far
  bool header = false;      // header of the wire table printed
  // Set only by an SP card of shape 1 or 3, kept through a run of SC cards and cleared by the next
  // other card.
  bool continuation = false;  // an SC card may continue the last patch
  Vec3 last_c3, last_c4;    // corners 3 and 4 of the last patch given by corners
  // Symmetry of a stored Green's-function structure, restored after CONNECT.
  int gf_nsegc = 0, gf_npatc = 0, gf_isymf = 0;
  GeomCard card;

  for (;;) {
    read_card(card);
    check_structure_room(S.NSEG, S.NPAT);

    if (card.is("GF")) {
      if (S.NSEG + S.NPAT != 0) {
        WRITE(REPORT, FMT("(44H ERROR - GF MUST BE FIRST GEOMETRY DATA CARD)"));
        stop_run(STATUS_FAILED);
      }
      NGFRD(card.i1);
      // Kept aside because the GE branch overwrites these three values before it calls CONNECT.
      gf_nsegc = S.NSEGC;
      gf_npatc = S.NPATC;
      gf_isymf = S.ISYMF;
      continue;
    }

    if (!header) {
      header = true;
      WRITE(REPORT, FMT("(/,/,/,/,33X,35H- - - STRUCTURE SPECIFICATION - - -,/,/,37X,28HCOORDINATES MUST BE INPUT IN,/,37X,29HMETERS OR BE SCALED TO METERS,/,37X,31HBEFORE STRUCTURE INPUT IS ENDED,/,/)"));
      WRITE(REPORT, FMT("(2X,4HWIRE,79X,6HNO. OF,4X,5HFIRST,2X,4HLAST,5X,3HTAG,/,2X,3HNO.,8X,2HX1,9X,2HY1,9X,2HZ1,10X,2HX2,9X,2HY2,9X,2HZ2,6X,6HRADIUS,3X,4HSEG.,5X,4HSEG.,3X,4HSEG.,5X,3HNO.)"));
    }

    const double* F = card.f;
    const int I1 = card.i1, I2 = card.i2;
    // These two serve the listing only: with 10 segments present and I2 = 5 the row shows 11 to
    // 15.
    const long first = static_cast<long>(S.NSEG) + 1;
    const long last = static_cast<long>(S.NSEG) + I2;

    if (card.is("SC")) {
      // Continue the last patch across its third and fourth corner.
      if (!continuation) patch_data_error();
      if (I1 != 0 || (I2 != 1 && I2 != 3)) patch_data_error();
      // The new patch starts on the edge between the old corners 4 and 3. After a unit square with
      // corners 3 = (1,1,0) and 4 = (0,1,0), a third corner of (1,2,0) gives c4 = (0,1,0) +
      // (1,2,0) - (1,1,0) = (0,2,0).
      const Vec3 c1 = last_c4, c2 = last_c3, c3 = card.v123();
      const Vec3 c4 = I2 == 3 ? card.v456() : c1 + c3 - c2;
      print_patch_line(S.NPAT + 1, I2 == 3 ? "Q" : "R", c1, c2);
      print_corners_line(c3, c4);
      add_patch(0, I2 + 1, c1, c2, c3, c4);
      // Saved so that a further SC card can continue from this patch in turn.
      last_c3 = c3;
      last_c4 = c4;
      continue;
    }
    continuation = false;

    if (card.is("GW")) {
      ++wire;
      WRITE(REPORT, FMT("(1X,I5,3F11.5,1X,4F11.5,2X,I5,4X,I5,1X,I5,3X,I5)"), wire, F[1], F[2],
            F[3], F[4], F[5], F[6], F[7], I2, first, last, I1);
      // A zero radius marks a tapered wire, whose radii come from the next card.
      if (F[7] != 0.0) {
        WIRGEN(F[1], F[2], F[3], F[4], F[5], F[6], F[7], 1.0, 1.0, I2, I1);
        continue;
      }
      // Tapered wire: the GC card gives the length ratio and the end radii.
      GeomCard gc;
      read_card(gc);
      if (!gc.is("GC")) geometry_card_error();
      WRITE(REPORT, FMT("(9X,43HABOVE WIRE IS TAPERED.  SEG. LENGTH RATIO =,F9.5,/,33X,11HRADIUS FROM,F9.5,3H TO,F9.5)"),
            gc.f[1], gc.f[2], gc.f[3]);
      if (gc.f[2] == 0.0 || gc.f[3] == 0.0) geometry_card_error();
      // With one segment the ratio is never applied.
      const double rratio = I2 > 1 ? std::pow(gc.f[3] / gc.f[2], 1.0 / (I2 - 1)) : 1.0;
      WIRGEN(F[1], F[2], F[3], F[4], F[5], F[6], gc.f[2], gc.f[1], rratio, I2, I1);
    } else if (card.is("GX")) {
      // The decimal digits of I2 select the axes: 101 gives ix = 1, iy = 0, iz = 1. Any nonzero
      // digit counts as 1.
      int iz = I2 % 10, iy = (I2 / 10) % 10, ix = I2 / 100;
      iz = iz != 0;
      iy = iy != 0;
      ix = ix != 0;
      WRITE(REPORT, FMT("(6X,34HSTRUCTURE REFLECTED ALONG THE AXES,3(1X,A1),22H.  TAGS INCREMENTED BY,I5)"),
            ix ? "X" : " ", iy ? "Y" : " ", iz ? "Z" : " ", I1);
      GSYMM(ix, iy, iz, I1, I2);
    } else if (card.is("GR")) {
      WRITE(REPORT, FMT("(6X,30HSTRUCTURE ROTATED ABOUT Z-AXIS,I3,30H TIMES.  LABELS INCREMENTED BY,I5)"),
            I2, I1);
      // The -1 in place of the X flag tells rotation from reflection; I2 is then the number of
      // times.
      GSYMM(-1, 0, 0, I1, I2);
    } else if (card.is("GS")) {
      scale_new_part(F[1]);
      WRITE(REPORT, FMT("(6X,26HSTRUCTURE SCALED BY FACTOR,F10.5)"), F[1]);
    } else if (card.is("SP")) {
      if (I1 != 0) patch_data_error();
      // Shapes: 0 arbitrary, 1 rectangle, 2 triangle, 3 quadrilateral.
      if (I2 < 0 || I2 > 3) patch_data_error();
      static const char* const letter[4] = {"P", "R", "T", "Q"};
      print_patch_line(S.NPAT + 1, letter[I2], card.v123(), card.v456());
      if (I2 == 0) {
        PATADD(0, 1, F[1], F[2], F[3], F[4] * DEG_TO_RAD, F[5] * DEG_TO_RAD, F[6], last_c3.x,
               last_c3.y, last_c3.z, last_c4.x, last_c4.y, last_c4.z);
        continue;
      }
      // A triangle cannot be continued, so an SC card after its own second card ends the run.
      continuation = I2 == 1 || I2 == 3;
      const Vec3 c1 = card.v123(), c2 = card.v456();
      GeomCard sc;
      read_card(sc);
      const Vec3 c3 = sc.v123();
      // A rectangle needs three corners: (0,0,0), (2,0,0) and (2,1,0) give (0,1,0) as the fourth.
      const Vec3 c4 = I2 == 1 ? c1 + c3 - c2 : sc.v456();
      print_corners_line(c3, c4);
      // The mnemonic is tested after the corners are printed, so the report shows what was read
      // from a wrong card.
      if (!sc.is("SC")) patch_data_error();
      add_patch(0, I2 + 1, c1, c2, c3, c4);
      last_c3 = c3;
      last_c4 = c4;
    } else if (card.is("SM")) {
      WRITE(REPORT, FMT("(1X,I5,A1,F10.5,2F11.5,1X,3F11.5,5X,9HSURFACE -,I4,3H BY,I3,8H PATCHES)"),
            S.NPAT + 1, "R", F[1], F[2], F[3], F[4], F[5], F[6], I1, I2);
      if (I1 <= 0 || I2 <= 0) patch_data_error();
      const Vec3 c1 = card.v123(), c2 = card.v456();
      GeomCard sc;
      read_card(sc);
      const Vec3 c3 = sc.v123();
      const Vec3 c4 = c1 + c3 - c2;
      print_corners_line(c3, c4);
      if (!sc.is("SC")) patch_data_error();
      // Here the first two arguments are the patch counts of the surface. The single-patch calls
      // pass 0 first, which the test for positive I1 keeps distinct.
      add_patch(I1, I2, c1, c2, c3, c4);
      last_c3 = c3;
      last_c4 = c4;
    } else if (card.is("GE")) {
      if (I2 != 0) {
        // Must be set before the segments are converted, since the plot records are written in
        // that loop.
        PLTFLG.PLKIND = 1;
        PLTFLG.PLOPT1 = 1;
      }
      const bool stored = S.NSEGF + S.NPATF != 0;
      // With a stored part, CONNECT is given the full counts and no symmetry; the stored values
      // are put back right after it.
      if (stored) {
        S.NSEGC = S.NSEG;
        S.NPATC = S.NPAT;
        S.ISYMF = 0;
      }
      CONNECT(I1);
      if (stored) {
        S.NSEGC = gf_nsegc;
        S.NPATC = gf_npatc;
        S.ISYMF = gf_isymf;
      }
      // The counts as CONNECT leaves them are tested before the loops below use them as array
      // limits.
      check_structure_room(S.NSEG, S.NPAT);
      if (S.NSEG > 0) {
        WRITE(REPORT, FMT("(/,/,/,/,33X,33H- - - - SEGMENTATION DATA - - - -,/,/,40X,21HCOORDINATES IN METERS,/,/,25X,50HI+ AND I- INDICATE THE SEGMENTS BEFORE AND AFTER I,/,/)"));
        WRITE(REPORT, FMT("(2X,4HSEG.,3X,26HCOORDINATES OF SEG. CENTER,5X,4HSEG.,5X,18HORIENTATION ANGLES,4X,4HWIRE,4X,15HCONNECTION DATA,3X,3HTAG,/,2X,3HNO.,7X,1HX,9X,1HY,9X,1HZ,7X,6HLENGTH,5X,5HALPHA,5X,4HBETA,6X,6HRADIUS,4X,2HI-,3X,1HI,4X,2HI+,4X,3HNO.)"));
        for (int i = 1; i <= S.NSEG; ++i) convert_and_list_segment(i);
      }
      if (S.NPAT > 0) list_patches();
      return;
    } else if (card.is("GM")) {
      WRITE(REPORT, FMT("(6X,49HTHE STRUCTURE HAS BEEN MOVED, MOVE DATA CARD IS -,/,6X,I3,I5,7F10.5)"),
            I1, I2, F[1], F[2], F[3], F[4], F[5], F[6], F[7]);
      // The angles go over in radians, and the integers in the order I2, I1, the reverse of the
      // card. WIRGEN and SPIRGEN also take I2 first, while ARCGEN takes I1 first.
      STRXFRM(F[1] * DEG_TO_RAD, F[2] * DEG_TO_RAD, F[3] * DEG_TO_RAD, F[4], F[5], F[6],
              real_to_tag(F[7]), I2, I1);
    } else if (card.is("GA")) {
      ++wire;
      WRITE(REPORT, FMT("(1X,I5,2X,12HARC RADIUS =,F9.5,2X,4HFROM,F8.3,3H TO,F8.3,8H DEGREES,11X,F11.5,2X,I5,4X,I5,1X,I5,3X,I5)"),
            wire, F[1], F[2], F[3], F[4], I2, first, last, I1);
      ARCGEN(I1, I2, F[1], F[2], F[3], F[4]);
    } else if (card.is("GH")) {
      ++wire;
      WRITE(REPORT, FMT("(5X,'HELIX STRUCTURE-   AXIAL SPACING BETWEEN TURNS =',F8.3,' TOTAL AXIAL LENGTH =',F8.3,/,1X,I5,2X,'RADIUS OF HELIX =',4(2X,F8.3),7X,F11.5,I8,4X,I5,1X,I5,3X,I5)"),
            F[1], F[2], wire, F[3], F[4], F[5], F[6], F[7], I2, first, last, I1);
      SPIRGEN(F[1], F[2], F[3], F[4], F[5], F[6], F[7], I2, I1);
    } else {
      // A GC card that does not directly follow a GW card of zero radius also ends up here.
      WRITE(REPORT, FMT("(25H GEOMETRY DATA CARD ERROR)"));
      WRITE(REPORT, FMT("(1X,A2,I3,I5,7F10.5)"), card.name(), I1, I2, F[1], F[2], F[3], F[4],
            F[5], F[6], F[7]);
      stop_run_because("GEOMETRY DATA CARD ERROR (" + card.name() + " card)");
    }
  }
}
