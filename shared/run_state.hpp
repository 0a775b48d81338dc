// The run driver's state, kept for the whole run (one instance).
#pragma once
#include "shared/arr1.hpp"
#include "shared/complex.hpp"
#include "shared/dims.hpp"

struct RUNSTA_t {
  // Start-up and structure set-up.
  double TSTART = 0;       // clock reading once the deck and report are open
  int SAVSEG = 0, SAVPAT = 0;  // 1 once the metre geometry has been saved
  char CMNEM[2] = {' ', ' '};  // mnemonic of the card just read
  int NCARD = 0;           // control cards read for this structure
  int LOCB = 1, LOCC = 1, LOCD = 1, LOCX = 1;  // CMAT starts of blocks B, C, D, spare
  int IPROG = 0;           // progress level 1..5
  int ICGRP = 0;           // kind of the last card group

  // The card just read.
  int ICARD1 = 0, ICARD2 = 0, ICARD3 = 0, ICARD4 = 0;
  double RCARD1 = 0, RCARD2 = 0, RCARD3 = 0, RCARD4 = 0, RCARD5 = 0, RCARD6 = 0;

  // Frequency request.
  int FSTYPE = 0;          // 1 multiplicative stepping, else additive
  int NFREQ = 0;
  double FSTEP = 0;
  double APXRNG = 0;       // interaction approximation range, wavelengths
  int EKMODE = 0;          // 1 extended thin-wire kernel
  int NGFRSV = 0;          // complex words held back for a Green's-function write

  // Input-impedance table.
  int ZNMODE = 0;
  double ZNFAC = 0;

  // PT and PQ requests.
  int PTMODE = 0, PTTAG = 0, PTFROM = 0, PTTO = 0;
  int PQMODE = 0, PQTAG = 0, PQFROM = 0, PQTO = 0;

  // Last plane-wave or current-source EX card.
  double EXVAL1 = 0, EXVAL2 = 0, EXVAL3 = 0, EXVAL4 = 0, EXVAL5 = 0;
  int EXNTH = 0, EXNPH = 0;
  double EXTH0 = 0, EXPH0 = 0;

  // Frequency loop.
  int IFREQ = 0;
  double FMHZ0 = 0;
  double FSCALE = 0;
  cplx GNDEPS{};
  int SIGNEG = 0;
  int EXITH = 0, EXIPH = 0;
  int EXICNT = 0;

  // Current report and input-impedance table.  The receiving-pattern
  // magnitudes and the impedance values are kept in two tables of their own.
  FArr1<double, MAXZTB> NRMTAB;  // receiving-pattern magnitudes, slot EXICNT
  FArr1<double, MAXZTB> ZINTAB;  // input impedances, five slots per frequency
  int RCVSEG = 0;
  cplx SEGCUR{};
};
extern RUNSTA_t RUNSTA;
