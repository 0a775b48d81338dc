// The Green's-function file.  Records, in order (each framed by its byte
// count; integers 4 bytes, reals 8, complex values two reals):
//   R1   counts, wavelength, frequency, symmetry, ground, load cards, comments
//   R2-R6 segment centres; length, radius, x cosine; y, z cosines; end
//        codes; tags                                      (segments present)
//   R7   segment loads                          (segments and load cards)
//   R8-R12 patch centres; t1 x, area, t1 y; t1 z, sign; t2 x, y; t2 z
//                                                          (patches present)
//   R13  storage plan
//   R14  Sommerfeld ground tables                          (Sommerfeld ground)
//   R15  section transform                                 (several sections)
//   R16  pivots and comment text
//   then the factors: one record of the in-core matrix (cases 1 and 2); one
//   record per symmetric mode (case 4); per mode the forward and then the
//   reversed factor blocks of the scratch units (cases 3 and 5).
#include "engine/green_file/green_file_io.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/matrix/scratch_blocks.hpp"
#include "engine/ground/segment_ground_correction.hpp"
#include "shared/basis_records.hpp"
#include "shared/fmt.hpp"
#include "shared/ground_table_records.hpp"
#include "shared/matrix_records.hpp"
#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

static_assert(std::endian::native == std::endian::little,
              "the file holds little-endian images of the values");

