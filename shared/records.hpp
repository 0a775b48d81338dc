// Global records of the structure model and the run driver, one instance
// each.  Every record is zero when the program starts; init_build() sizes
// the per-segment tables.  Arrays are one-based.
#pragma once
#include "shared/arr1.hpp"
#include "shared/complex.hpp"
#include "shared/dims.hpp"

// Structure counts.
struct STRCNT_t {
  int NDIM = 0;   // array dimension, always MAXMAT; patches stored from here down
  int NSEGF = 0;  // segments of a stored Green's-function structure
  int NSEGB = 0;  // NSEGF + 1
  int NSEG = 0;   // total segments
  int NSEGC = 0;  // segments in one symmetric section
  int NPATF = 0;  // patches of the stored Green's-function structure
  int NPATB = 0;  // NPATF + 1
  int NPAT = 0;   // total patches
  int NPATC = 0;  // patches in one symmetric section
  int ISYMF = 0;  // >0 plane symmetry, <0 rotational symmetry, 0 none
};
extern STRCNT_t STRCNT;

// Segment and patch geometry.  During geometry input a segment is held as
// its two end points (end 1 in SEGX/SEGY/SEGZ, end 2 in SEGLEN/SEGCX/SEGCY);
// from the GE card on as centre, length and direction cosines.  A patch
// keeps centre, area (SEGRAD) and tangent t1 (SEGLEN, SEGCX, SEGCY).
struct SEGGEO_t {
  Arr1<double> SEGX, SEGY, SEGZ;
  Arr1<double> SEGLEN;
  Arr1<double> SEGRAD;
  Arr1<double> SEGCX, SEGCY;
  double WAVLEN = 0;          // wavelength in metres, 299.8 / FMHZ
  Arr1<int> JCON1, JCON2;     // end-connection codes
  Arr1<int> ITAG;             // tag of each segment
  Arr1<double> PT2X, PT2Y, PT2Z;  // second unit tangent t2 of each patch
  Arr1<int> JNCIDX;           // position in the Green's-function join list
};
extern SEGGEO_t SEGGEO;

// z direction cosine of a segment; orientation sign of a patch.
struct SEGSZ_t {
  Arr1<double> SEGCZ;
};
extern SEGSZ_t SEGSZ;

// The driver's saved arrays: LD card values and the metre geometry.
struct MAINSAV_t {
  Arr1<double> LCVAL1, LCVAL2, LCVAL3;  // F1, F2, F3 of each LD card
  Arr1<int> LCTYPE, LCTAG, LCFROM, LCTHRU;  // I1..I4 of each LD card
  Arr1<int> SOLWK;                      // second permutation list, 2*MAXMAT
  Arr1<double> SAVX, SAVY, SAVZ;        // geometry in metres
  Arr1<double> SAVLEN;
  Arr1<double> SAVRAD;
};
extern MAINSAV_t MAINSAV;

// Structure loading.
struct LOADZ_t {
  Arr1<cplx> LOADIMP;  // load of each segment / its length in wavelengths, ohms
  int NLOADC = 0;      // LD cards stored
  int LDNGF = 0;       // nonzero when the stored Green's-function structure was loaded
};
extern LOADZ_t LOADZ;

// Source lists, MAXSRC entries each.
struct EXCIT_t {
  Arr1<cplx> SLPV;    // list 1: current-slope voltage sources
  Arr1<cplx> APPV;    // list 2: applied-field voltage sources
  Arr1<cplx> SLPCUR;  // list 3
  Arr1<int> SLPSEG;
  Arr1<int> APPSEG;
  Arr1<int> SLPCSG;
  int NSLP = 0;
  int NAPP = 0;
  int NSLPC = 0;
};
extern EXCIT_t EXCIT;

// Networks, transmission lines and solution sizes.
struct NETWRK_t {
  cplx ZINPUT{};
  double PWRIN = 0;
  double PWRNET = 0;
  FArr1<double, MAXNET> NETP1, NETP2, NETP3, NETP4, NETP5, NETP6;
  FArr1<int, MAXNET> NETTYP;  // 1 NT, 2 TL, 3 crossed TL
  FArr1<int, MAXNET> NETSG1;
  FArr1<int, MAXNET> NETSG2;
  int NEQ = 0;     // unknowns of the primary matrix
  int NEQSEC = 0;  // unknowns of one symmetric section
  int NEQ2 = 0;    // unknowns added to a stored Green's function
  int NNETW = 0;
  int NETDON = 0;
  int NETQT = 0;
  int ASYMCK = 0;
};
extern NETWRK_t NETWRK;

