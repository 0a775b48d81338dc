#include "model/loading.hpp"

#include <cmath>
#include <string>

#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

// 2 pi x 299.8E6: angular frequency times the wavelength in metres.
constexpr double W0 = 1883698955.0;
constexpr double SMALL = 1.0E-20;

// Text of one value laid out by a one-item FORMAT (an internal write).
std::string internal_write(const Format& f, const FList& items) {
  auto recs = f.records(items.v, nullptr);
  return recs.empty() ? std::string() : recs.front();
}

std::string int_text(int v) {
  FList l;
  l.add(v);
  return internal_write(FMT("(I5)"), l);
}

std::string real_text(double v) {
  FList l;
  l.add(v);
  return internal_write(FMT("(1P,E13.4)"), l);
}

// Complex polynomial sum c_n u^n by Horner's rule from c_6 down.
cplx horner7(const cplx (&c)[7], double u) {
  cplx s = c[6];
  for (int n = 5; n >= 0; --n) s = s * u + c[n];
  return s;
}

// A parallel load with no admittance at all, or a wire of no positive
// conductivity, has no finite impedance: the card is rejected.
[[noreturn]] void no_finite_load(int k) {
  WRITE(REPORT, FMT("(/,10X,'LOADING DATA CARD ERROR, CARD NO.',I5,' GIVES NO FINITE LOAD')"), k);
  stop_run(STATUS_FAILED);
}

}  // namespace

void LDLINE(int ITAG, int IFROM, int ITHRU, double V1, double V2, double V3, double V4,
            double V5, double V6, std::string_view TEXT, int NTEXT) {
  std::string t[3] = {"     ", "     ", "     "};
  if (ITAG == 0 && IFROM == 0 && ITHRU == 0) {
    t[0] = "  ALL";
  } else {
    const int iv[3] = {ITAG, IFROM, ITHRU};
    for (int k = 0; k < 3; ++k)
      if (iv[k] != 0) t[k] = int_text(iv[k]);
  }
  // Values within the single-precision 1E-30 of zero are left blank.
  const double tiny = double(1.0E-30f);
  const double vv[6] = {V1, V2, V3, V4, V5, V6};
  std::string v[6];
  for (int k = 0; k < 6; ++k) {
    v[k] = std::string(13, ' ');
    if (std::fabs(vv[k]) > tiny) v[k] = real_text(vv[k]);
  }
  std::string text(TEXT.substr(0, static_cast<std::size_t>(NTEXT)));
  WRITE(REPORT, FMT("(/,3X,3A,3X,6A,3X,A)"), t[0], t[1], t[2], v[0], v[1], v[2], v[3], v[4],
        v[5], text);
}

