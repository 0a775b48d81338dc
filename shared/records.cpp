/*
 * Defines the global model records and sizes their tables from one build dimension. init_build
 * must run before the tables are used, since the limits start at zero. It sets the limits first
 * because later resizes read them.
 */
#include "shared/records.hpp"

int MAXMAT = 0;
int IRESRV = 0;
int NWGRSV = 0;
int MAXSRC = 0;
int MAXNJS = 0;

STRCNT_t STRCNT;
SEGGEO_t SEGGEO;
SEGSZ_t SEGSZ;
MAINSAV_t MAINSAV;
LOADZ_t LOADZ;
EXCIT_t EXCIT;
NETWRK_t NETWRK;
FLDPAR_t FLDPAR;
GNDPAR_t GNDPAR;
GNDELEC_t GNDELEC;
PLTFLG_t PLTFLG;
CPLDAT_t CPLDAT;
COMCNT_t COMCNT;
COMTXT_t COMTXT;
Arr1<cplx> CMAT;
Arr1<int> PIVIDX;
Arr1<cplx> WKCPX;
Arr1<cplx> CURVEC;
CURCOF_t CURCOF;
MATSTO_t MATSTO;

void init_build(int maxmat) {
  MAXMAT = maxmat;
  // An int product: 5000 gives 25,000,000, but a dimension above 46,340 would overflow 32 bits.
  IRESRV = maxmat * maxmat;
  NWGRSV = IRESRV / 2;
  // A build of 500 gets 99 entries per source list, one of 1500 gets 64.
  MAXSRC = maxmat <= 500 ? 99 : 64;
  MAXNJS = MAXSRC;
  const long n = maxmat;
  // A braced pointer list needs a single element type, so double and int tables are resized in
  // separate loops.
  for (auto* a : {&SEGGEO.SEGX, &SEGGEO.SEGY, &SEGGEO.SEGZ, &SEGGEO.SEGLEN,
                  &SEGGEO.SEGRAD, &SEGGEO.SEGCX, &SEGGEO.SEGCY, &SEGGEO.PT2X,
                  &SEGGEO.PT2Y, &SEGGEO.PT2Z, &SEGSZ.SEGCZ, &MAINSAV.LCVAL1,
                  &MAINSAV.LCVAL2, &MAINSAV.LCVAL3, &MAINSAV.SAVX, &MAINSAV.SAVY,
                  &MAINSAV.SAVZ, &MAINSAV.SAVLEN, &MAINSAV.SAVRAD, &CURCOF.CCAR,
                  &CURCOF.CCAI, &CURCOF.CCBR, &CURCOF.CCBI, &CURCOF.CCCR,
                  &CURCOF.CCCI})
    a->resize(n);
  for (auto* a : {&SEGGEO.JCON1, &SEGGEO.JCON2, &SEGGEO.ITAG, &SEGGEO.JNCIDX,
                  &MAINSAV.LCTYPE, &MAINSAV.LCTAG, &MAINSAV.LCFROM, &MAINSAV.LCTHRU})
    a->resize(n);
  MAINSAV.SOLWK.resize(2 * n);
  LOADZ.LOADIMP.resize(n);
  for (auto* a : {&EXCIT.SLPV, &EXCIT.APPV, &EXCIT.SLPCUR}) a->resize(MAXSRC);
  for (auto* a : {&EXCIT.SLPSEG, &EXCIT.APPSEG, &EXCIT.SLPCSG}) a->resize(MAXSRC);
  CMAT.resize(static_cast<std::size_t>(IRESRV));
  PIVIDX.resize(2 * n);
  WKCPX.resize(2 * n);
  CURVEC.resize(3 * n);
}