// Field and output requests.
struct FLDPAR_t {
  double RPTH0 = 0, RPPH0 = 0;
  double RPDTH = 0, RPDPH = 0;
  double RPRNG = 0;
  double RPGNRM = 0;
  double CLFEDG = 0, CLFHGT = 0;
  double EPSMD2 = 0, SIGMD2 = 0;
  double EXVAL6 = 0;
  double RPPIN = 0;
  double RPPNET = 0;
  double STRLOSS = 0;
  double NFX0 = 0, NFY0 = 0, NFZ0 = 0;
  double NFDX = 0, NFDY = 0, NFDZ = 0;
  int RPNTH = 0, RPNPH = 0;
  int RPGAIN = 0;
  int RPAVG = 0;
  int RPNORM = 0;
  int RPAXIS = 0;
  int EXTYPE = 0;
  int NFCRD = 0;
  int NFKIND = 0;
  int NFNX = 0, NFNY = 0, NFNZ = 0;
};
extern FLDPAR_t FLDPAR;

// Ground model.
struct GNDPAR_t {
  cplx GNDZR{};   // relative impedance of the ground, 1/sqrt(GNDEPS)
  cplx GNDZR2{};  // relative impedance of the second medium
  cplx GNDFR{};   // (GNDEPS-1)/(GNDEPS+1) for Sommerfeld, (1,0) otherwise
  cplx SCNFAC{};  // radial-screen factor (0, 2367.067)/NRADW
  double SCNRN = 0;
  double CLFDW = 0, CLFHW = 0;
  double SCNLEN = 0, SCNRAD = 0;
  int NRADW = 0;
  int IGND = 0;    // 1 free space, 2 ground present
  int RPMODE = 0;  // -1 none, else RP I1
  int IGTYP = 0;   // 0 reflection coefficients, 1 perfect, 2 Sommerfeld
};
extern GNDPAR_t GNDPAR;

// Ground electrical values and frequency.
struct GNDELEC_t {
  double EPR = 0;
  double SIG = 0;
  double RSCRLN = 0;
  double RSCRRD = 0;
  double FMHZ = 0;
};
extern GNDELEC_t GNDELEC;

// Plot-file request.
struct PLTFLG_t {
  int PLKIND = 0;
  int PLOPT1 = 0;
  int PLOPT2 = 0;
  int PLOPT3 = 0;
};
extern PLTFLG_t PLTFLG;

// Coupling request and results.
struct CPLDAT_t {
  FArr1<cplx, MAXCPL> CPYSLF;
  FArr1<cplx, 20> CPYMUT;
  int NCPSEG = 0;
  int ICPPAS = 0;
  FArr1<int, MAXCPL> CPTAG;
  FArr1<int, MAXCPL> CPSEG;
};
extern CPLDAT_t CPLDAT;

// Comment text: 5 lines of 19 words; each word an 8-byte cell holding four
// characters of the card followed by four blanks.  Word k of line n is cell
// 19*(n-1)+k.
struct COMCNT_t {
  int NCMLIN = 0;
};
extern COMCNT_t COMCNT;
struct ComWord {
  char c[8];
};
struct COMTXT_t {
  FArr1<ComWord, 95> CELL;
};
extern COMTXT_t COMTXT;

// Matrix and solution arrays.
extern Arr1<cplx> CMAT;    // MAXMAT*MAXMAT, partitioned in place by the storage plan
extern Arr1<int> PIVIDX;   // 2*MAXMAT
extern Arr1<cplx> WKCPX;   // 2*MAXMAT
extern Arr1<cplx> CURVEC;  // 3*MAXMAT

// Current-expansion coefficients A, B, C of each segment.
struct CURCOF_t {
  Arr1<double> CCAR, CCAI, CCBR, CCBI, CCCR, CCCI;
};
extern CURCOF_t CURCOF;

// Matrix storage plan.
struct MATSTO_t {
  int MCASE = 0, NFBLK = 0, NFCOL = 0, NFLAST = 0, NSBLK = 0, NSCOL = 0,
      NSLAST = 0, IMAT = 0, ICASX = 0, NBRBLK = 0, NBRROW = 0, NBRLST = 0,
      NBCBLK = 0, NBCRC = 0, NBCLST = 0;
};
extern MATSTO_t MATSTO;