namespace {

constexpr int R1_BYTES = 88;
constexpr int R14_BYTES = 17224;
constexpr int COMMENT_CELLS = 95;
constexpr int PATCH_CODE = 10000;

// Unit 20 stays open from its first use to the end of the run.
RecordFile& unit20() {
  static RecordFile f;
  return f;
}

// ---------------------------------------------------------------- writing

// One record being assembled.
struct OutRecord {
  std::vector<unsigned char> b;
  template <class T>
  void put(T v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
  }
  void put_cplx(cplx v) {
    put(v.real());
    put(v.imag());
  }
  template <class T>
  void put_range(const Arr1<T>& a, int first, int last) {
    for (int i = first; i <= last; ++i) put(a(i));
  }
};

[[noreturn]] void write_failed() {
  stop_with_message("ERROR - THE N.G.F. FILE NGF2D.KAV COULD NOT BE WRITTEN COMPLETELY");
}

// Call-site codes of the factor-block copies (printed when a scratch unit
// ends before the plan's blocks do).
constexpr int FORWARD_BLOCK_COPY[2] = {201, 205};   // MCASE 3, 5: unit 13
constexpr int REVERSED_BLOCK_COPY[2] = {203, 207};  // MCASE 3, 5: unit 14

void write_record(const void* data, std::size_t nbytes) {
  if (nbytes > 0xFFFFFFFFu || !unit20().write(data, static_cast<std::uint32_t>(nbytes)))
    write_failed();
}

void write_record(const OutRecord& r) { write_record(r.b.data(), r.b.size()); }

// One record of whole arrays, each over entries first..last in turn.
template <class T>
void write_arrays(int first, int last, std::initializer_list<const Arr1<T>*> arrays) {
  OutRecord r;
  for (const Arr1<T>* a : arrays) r.put_range(*a, first, last);
  write_record(r);
}

// ---------------------------------------------------------------- reading

[[noreturn]] void bad_file(const std::string& why) {
  stop_with_message("ERROR - N.G.F. FILE NGF2D.KAV " + why);
}

// The next record, whose length must be exactly `nbytes`.
std::vector<unsigned char> read_record(const char* name, long long nbytes) {
  std::vector<unsigned char> b;
  if (!unit20().read(b))
    bad_file(std::string("ENDS OR IS DAMAGED AT RECORD ") + name);
  if (static_cast<long long>(b.size()) != nbytes)
    bad_file(std::string("RECORD ") + name + " HAS " + std::to_string(b.size()) + " BYTES, " +
             std::to_string(nbytes) + " EXPECTED");
  return b;
}

// Values taken in order from a record already checked for length.
struct InRecord {
  const std::vector<unsigned char>& b;
  const char* name;
  std::size_t pos = 0;
  template <class T>
  T get() {
    T v;
    std::memcpy(&v, b.data() + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  int get_int() { return get<std::int32_t>(); }
  double get_real() {
    const double v = get<double>();
    if (!std::isfinite(v)) bad_file(std::string("RECORD ") + name + " HOLDS A VALUE THAT IS NOT A NUMBER");
    return v;
  }
  cplx get_cplx() {
    const double re = get_real();
    return cplx(re, get_real());
  }
  void get_range(Arr1<double>& a, int first, int last) {
    for (int i = first; i <= last; ++i) a(i) = get_real();
  }
};

// The next record, of real arrays each over entries first..last in turn.
void read_arrays(const char* name, int first, int last, std::initializer_list<Arr1<double>*> arrays) {
  const auto b = read_record(name, 8LL * static_cast<long long>(arrays.size()) * (last - first + 1));
  InRecord r{b, name};
  for (Arr1<double>* a : arrays) r.get_range(*a, first, last);
}

// Counts of R1, checked before any table is touched.
struct Header {
  int NSEG, NSEGC, NPAT, NPATC;
  double WAVLEN, FMHZ;
  int ISYMF, IGND, IGTYP, NRADW;
  double EPR, SIG, RSCRLN, RSCRRD;
  int NLOADC, NCMLIN;
  int NEQ, NEQSEC, NSECT;
};

// A ground that a WG run could have stored: what the GN card and the
// ground's set-up at each frequency would refuse is refused here too, and
// the conductivity was converted from a negative SIG before any WG card.
// What the cards accept (any count of radial wires over a finite or a
// perfect ground, a screen of any length and radius, a relative
// permittivity of any value but the two below) is accepted.
bool ground_possible(const Header& h) {
  if (h.IGND == 1) return h.IGTYP == 0 && h.NRADW == 0;  // GN -1 and the defaults set both
  if (h.IGND != 2 || h.IGTYP < 0 || h.IGTYP > 2) return false;
  if (h.IGTYP == 1) return true;  // a perfect ground uses neither EPR nor SIG
  if (h.IGTYP == 2 && h.NRADW != 0) return false;  // radial wires over a Sommerfeld ground
  if (h.SIG < 0) return false;
  // No relative impedance for a permittivity of 0, no image factor for -1
  // under the Sommerfeld method.
  if (h.SIG == 0 && (h.EPR == 0 || (h.IGTYP == 2 && h.EPR == -1))) return false;
  return true;
}

Header read_header() {
  const auto b = read_record("R1", R1_BYTES);
  InRecord r{b, "R1"};
  Header h;
  h.NSEG = r.get_int();
  h.NSEGC = r.get_int();
  h.NPAT = r.get_int();
  h.NPATC = r.get_int();
  h.WAVLEN = r.get_real();
  h.FMHZ = r.get_real();
  h.ISYMF = r.get_int();
  h.IGND = r.get_int();
  h.IGTYP = r.get_int();
  h.NRADW = r.get_int();
  h.EPR = r.get_real();
  h.SIG = r.get_real();
  h.RSCRLN = r.get_real();
  h.RSCRRD = r.get_real();
  h.NLOADC = r.get_int();
  h.NCMLIN = r.get_int();

  if (h.NSEG < 0 || h.NPAT < 0 || h.NSEGC < 0 || h.NPATC < 0 || h.NSEGC > h.NSEG ||
      h.NPATC > h.NPAT)
    bad_file("HOLDS SEGMENT OR PATCH COUNTS THAT ARE NOT POSSIBLE");
  if (static_cast<long long>(h.NSEG) + h.NPAT > STRCNT.NDIM)
    bad_file("HOLDS " + std::to_string(h.NSEG) + " SEGMENTS AND " + std::to_string(h.NPAT) +
             " PATCHES, MORE THAN THIS BUILD HOLDS (MAXMAT=" + std::to_string(MAXMAT) + ")");
  h.NEQ = h.NSEG + 2 * h.NPAT;
  h.NEQSEC = h.NSEGC + 2 * h.NPATC;
  if (h.NEQ == 0 || h.NEQSEC == 0) bad_file("HOLDS NO STRUCTURE");
  h.NSECT = h.NEQ / h.NEQSEC;
  if (h.NSECT * h.NEQSEC != h.NEQ || h.NSECT > MAXSECT || h.NSEG != h.NSECT * h.NSEGC ||
      h.NPAT != h.NSECT * h.NPATC)
    bad_file("HOLDS SYMMETRIC SECTIONS THAT DO NOT DIVIDE THE STRUCTURE");
  if (!(h.WAVLEN > 0) || !(h.FMHZ > 0)) bad_file("HOLDS A FREQUENCY THAT IS NOT POSITIVE");
  // The writing run took its wavelength from its frequency; the stored
  // geometry is in wavelengths of that value.
  if (h.WAVLEN != double(299.8f) / h.FMHZ)
    bad_file("HOLDS A WAVELENGTH THAT DOES NOT BELONG TO ITS FREQUENCY");
  if (!ground_possible(h)) bad_file("HOLDS A GROUND THAT IS NOT POSSIBLE");
  if (h.NLOADC < 0 || h.NCMLIN < 0 || h.NCMLIN > MAXCML)
    bad_file("HOLDS LOAD OR COMMENT COUNTS THAT ARE NOT POSSIBLE");
  return h;
}

// An end code of a stored segment: free, another stored segment, or the
// first of four quarter patches of the stored structure.
bool end_code_possible(int c, const Header& h) {
  if (c > PATCH_CODE) return c - PATCH_CODE + 3 <= h.NPAT;
  return c >= -h.NSEG && c <= h.NSEG;
}

void read_segments(const Header& h) {
  const int n = h.NSEG;
  SEGGEO_t& G = SEGGEO;
  read_arrays("R2", 1, n, {&G.SEGX, &G.SEGY, &G.SEGZ});
  read_arrays("R3", 1, n, {&G.SEGLEN, &G.SEGRAD, &G.SEGCX});
  read_arrays("R4", 1, n, {&G.SEGCY, &SEGSZ.SEGCZ});
  {
    const auto b = read_record("R5", 8LL * n);
    InRecord r{b, "R5"};
    for (int i = 1; i <= 2 * n; ++i) {
      const int c = r.get_int();
      if (!end_code_possible(c, h)) bad_file("RECORD R5 HOLDS AN END CODE THAT IS NOT POSSIBLE");
      (i <= n ? G.JCON1(i) : G.JCON2(i - n)) = c;
    }
  }
  {
    const auto b = read_record("R6", 4LL * n);
    InRecord r{b, "R6"};
    for (int i = 1; i <= n; ++i) G.ITAG(i) = r.get_int();
  }
  if (h.NLOADC != 0) {
    const auto b = read_record("R7", 16LL * n);
    InRecord r{b, "R7"};
    for (int i = 1; i <= n; ++i) LOADZ.LOADIMP(i) = r.get_cplx();
  }
  for (int i = 1; i <= n; ++i) {
    const double u2 = G.SEGCX(i) * G.SEGCX(i) + G.SEGCY(i) * G.SEGCY(i) + SEGSZ.SEGCZ(i) * SEGSZ.SEGCZ(i);
    if (!(G.SEGLEN(i) > 0) || !(G.SEGRAD(i) >= 0) || !(std::abs(u2 - 1) < 1e-6))
      bad_file("HOLDS A SEGMENT THAT IS NOT POSSIBLE (SEGMENT " + std::to_string(i) + ")");
  }
  // Back to the input form in metres: end 1 in SEGX..SEGZ, end 2 in
  // SEGLEN, SEGCX, SEGCY; SEGCZ keeps the z cosine.
  const double wl = h.WAVLEN;
  for (int i = 1; i <= n; ++i) {
    const double cx = G.SEGX(i) * wl, cy = G.SEGY(i) * wl, cz = G.SEGZ(i) * wl;
    const double d = G.SEGLEN(i) * 0.5 * wl;
    const double ux = G.SEGCX(i), uy = G.SEGCY(i), uz = SEGSZ.SEGCZ(i);
    G.SEGX(i) = cx - d * ux;
    G.SEGY(i) = cy - d * uy;
    G.SEGZ(i) = cz - d * uz;
    G.SEGLEN(i) = cx + d * ux;
    G.SEGCX(i) = cy + d * uy;
    G.SEGCY(i) = cz + d * uz;
    G.SEGRAD(i) *= wl;
  }
}

void read_patches(const Header& h) {
  const int i1 = STRCNT.NDIM - h.NPAT + 1, i2 = STRCNT.NDIM;
  SEGGEO_t& G = SEGGEO;
  read_arrays("R8", i1, i2, {&G.SEGX, &G.SEGY, &G.SEGZ});
  read_arrays("R9", i1, i2, {&G.SEGLEN, &G.SEGRAD, &G.SEGCX});
  read_arrays("R10", i1, i2, {&G.SEGCY, &SEGSZ.SEGCZ});
  read_arrays("R11", i1, i2, {&G.PT2X, &G.PT2Y});
  read_arrays("R12", i1, i2, {&G.PT2Z});
  const double wl = h.WAVLEN;
  for (int i = i1; i <= i2; ++i) {
    const double t1 = G.SEGLEN(i) * G.SEGLEN(i) + G.SEGCX(i) * G.SEGCX(i) + G.SEGCY(i) * G.SEGCY(i);
    const double t2 = G.PT2X(i) * G.PT2X(i) + G.PT2Y(i) * G.PT2Y(i) + G.PT2Z(i) * G.PT2Z(i);
    if (!(G.SEGRAD(i) > 0) || !(std::abs(t1 - 1) < 1e-6) || !(std::abs(t2 - 1) < 1e-6))
      bad_file("HOLDS A PATCH THAT IS NOT POSSIBLE (PATCH " + std::to_string(i - i1 + 1) + ")");
    G.SEGX(i) *= wl;
    G.SEGY(i) *= wl;
    G.SEGZ(i) *= wl;
    G.SEGRAD(i) *= wl * wl;
  }
}

// N items in blocks of C: the counts a plan must hold.
bool blocks_agree(int N, int C, int NBLK, int NLAST) {
  if (C < 1 || N < 1) return false;
  return NBLK == (N - 1) / C + 1 && NLAST == N - (NBLK - 1) * C;
}

void read_plan(const Header& h) {
  const auto b = read_record("R13", 32);
  InRecord r{b, "R13"};
  MATSTO_t m = MATSTO;
  m.MCASE = r.get_int();
  m.NFBLK = r.get_int();
  m.NFCOL = r.get_int();
  m.NFLAST = r.get_int();
  m.NSBLK = r.get_int();
  m.NSCOL = r.get_int();
  m.NSLAST = r.get_int();
  m.IMAT = r.get_int();
  const long long whole = static_cast<long long>(h.NEQ) * h.NEQSEC;
  const long long sq = static_cast<long long>(h.NEQSEC) * h.NEQSEC;
  bool ok;
  switch (m.MCASE) {
    case 1:
    case 2:
      ok = (m.MCASE == 1) == (h.NSECT == 1) && m.IMAT == whole && m.NFBLK == 1 &&
           m.NFCOL == h.NEQSEC && m.NFLAST == h.NEQSEC;
      break;
    case 3:
      ok = h.NSECT == 1 && blocks_agree(h.NEQSEC, m.NFCOL, m.NFBLK, m.NFLAST) &&
           m.NSBLK == m.NFBLK && m.NSCOL == m.NFCOL && m.NSLAST == m.NFLAST &&
           m.IMAT == static_cast<long long>(m.NFCOL) * h.NEQ;
      break;
    case 4:
      ok = h.NSECT > 1 && blocks_agree(h.NEQSEC, m.NFCOL, m.NFBLK, m.NFLAST) && m.IMAT == sq;
      break;
    case 5:
      ok = h.NSECT > 1 && blocks_agree(h.NEQSEC, m.NFCOL, m.NFBLK, m.NFLAST) &&
           blocks_agree(h.NEQSEC, m.NSCOL, m.NSBLK, m.NSLAST) &&
           m.IMAT == static_cast<long long>(m.NSCOL) * h.NEQSEC;
      break;
    default: ok = false;
  }
  if (!ok) bad_file("RECORD R13 HOLDS A STORAGE PLAN THAT DOES NOT FIT THE STRUCTURE");
  if (m.IMAT > IRESRV)
    bad_file("HOLDS A MATRIX OF " + std::to_string(m.IMAT) +
             " COMPLEX NUMBERS, MORE THAN THIS BUILD HOLDS (MAXMAT=" + std::to_string(MAXMAT) + ")");
  MATSTO = m;
}

void read_pivots_and_comments(const Header& h) {
  const auto b = read_record("R16", 4LL * h.NEQ + 8LL * COMMENT_CELLS);
  InRecord r{b, "R16"};
  // In core and per mode in core (LU exchanges), pivot i of a mode names a
  // row from i to the order of the mode; the block factorisation leaves a
  // permutation of each mode's rows.
  const bool permutation = MATSTO.MCASE == 3 || MATSTO.MCASE == 5;
  std::vector<char> seen(h.NEQSEC + 1);
  for (int i = 1; i <= h.NEQ; ++i) {
    const int p = r.get_int();
    const int local = (i - 1) % h.NEQSEC + 1;
    if (local == 1) std::fill(seen.begin(), seen.end(), 0);
    bool ok = p >= (permutation ? 1 : local) && p <= h.NEQSEC;
    if (ok && permutation) {
      ok = !seen[p];
      seen[p] = 1;
    }
    if (!ok) bad_file("RECORD R16 HOLDS A PIVOT THAT IS NOT POSSIBLE");
    PIVIDX(i) = p;
  }
  // A word of a kept comment line is four columns of a card and four
  // blanks; a card holds no line end.  Anything else would break the
  // summary's records.
  const unsigned char* text = &b[r.pos];
  for (int k = 1; k <= 19 * h.NCMLIN; ++k) {
    const unsigned char* w = text + 8 * (k - 1);
    if (std::memchr(w, '\n', 4) != nullptr || std::memcmp(w + 4, "    ", 4) != 0)
      bad_file("RECORD R16 HOLDS COMMENT TEXT THAT IS NOT POSSIBLE");
  }
  for (int k = 1; k <= COMMENT_CELLS; ++k) std::memcpy(COMTXT.CELL(k).c, text + 8 * (k - 1), 8);
}

// The next factor record of unit 20, `n` complex values, into CMAT from
// element 1.
void read_factor_record(long long n) {
  const long got = unit20().read_into(CMAT.data(), static_cast<std::uint32_t>(16 * n));
  if (got < 0) bad_file("ENDS OR IS DAMAGED AT A FACTOR RECORD");
  if (got != 16 * n)
    bad_file("FACTOR RECORD HAS " + std::to_string(got) + " BYTES, " + std::to_string(16 * n) +
             " EXPECTED");
  for (long long i = 1; i <= n; ++i)
    if (!std::isfinite(CMAT(i).real()) || !std::isfinite(CMAT(i).imag()))
      bad_file("FACTOR RECORD HOLDS A VALUE THAT IS NOT A NUMBER");
}

// Factor records as the file lays them out for the plan: complex values
// per record and number of records.
struct FactorRecords {
  long long values, count;
};

FactorRecords factor_records(const Header& h, const MATSTO_t& m) {
  switch (m.MCASE) {
    case 1:
    case 2: return {static_cast<long long>(h.NEQ) * h.NEQSEC, 1};
    case 4: return {static_cast<long long>(h.NEQSEC) * h.NEQSEC, h.NSECT};
    default:
      return {static_cast<long long>(m.NSCOL) * h.NEQSEC, 2LL * m.NSBLK * h.NSECT};
  }
}

// In core: the one record into CMAT.  Out of core: every record onto unit
// 13 in file order, so that the forward and then the reversed blocks of
// each mode follow one another there.
void read_factors(const Header& h) {
  const FactorRecords f = factor_records(h, MATSTO);
  if (MATSTO.MCASE <= 2) {
    read_factor_record(f.values);
    return;
  }
  scratch_rewind(13);
  for (long long k = 1; k <= f.count; ++k) {
    read_factor_record(f.values);
    BLKPUT(CMAT.data(), 13, 1, 2 * f.values);
  }
  scratch_rewind(13);
}

// Bytes of a whole file of the header's structure and the plan read.
long long expected_size(const Header& h) {
  auto rec = [](long long n) { return n + 8; };
  long long total = rec(R1_BYTES);
  const long long ns = h.NSEG, np = h.NPAT;
  if (ns > 0) total += rec(24 * ns) + rec(24 * ns) + rec(16 * ns) + rec(8 * ns) + rec(4 * ns);
  if (ns > 0 && h.NLOADC != 0) total += rec(16 * ns);
  if (np > 0) total += rec(24 * np) + rec(24 * np) + rec(16 * np) + rec(16 * np) + rec(8 * np);
  total += rec(32);
  if (h.IGTYP == 2) total += rec(R14_BYTES);
  if (h.NSECT > 1) total += rec(16LL * h.NSECT * h.NSECT);
  total += rec(4LL * h.NEQ + 8LL * COMMENT_CELLS);
  const FactorRecords f = factor_records(h, MATSTO);
  total += f.count * rec(16 * f.values);
  return total;
}

void print_summary(const Header& h, int LSTSEG) {
  static const Format STARS(
      "(5X,50H**************************************************,34H**********************************)");
  static const Format EMPTY("(5X,2H**,80X,2H**)");
  WRITE(REPORT, FMT("(/,/,/,/)"));
  WRITE(REPORT, STARS);
  WRITE(REPORT, STARS);
  WRITE(REPORT, EMPTY);
  WRITE(REPORT,
        FMT("(5X,29H** NUMERICAL GREEN'S FUNCTION,53X,2H**,/,5X,17H** NO. SEGMENTS =,I4,10X,13HNO. PATCHES =,I4,34X,2H**)"),
        h.NSEG, h.NPAT);
  if (h.NSECT > 1) WRITE(REPORT, FMT("(5X,27H** NO. SYMMETRIC SECTIONS =,I4,51X,2H**)"), h.NSECT);
  WRITE(REPORT,
        FMT("(5X,34H** N.G.F. MATRIX -  CORE STORAGE =,I7,23H COMPLEX NUMBERS,  CASE,I2,16X,2H**)"),
        MATSTO.IMAT, MATSTO.MCASE);
  if (MATSTO.MCASE > 2)
    WRITE(REPORT, FMT("(5X,2H**,19X,13HMATRIX SIZE =,I7,16H COMPLEX NUMBERS,25X,2H**)"),
          h.NEQ * h.NEQSEC);
  WRITE(REPORT, FMT("(5X,14H** FREQUENCY =,1P,E12.5,5H MHZ.,51X,2H**)"), h.FMHZ);
  if (h.IGND == 2) {
    if (h.IGTYP == 1) WRITE(REPORT, FMT("(5X,17H** PERFECT GROUND,65X,2H**)"));
    if (h.IGTYP == 0)
      WRITE(REPORT, FMT("(5X,55H** FINITE GROUND.  REFLECTION COEFFICIENT APPROXIMATION,27X,2H**)"));
    if (h.IGTYP == 2) WRITE(REPORT, FMT("(5X,38H** FINITE GROUND.  SOMMERFELD SOLUTION,44X,2H**)"));
    if (h.IGTYP != 1)
      WRITE(REPORT,
            FMT("(5X,44H** GROUND PARAMETERS - DIELECTRIC CONSTANT =,1P,E12.5,26X,2H**,/,5X,2H**,21X,14HCONDUCTIVITY =,E12.5,8H MHOS/M.,25X,2H**)"),
            h.EPR, h.SIG);
  }
  WRITE(REPORT, EMPTY);
  for (int k = 1; k <= h.NCMLIN; ++k) {
    std::vector<std::string> words;
    for (int w = 1; w <= 19; ++w) words.emplace_back(COMTXT.CELL(19 * (k - 1) + w).c, 4);
    WRITE(REPORT, FMT("(5X,3H** ,19A4,3H **)"), words);
  }
  WRITE(REPORT, EMPTY);
  WRITE(REPORT, STARS);
  WRITE(REPORT, STARS);
  WRITE(REPORT, FMT("(/,/,/,/)"));
  if (LSTSEG == 0) return;
  WRITE(REPORT,
        FMT("(39X,31HNUMERICAL GREEN'S FUNCTION DATA,/,41X,27HCOORDINATES OF SEGMENT ENDS,/,51X,8H(METERS),/,5X,4HSEG.,11X,19H- - - END ONE - - -,26X,19H- - - END TWO - - -,/,6X,3HNO.,6X,1HX,14X,1HY,14X,1HZ,14X,1HX,14X,1HY,14X,1HZ)"));
  for (int i = 1; i <= h.NSEG; ++i)
    WRITE(REPORT, FMT("(1X,I7,1P,6E15.6)"), i, SEGGEO.SEGX(i), SEGGEO.SEGY(i), SEGGEO.SEGZ(i),
          SEGGEO.SEGLEN(i), SEGGEO.SEGCX(i), SEGGEO.SEGCY(i));
}

// R14: the Sommerfeld ground tables, field after field; each table in its
// memory order (R fastest, then THETA, then the quantity).
struct TableSpan {
  cplx* first;
  int count;
};

std::vector<TableSpan> table_spans(GRIDTAB_t& t) {
  auto span = [](auto& a) {
    return TableSpan{&a[0][0][0], static_cast<int>(sizeof a / sizeof(cplx))};
  };
  return {span(t.GRID1), span(t.GRID2), span(t.GRID3)};
}

// The three tables, the permittivity, twelve reals and six integers.
static_assert(sizeof GRIDTAB_t::GRID1 + sizeof GRIDTAB_t::GRID2 + sizeof GRIDTAB_t::GRID3 + 16 +
                  12 * 8 + 6 * 4 ==
              R14_BYTES);

OutRecord ground_tables_record() {
  GRIDTAB_t& T = GRIDTAB;
  OutRecord r;
  for (const TableSpan& t : table_spans(T))
    for (int k = 0; k < t.count; ++k) r.put_cplx(t.first[k]);
  r.put_cplx(T.GRIDEPS);
  for (const double* a : {T.GRIDDX, T.GRIDDY, T.GRIDX0, T.GRIDY0})
    for (int g = 0; g < 3; ++g) r.put(a[g]);
  for (const int* a : {T.GRIDNX, T.GRIDNY})
    for (int g = 0; g < 3; ++g) r.put<std::int32_t>(a[g]);
  return r;
}

// The tables are stored only for this build's grids: a grid geometry of
// any other values would send the interpolation outside its tables.
void read_ground_tables() {
  const auto b = read_record("R14", R14_BYTES);
  InRecord r{b, "R14"};
  GRIDTAB_t t;  // this build's grid geometry
  for (const TableSpan& g : table_spans(t))
    for (int k = 0; k < g.count; ++k) g.first[k] = r.get_cplx();
  t.GRIDEPS = r.get_cplx();
  bool same = true;
  for (const double* a : {t.GRIDDX, t.GRIDDY, t.GRIDX0, t.GRIDY0})
    for (int g = 0; g < 3; ++g) same = same && r.get<double>() == a[g];
  for (const int* a : {t.GRIDNX, t.GRIDNY})
    for (int g = 0; g < 3; ++g) same = same && r.get_int() == a[g];
  if (!same) bad_file("RECORD R14 HOLDS GROUND-TABLE GRIDS OF ANOTHER BUILD");
  GRIDTAB = t;
  empty_gridint_cache();
}

}  // namespace

void NGFWR() {
  const STRCNT_t& S = STRCNT;
  const MATSTO_t& M = MATSTO;
  const int NEQ = S.NSEG + 2 * S.NPAT, NEQSEC = S.NSEGC + 2 * S.NPATC;
  const int NSECT = NEQSEC > 0 ? NEQ / NEQSEC : 0;
  // The new file replaces the old one only once it is complete: a run
  // stopped while writing it (a failed write, an interrupt, a scratch unit
  // that ends early) leaves the old file as it was.  An old file that we
  // may not write (kept read-only) is refused and left alone.
  if (const int err = unit20().open_replacement(NGF_FILE_NAME)) stop_on_write_error(NGF_FILE_NAME, err);

  OutRecord r1;
  r1.put<std::int32_t>(S.NSEG);
  r1.put<std::int32_t>(S.NSEGC);
  r1.put<std::int32_t>(S.NPAT);
  r1.put<std::int32_t>(S.NPATC);
  r1.put(SEGGEO.WAVLEN);
  r1.put(GNDELEC.FMHZ);
  r1.put<std::int32_t>(S.ISYMF);
  r1.put<std::int32_t>(GNDPAR.IGND);
  r1.put<std::int32_t>(GNDPAR.IGTYP);
  r1.put<std::int32_t>(GNDPAR.NRADW);
  r1.put(GNDELEC.EPR);
  r1.put(GNDELEC.SIG);
  r1.put(GNDELEC.RSCRLN);
  r1.put(GNDELEC.RSCRRD);
  r1.put<std::int32_t>(LOADZ.NLOADC);
  r1.put<std::int32_t>(COMCNT.NCMLIN);
  write_record(r1);

  const SEGGEO_t& G = SEGGEO;
  if (S.NSEG > 0) {
    const int n = S.NSEG;
    write_arrays(1, n, {&G.SEGX, &G.SEGY, &G.SEGZ});
    write_arrays(1, n, {&G.SEGLEN, &G.SEGRAD, &G.SEGCX});
    write_arrays(1, n, {&G.SEGCY, &SEGSZ.SEGCZ});
    write_arrays(1, n, {&G.JCON1, &G.JCON2});
    write_arrays(1, n, {&G.ITAG});
    if (LOADZ.NLOADC > 0) {
      OutRecord r;
      for (int i = 1; i <= n; ++i) r.put_cplx(LOADZ.LOADIMP(i));
      write_record(r);
    }
  }
  if (S.NPAT > 0) {
    const int i1 = S.NDIM - S.NPAT + 1, i2 = S.NDIM;
    write_arrays(i1, i2, {&G.SEGX, &G.SEGY, &G.SEGZ});
    write_arrays(i1, i2, {&G.SEGLEN, &G.SEGRAD, &G.SEGCX});
    write_arrays(i1, i2, {&G.SEGCY, &SEGSZ.SEGCZ});
    write_arrays(i1, i2, {&G.PT2X, &G.PT2Y});
    write_arrays(i1, i2, {&G.PT2Z});
  }

  OutRecord r13;
  for (int v : {M.MCASE, M.NFBLK, M.NFCOL, M.NFLAST, M.NSBLK, M.NSCOL, M.NSLAST, M.IMAT})
    r13.put<std::int32_t>(v);
  write_record(r13);

  if (GNDPAR.IGTYP == 2) write_record(ground_tables_record());

  if (NSECT > 1) {
    OutRecord r;
    for (int i = 1; i <= NSECT; ++i)
      for (int j = 1; j <= NSECT; ++j) r.put_cplx(SYMROT(j, i));
    write_record(r);
  }

  OutRecord r16;
  r16.put_range(PIVIDX, 1, NEQ);
  for (int k = 1; k <= COMMENT_CELLS; ++k)
    r16.b.insert(r16.b.end(), COMTXT.CELL(k).c, COMTXT.CELL(k).c + 8);
  write_record(r16);

  if (M.MCASE <= 2) {
    write_record(CMAT.data(), 16 * static_cast<std::size_t>(NEQ) * NEQSEC);
  } else if (M.MCASE == 4) {
    // One factor record per mode, as the factorisation left them on unit 13.
    const long n = static_cast<long>(NEQSEC) * NEQSEC;
    scratch_rewind(13);
    for (int k = 1; k <= NSECT; ++k) {
      BLKGET(CMAT.data(), 13, 1, 2 * n, 1, FORWARD_BLOCK_COPY[0]);
      write_record(CMAT.data(), 16 * static_cast<std::size_t>(n));
    }
    scratch_rewind(13);
  } else {
    // Per mode: the forward factor blocks of unit 13, then the reversed
    // blocks of unit 14.
    const int c = M.MCASE == 3 ? 0 : 1;
    const long n = static_cast<long>(M.NSCOL) * NEQSEC;
    scratch_rewind(13);
    scratch_rewind(14);
    for (int k = 1; k <= NSECT; ++k) {
      for (int b = 1; b <= M.NSBLK; ++b) {
        BLKGET(CMAT.data(), 13, 1, 2 * n, 1, FORWARD_BLOCK_COPY[c]);
        write_record(CMAT.data(), 16 * static_cast<std::size_t>(n));
      }
      for (int b = 1; b <= M.NSBLK; ++b) {
        BLKGET(CMAT.data(), 14, 1, 2 * n, 1, REVERSED_BLOCK_COPY[c]);
        write_record(CMAT.data(), 16 * static_cast<std::size_t>(n));
      }
    }
    scratch_rewind(13);
    scratch_rewind(14);
  }

  // The data reaches the disk, then the file takes the old one's place.
  unit20().commit();
  WRITE(REPORT,
        FMT("(/,/,/,44H ****NUMERICAL GREEN'S FUNCTION FILE ON TAPE,I3,5H ****,/,5X,16HMATRIX STORAGE -,I7,16H COMPLEX NUMBERS,/,/,/)"),
        20, M.IMAT);
}

void NGFRD(int LSTSEG) {
  struct stat st;
  if (stat(NGF_FILE_NAME, &st) != 0) bad_file("NOT FOUND");
  if (S_ISDIR(st.st_mode)) bad_file("CANNOT BE OPENED: " + system_reason(EISDIR));
  if (!S_ISREG(st.st_mode)) bad_file("CANNOT BE OPENED: IT IS NOT A REGULAR FILE");
  errno = 0;
  if (!unit20().open(NGF_FILE_NAME, true))
    bad_file("CANNOT BE OPENED: " + system_reason(errno));
  unit20().rewind();
  if (st.st_size == 0) bad_file("IS EMPTY");

  const Header h = read_header();
  STRCNT_t& S = STRCNT;
  if (h.NSEG > 0) read_segments(h);
  if (h.NPAT > 0) read_patches(h);
  read_plan(h);
  if (st.st_size != expected_size(h))
    bad_file(st.st_size < expected_size(h) ? "IS SHORTER THAN ITS RECORDS: THE FILE IS INCOMPLETE"
                                           : "IS LONGER THAN ITS RECORDS");
  if (h.IGTYP == 2) read_ground_tables();
  if (h.NSECT > 1) {
    const auto b = read_record("R15", 16LL * h.NSECT * h.NSECT);
    InRecord r{b, "R15"};
    for (int i = 1; i <= h.NSECT; ++i)
      for (int j = 1; j <= h.NSECT; ++j) SYMROT(j, i) = r.get_cplx();
  }
  read_pivots_and_comments(h);
  read_factors(h);
  unit20().rewind();

  S.NSEGF = S.NSEG = h.NSEG;
  S.NPATF = S.NPAT = h.NPAT;
  S.NSEGB = h.NSEG + 1;
  S.NPATB = h.NPAT + 1;
  S.NSEGC = h.NSEGC;
  S.NPATC = h.NPATC;
  S.ISYMF = h.ISYMF;
  SEGGEO.WAVLEN = h.WAVLEN;
  GNDELEC.FMHZ = h.FMHZ;
  GNDPAR.IGND = h.IGND;
  GNDPAR.IGTYP = h.IGTYP;
  GNDPAR.NRADW = h.NRADW;
  GNDELEC.EPR = h.EPR;
  GNDELEC.SIG = h.SIG;
  GNDELEC.RSCRLN = h.RSCRLN;
  GNDELEC.RSCRRD = h.RSCRRD;
  LOADZ.LDNGF = h.NLOADC;
  COMCNT.NCMLIN = h.NCMLIN;
  print_summary(h, LSTSEG);
}