// Internal impedance of a round wire from the Kelvin functions,
//   Z = j sqrt(60 / (sigma W)) / A * (ber x + j bei x) / (ber' x + j bei' x),
// x = a sqrt(omega mu0 sigma) (a the radius in metres, A in wavelengths,
// W the wavelength in metres); ohms per wavelength of wire.  Polynomial
// and asymptotic approximations of Abramowitz and Stegun, Handbook of
// Mathematical Functions, 9.11 (ber, bei and derivatives for x <= 8) and
// 9.10 (asymptotic forms for x > 8); above x = 110 the high-frequency
// ratio (1 - j)/sqrt(2).
void SKINZ(cplx& Z, double SW, double A) {
  static const cplx TP[7] = {{0, -0.3926991},         {0.0110486, -0.0110485},
                             {0, -0.0009765},         {-0.0000906, -0.0000901},
                             {-0.0000252, 0},         {-0.0000034, 0.0000051},
                             {0.0000006, 0.0000019}};
  static const cplx FP[7] = {{0.7071068, 0.7071068},  {-0.0625001, -0.0000001},
                             {-0.0013813, 0.0013811}, {0.0000005, 0.0002452},
                             {0.0000346, 0.0000338},  {0.0000117, -0.0000024},
                             {0.0000016, -0.0000032}};
  const double x = std::sqrt(2368.705 * SW) * A;
  cplx P;
  if (x > 110.0) {
    P = cplx(0.70710678, -0.70710678);
  } else if (x > 8.0) {
    const cplx cx = x * cplx(0.70710678, 0.70710678);
    cplx f = std::sqrt(1.5707963 / x) * std::exp(horner7(TP, -8.0 / x) - cx);
    cplx t = cplx(0, 1) * f / 3.1415926;
    cplx g = std::exp(horner7(TP, 8.0 / x) + cx) / std::sqrt(6.2831853 * x);
    P = (g + t) / (g * horner7(FP, 8.0 / x) - t * horner7(FP, -8.0 / x));
  } else {
    const double y = (0.125 * x) * (0.125 * x);
    const double q = y * y;
    const double ber =
        1.0 + q * (-64.0 + q * (113.77778 + q * (-32.363456 + q * (2.641914 +
              q * (-0.08349609 + q * (0.00122552 - 0.00000901 * q))))));
    const double bei =
        y * (16.0 + q * (-113.77778 + q * (72.817777 + q * (-10.567658 +
             q * (0.52185615 + q * (-0.01103667 + 0.00011346 * q))))));
    const double dber =
        x * y * (-4.0 + q * (14.222222 + q * (-6.0681481 + q * (0.66047849 +
                 q * (-0.02609253 + q * (0.00045957 - 0.00000394 * q))))));
    const double dbei =
        x * (0.5 + q * (-10.666667 + q * (11.377778 + q * (-2.3116751 +
             q * (0.14677204 + q * (-0.00379386 + 0.00004609 * q))))));
    P = cplx(ber, bei) / cplx(dber, dbei);
  }
  Z = cplx(0, 1) * std::sqrt(60.0 / SW) * P / A;
}

void LDAPPLY(const Arr1<int>& LCTYPE, const Arr1<int>& LCTAG, const Arr1<int>& LCFROM,
             const Arr1<int>& LCTHRU, const Arr1<double>& LCVAL1, const Arr1<double>& LCVAL2,
             const Arr1<double>& LCVAL3) {
  WRITE(REPORT,
        FMT("(/,/,7X,8HLOCATION,10X,10HRESISTANCE,3X,10HINDUCTANCE,2X,11HCAPACITANCE,7X,"
            "16HIMPEDANCE (OHMS),5X,12HCONDUCTIVITY,4X,4HTYPE,/,4X,4HITAG,10H FROM THRU,10X,"
            "4HOHMS,8X,6HHENRYS,7X,6HFARADS,8X,4HREAL,6X,9HIMAGINARY,4X,10HMHOS/METER)"));
  const int nsegf = STRCNT.NSEGF, nseg = STRCNT.NSEG;
  const double W = SEGGEO.WAVLEN;
  for (int i = STRCNT.NSEGB; i <= nseg; ++i) LOADZ.LOADIMP(i) = cplx(0, 0);
  bool twice = false;
  const cplx J(0, 1);

  for (int k = 1; k <= LOADZ.NLOADC; ++k) {
    const int type = LCTYPE(k);
    if (type > 5) {
      WRITE(REPORT, FMT("(/,10X,46HIMPROPER LOAD TYPE CHOOSEN, REQUESTED TYPE IS ,I3)"), type);
      stop_run(STATUS_FAILED);
    }
    const int tag = LCTAG(k), from = LCFROM(k), thru = LCTHRU(k);
    int i1 = STRCNT.NSEGB, i2 = nseg;
    if (tag == 0 && (from != 0 || thru != 0)) {
      i1 = from;
      i2 = thru;
      if (from <= nsegf) {
        WRITE(REPORT, FMT("(63H ERROR - LOADING MAY NOT BE ADDED TO SEGMENTS IN N.G.F. SECTION)"));
        stop_run(STATUS_FAILED);
      }
      // Positions beyond the structure name no segment: the range is cut
      // to NSEG, and a range that lies wholly beyond it is the card error
      // below.
      if (i2 > nseg) i2 = nseg;
    }
    const double R = LCVAL1(k), L = LCVAL2(k), C = LCVAL3(k);
    bool considered = false;
    int m = 0;
    for (int i = i1; i <= i2; ++i) {
      if (tag != 0) {
        if (SEGGEO.ITAG(i) != tag) continue;
        considered = true;
        if (from != 0) {
          ++m;
          if (m < from || m > thru) continue;
        }
      } else {
        considered = true;
      }
      const double SL = SEGGEO.SEGLEN(i);
      cplx z;
      if (type <= 0) {
        z = R / SL + J * (W0 * L / (SL * W));
        if (std::fabs(C) > SMALL) z -= J * (W / (W0 * C * SL));
      } else if (type == 1) {
        cplx y = J * (W0 * C * SL / W);
        if (std::fabs(L) > SMALL) y -= J * (SL * W / (W0 * L));
        if (std::fabs(R) > SMALL) y += SL / R;
        if (y == cplx(0, 0)) no_finite_load(k);
        z = 1.0 / y;
      } else if (type == 2) {
        z = R * W + J * (W0 * L);
        if (std::fabs(C) > SMALL) z -= J * (1.0 / (W0 * C * (SL * SL)));
      } else if (type == 3) {
        cplx y = J * (W0 * C * (SL * SL));
        if (std::fabs(L) > SMALL) y -= J * (1.0 / (W0 * L));
        if (std::fabs(R) > SMALL) y += 1.0 / (R * W);
        if (y == cplx(0, 0)) no_finite_load(k);
        z = 1.0 / y;
      } else if (type == 4) {
        z = cplx(R, L) / SL;
      } else {
        if (!(R > 0)) no_finite_load(k);
        SKINZ(z, R * W, SEGGEO.SEGRAD(i));
      }
      cplx& li = LOADZ.LOADIMP(i);
      if (std::fabs(li.real()) + std::fabs(li.imag()) > SMALL) twice = true;
      li += z;
    }
    if (!considered) {
      WRITE(REPORT, FMT("(/,10X,50HLOADING DATA CARD ERROR, NO SEGMENT HAS AN ITAG = ,I5)"), tag);
      stop_run(STATUS_FAILED);
    }
    if (type <= 3) {
      static const char* const texts[4] = {" SERIES ", "PARALLEL", " SERIES (PER METER) ",
                                           "PARALLEL (PER METER)"};
      const char* t = texts[type < 0 ? 0 : type];
      LDLINE(tag, from, thru, R, L, C, 0, 0, 0, t, static_cast<int>(std::string_view(t).size()));
    } else if (type == 4) {
      LDLINE(tag, from, thru, 0, 0, 0, R, L, 0, "FIXED IMPEDANCE ", 16);
    } else {
      LDLINE(tag, from, thru, 0, 0, 0, 0, 0, R, "  WIRE  ", 8);
    }
  }
  if (twice)
    WRITE(REPORT, FMT("(/,10X,74HNOTE, SOME OF THE ABOVE SEGMENTS HAVE BEEN LOADED TWICE - "
                      "IMPEDANCES ADDED)"));

  // Loads of the first symmetric section replace those of the others.
  if (nsegf + 2 * STRCNT.NPATF == 0 && STRCNT.NSEGC > 0 && nseg / STRCNT.NSEGC > 1) {
    const int nsec = nseg / STRCNT.NSEGC;
    for (int i = 1; i <= STRCNT.NSEGC; ++i)
      for (int s = 1; s <= nsec - 1; ++s)
        LOADZ.LOADIMP(i + s * STRCNT.NSEGC) = LOADZ.LOADIMP(i);
  }
}
