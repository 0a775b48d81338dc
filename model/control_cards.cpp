// The control-card loop.  Most cards only record a request and lower the
// progress level IPROG (how much of the work done so far is still valid);
// the execution cards XQ, NE, NH, RP and WG run the frequency loop from the
// step that IPROG names.
#include "model/control_cards.hpp"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <string>

#include "engine/green_file/green_file_io.hpp"
#include "model/card_reader.hpp"
#include "model/frequency_loop.hpp"
#include "model/segment_lookup.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "shared/runtime.hpp"

namespace {

RUNSTA_t& R = RUNSTA;

// The frequency loop run by the execution cards.
FreqLoopEntry loop_entry = run_frequency_loop;

// The card groups held in ICGRP.
enum CardGroup {
  // The order matters: card_xq compares the group with 7, so values up to GRP_XQ0 and values above
  // it take different paths there.
  GRP_NONE = 1,  // after a new structure, FR, KH, EK
  GRP_CP = 2,
  GRP_LD = 3,
  GRP_GN = 4,
  GRP_EX = 5,
  GRP_NT = 6,  // NT and TL together
  GRP_XQ0 = 7,
  GRP_NE = 8,
  GRP_GD = 9,
  GRP_RP = 10,
  GRP_XQ0_LATE = 11,
  GRP_WG = 12,
};

// Takes the minimum, so the level can fall but not rise: at level 5 a cap of 2 gives 2, while
// level 1 stays 1 because the frequency start is still due.
void cap_level(int cap) { R.IPROG = std::min(R.IPROG, cap); }

[[noreturn]] void stop_after(const Format& f) {
  WRITE(REPORT, f);
  stop_run(STATUS_FAILED);
}

void refuse_with_ngf(const std::string& mnem) {
  if (MATSTO.ICASX != 0) {
    WRITE(REPORT, FMT("(/,9H ERROR - ,A2,32H CARD IS NOT ALLOWED WITH N.G.F.)"), mnem);
    stop_run(STATUS_FAILED);
  }
}

// The voltage sources outlive an NX card: a structure without EX cards of
// its own runs with the previous structure's.  One on a segment the
// structure does not have would be worked on memory beyond the structure,
// so it stops the run, naming the card and the segment.
void check_kept_sources() {
  const int nseg = STRCNT.NSEG;
  auto check = [nseg](const Arr1<int>& segs, int count) {
    for (int k = 1; k <= count; ++k)
      if (segs(k) < 1 || segs(k) > nseg)
        stop_with_message("ERROR - THE EX CARD OF A PREVIOUS STRUCTURE PUTS A SOURCE ON SEGMENT " +
                          std::to_string(segs(k)) + ": THIS STRUCTURE HAS " +
                          std::to_string(nseg) + " SEGMENTS");
  };
  check(EXCIT.APPSEG, EXCIT.NAPP);
  check(EXCIT.SLPSEG, EXCIT.NSLP);
}

// Run the frequency loop from the step of the current progress level.  At
// level 5 the near-field cards redo the near fields; RP and XQ only the
// pattern.
void execute(bool near_field_card) {
  check_kept_sources();
  FreqEntry entry;
  switch (R.IPROG) {
    case 1: entry = ENTRY_FREQUENCY_START; break;
    case 2: entry = ENTRY_LOADING; break;
    case 3: entry = ENTRY_EXCITATION; break;
    case 4:
      R.IPROG = 5;
      entry = ENTRY_NEAR_FIELD;
      break;
    default: entry = near_field_card ? ENTRY_NEAR_FIELD : ENTRY_PATTERN; break;
  }
  loop_entry(entry);
}

void card_fr(const std::string& mnem) {
  R.FSTYPE = R.ICARD1;
  refuse_with_ngf(mnem);
  // A count below 1 asks for one frequency.
  R.NFREQ = R.ICARD2 >= 1 ? R.ICARD2 : 1;
  GNDELEC.FMHZ = R.RCARD1;
  R.FSTEP = R.RCARD2;
  // Mode 1 drops the old factor at a new frequency card. Mode 2, which card_ex sets for a positive
  // RCARD3, keeps it.
  if (R.ZNMODE == 1) R.ZNFAC = 0;
  // Set directly rather than capped, as 1 is the lowest level that execute names.
  R.IPROG = 1;
  R.ICGRP = GRP_NONE;
}

void card_ld() {
  // Consecutive LD cards build one table. The first LD after a card of another group empties it,
  // so loads do not add up across separate groups.
  if (R.ICGRP != GRP_LD) {
    LOADZ.NLOADC = 0;
    R.ICGRP = GRP_LD;
    cap_level(2);
    // The count stays 0 but the group is already GRP_LD, so an LD card that follows directly is
    // stored as entry 1.
    if (R.ICARD1 == -1) return;  // no loading
  }
  if (LOADZ.NLOADC + 1 > MAXMAT)
    stop_after(FMT("(/,/,/,10X,'NUMBER OF LOADING CARDS EXCEEDS STORAGE ALLOTTED')"));
  const int n = ++LOADZ.NLOADC;
  // A blank upper limit means a single position: 5 and 0 become 5 to 5. This has to come before
  // the order test below, which would otherwise stop the run on 0 < 5.
  if (R.ICARD4 == 0) R.ICARD4 = R.ICARD3;
  MAINSAV.LCTYPE(n) = R.ICARD1;
  MAINSAV.LCTAG(n) = R.ICARD2;
  MAINSAV.LCFROM(n) = R.ICARD3;
  MAINSAV.LCTHRU(n) = R.ICARD4;
  if (R.ICARD4 < R.ICARD3) {
    WRITE(REPORT,
          FMT("(/,/,/,10X,'DATA FAULT ON LOADING CARD NO.=',I5,5X,'ITAG STEP1=',I5,'  IS GREATER THAN ITAG STEP2=',I5)"),
          n, R.ICARD3, R.ICARD4);
    stop_run(STATUS_FAILED);
  }
  MAINSAV.LCVAL1(n) = R.RCARD1;
  MAINSAV.LCVAL2(n) = R.RCARD2;
  MAINSAV.LCVAL3(n) = R.RCARD3;
}

void card_gn(const std::string& mnem) {
  R.ICGRP = GRP_GN;
  refuse_with_ngf(mnem);
  cap_level(2);
  // Only the ground selectors are reset; the material constants of an earlier card stay in place.
  if (R.ICARD1 == -1) {
    GNDPAR.IGND = 1;
    GNDPAR.NRADW = 0;
    GNDPAR.IGTYP = 0;
    return;
  }
  // A method number outside -1..2 is taken as reflection coefficients
  // everywhere, so it is stored as 0.
  GNDPAR.IGTYP = (R.ICARD1 >= 0 && R.ICARD1 <= 2) ? R.ICARD1 : 0;
  GNDPAR.NRADW = R.ICARD2;
  GNDPAR.IGND = 2;
  GNDELEC.EPR = R.RCARD1;
  GNDELEC.SIG = R.RCARD2;
  // The real fields after the first two have two readings. With NRADW nonzero, RCARD3 and RCARD4
  // describe the screen; otherwise RCARD3 to RCARD6 fill the same four values that a GD card sets.
  if (GNDPAR.NRADW != 0) {
    if (GNDPAR.IGTYP == 2)
      stop_after(FMT("(78H RADIAL WIRE G. S. APPROXIMATION MAY NOT BE USED WITH SOMMERFELD GROUND OPTION)"));
    GNDELEC.RSCRLN = R.RCARD3;
    GNDELEC.RSCRRD = R.RCARD4;
  } else {
    FLDPAR.EPSMD2 = R.RCARD3;
    FLDPAR.SIGMD2 = R.RCARD4;
    FLDPAR.CLFEDG = R.RCARD5;
    FLDPAR.CLFHGT = R.RCARD6;
  }
}

// These types are entered as sources on segments and may be repeated within a group. Type 0 goes
// to the NAPP table, type 5 and negative types to the NSLP table.
bool voltage_type(int t) { return t == 0 || t == 5 || t < 0; }

void card_ex() {
  // The first EX card of a group empties both source tables; further cards of a voltage type
  // append to them.
  if (R.ICGRP != GRP_EX) {
    EXCIT.NAPP = 0;
    EXCIT.NSLP = 0;
    R.ZNMODE = 0;
    R.ICGRP = GRP_EX;
    cap_level(3);
  }
  // ICARD4 packs two values: 11 gives ASYMCK = 1 here and, for voltage types, ZNMODE = 11 - 10 = 1
  // below.
  NETWRK.ASYMCK = R.ICARD4 / 10;
  if (voltage_type(R.ICARD1)) {
    FLDPAR.EXTYPE = R.ICARD1;
    NETWRK.NETDON = 0;
    const bool applied = R.ICARD1 == 0;
    // A reference, so that the limit test and the increment act on whichever table this type uses.
    int& count = applied ? EXCIT.NAPP : EXCIT.NSLP;
    if (count + 1 > MAXSRC)
      stop_after(FMT("(/,/,/,10X,'NUMBER OF EXCITATION CARDS EXCEEDS STORAGE ALLO','TTED')"));
    const int seg = TAGSEG(R.ICARD2, R.ICARD3);
    ++count;
    cplx v(R.RCARD1, R.RCARD2);
    // A blank or vanishing voltage counts as 1 + j0, so a card without real fields still drives
    // the structure.
    if (std::abs(v) < 1.0E-20) v = cplx(1, 0);
    (applied ? EXCIT.APPSEG : EXCIT.SLPSEG)(count) = seg;
    (applied ? EXCIT.APPV : EXCIT.SLPV)(count) = v;
    R.ZNMODE = R.ICARD4 - 10 * NETWRK.ASYMCK;
    R.ZNFAC = R.RCARD3;
    // With ICARD4 = 1 and RCARD3 = 50 the mode becomes 2 and the factor stays 50; with RCARD3 = 0
    // the mode stays 1.
    if (R.ZNMODE == 1 && R.RCARD3 > 0) R.ZNMODE = 2;
    return;
  }
  if (R.ICARD1 > 5) {
    // Types above 5 describe no excitation: refuse them rather than hand
    // an unknown type to the excitation vector.
    WRITE(REPORT, FMT("(/,/,/,10X,'EXCITATION TYPE',I6,' IS NOT DEFINED')"), R.ICARD1);
    stop_run(STATUS_FAILED);
  }
  // Tests the type of the previous excitation, so it must run before EXTYPE is overwritten. NETDON
  // is cleared only when changing over from a voltage type.
  if (voltage_type(FLDPAR.EXTYPE)) NETWRK.NETDON = 0;
  FLDPAR.EXTYPE = R.ICARD1;
  R.EXNTH = R.ICARD2;
  R.EXNPH = R.ICARD3;
  R.EXVAL1 = R.RCARD1;
  R.EXVAL2 = R.RCARD2;
  R.EXVAL3 = R.RCARD3;
  R.EXVAL4 = R.RCARD4;
  R.EXVAL5 = R.RCARD5;
  FLDPAR.EXVAL6 = R.RCARD6;
  // Types 1 to 4 replace voltage sources, even those entered earlier in the same group.
  EXCIT.NAPP = 0;
  EXCIT.NSLP = 0;
  R.EXTH0 = R.RCARD1;
  R.EXPH0 = R.RCARD2;
}

void card_network(bool line) {
  // NT and TL cards may be mixed: both append to one table, which is emptied when the group
  // begins.
  if (R.ICGRP != GRP_NT) {
    NETWRK.NNETW = 0;
    NETWRK.NETDON = 0;
    R.ICGRP = GRP_NT;
    cap_level(3);
    if (R.ICARD2 == -1) return;  // no networks
  }
  if (NETWRK.NNETW + 1 > MAXNET)
    stop_after(FMT("(/,/,/,10X,'NUMBER OF NETWORK CARDS EXCEEDS STORAGE ALLOTTE','D')"));
  const int n = NETWRK.NNETW + 1;
  NETWRK.NETSG1(n) = TAGSEG(R.ICARD1, R.ICARD2);
  NETWRK.NETSG2(n) = TAGSEG(R.ICARD3, R.ICARD4);
  // Counted only after both segment lookups have returned.
  NETWRK.NNETW = n;
  NETWRK.NETTYP(n) = line ? 2 : 1;
  NETWRK.NETP1(n) = R.RCARD1;
  NETWRK.NETP2(n) = R.RCARD2;
  NETWRK.NETP3(n) = R.RCARD3;
  NETWRK.NETP4(n) = R.RCARD4;
  NETWRK.NETP5(n) = R.RCARD5;
  NETWRK.NETP6(n) = R.RCARD6;
  // The sign of RCARD1 selects the crossed line: -50 is stored as type 3 with the value 50.
  if (line && R.RCARD1 <= 0) {
    NETWRK.NETTYP(n) = 3;  // crossed line
    NETWRK.NETP1(n) = -R.RCARD1;
  }
}

// PT and PQ: print mode, tag and range.
void card_print_range(int& mode, int& tag, int& from, int& to) {
  mode = R.ICARD1;
  tag = R.ICARD2;
  from = R.ICARD3;
  to = R.ICARD4;
  // A range that starts at 0 names no segment, so the mode becomes -2, unless the card asked for
  // -1.
  if (R.ICARD3 == 0 && R.ICARD1 != -1) mode = -2;
  if (R.ICARD4 == 0) to = from;
}

void card_xq() {
  // The RP card has already run the loop itself, so a plain XQ after it has nothing to add.
  if (R.ICGRP == GRP_RP && R.ICARD1 == 0) return;
  // With several frequencies a near-field card has only been recorded, so this early return
  // applies to a single frequency alone.
  if (R.NFREQ == 1 && R.ICARD1 == 0 && R.ICGRP > 7) return;
  if (R.ICARD1 == 0) {
    R.ICGRP = R.ICGRP <= 7 ? GRP_XQ0 : GRP_XQ0_LATE;
    execute(false);
    return;
  }
  // Standard pattern: theta 0..90 degrees in 1-degree steps at phi 0, at
  // phi 90 (I1 = 2) or at both (I1 = 3).
  GNDPAR.RPMODE = 0;
  FLDPAR.RPRNG = 0;
  FLDPAR.RPGAIN = FLDPAR.RPAVG = FLDPAR.RPNORM = FLDPAR.RPAXIS = 0;
  FLDPAR.RPNTH = 91;
  FLDPAR.RPNPH = 1;
  FLDPAR.RPTH0 = 0;
  FLDPAR.RPPH0 = 0;
  FLDPAR.RPDTH = 1;
  FLDPAR.RPDPH = 0;
  if (R.ICARD1 == 2) FLDPAR.RPPH0 = 90;
  if (R.ICARD1 == 3) {
    FLDPAR.RPNPH = 2;
    FLDPAR.RPDPH = 90;
  }
  execute(false);
}

// The point counts of a field card: their product a count that the point
// loops can carry (a loop "k <= n" with n the largest integer would step
// past it).  A pattern's counts must each be at least 1; a near-field grid
// with a count of 0 or less runs no point, so its other counts are harmless.
void check_point_counts(const char* card, std::initializer_list<int> counts,
                        bool below_one_runs_none) {
  constexpr long long most = INT_MAX - 1LL;
  if (below_one_runs_none)
    for (int n : counts)
      if (n < 1) return;
  long long product = 1;
  for (int n : counts) {
    if (n < 1 || (product *= n) > most)
      stop_with_message(std::string("ERROR - ") + card +
                        (below_one_runs_none
                             ? " CARD: THE PRODUCT OF THE COUNTS OF POINTS MUST BE AT MOST "
                             : " CARD: EVERY COUNT OF POINTS MUST BE AT LEAST 1 AND THEIR PRODUCT AT MOST ") +
                        std::to_string(most));
  }
}

void card_near_field(bool magnetic) {
  check_point_counts(magnetic ? "NH" : "NE", {R.ICARD2, R.ICARD3, R.ICARD4}, true);
  FLDPAR.NFKIND = magnetic ? 1 : 0;
  if (R.ICGRP == GRP_NE && R.NFREQ != 1)
    WRITE(REPORT, FMT("(/,/,/,10X,'WHEN MULTIPLE FREQUENCIES ARE REQUESTED, ONLY ON','E NEAR FIELD CARD CAN BE USED -',/,10X,'LAST CARD READ IS USED')"));
  FLDPAR.NFCRD = R.ICARD1;
  FLDPAR.NFNX = R.ICARD2;
  FLDPAR.NFNY = R.ICARD3;
  FLDPAR.NFNZ = R.ICARD4;
  FLDPAR.NFX0 = R.RCARD1;
  FLDPAR.NFY0 = R.RCARD2;
  FLDPAR.NFZ0 = R.RCARD3;
  FLDPAR.NFDX = R.RCARD4;
  FLDPAR.NFDY = R.RCARD5;
  FLDPAR.NFDZ = R.RCARD6;
  R.ICGRP = GRP_NE;
  if (R.NFREQ == 1) execute(true);
}

void card_rp() {
  if (R.ICARD1 < 0 || R.ICARD1 > 6) {
    // Modes 0 to 6 are the pattern kinds; another value would reach the
    // image rules with none of their set-up.
    WRITE(REPORT, FMT("(/,/,/,10X,'RADIATION PATTERN MODE',I6,' IS NOT DEFINED')"), R.ICARD1);
    stop_run(STATUS_FAILED);
  }
  GNDPAR.RPMODE = R.ICARD1;
  FLDPAR.RPNTH = R.ICARD2 == 0 ? 1 : R.ICARD2;
  FLDPAR.RPNPH = R.ICARD3 == 0 ? 1 : R.ICARD3;
  check_point_counts("RP", {FLDPAR.RPNTH, FLDPAR.RPNPH}, false);
  const int d = R.ICARD4;
  FLDPAR.RPAVG = d % 10;
  FLDPAR.RPGAIN = (d / 10) % 10;
  if (FLDPAR.RPGAIN != 0) FLDPAR.RPGAIN = 1;
  FLDPAR.RPNORM = (d / 100) % 10;
  FLDPAR.RPAXIS = d / 1000;
  if (FLDPAR.RPAXIS != 0) FLDPAR.RPAXIS = 1;
  if (FLDPAR.RPNTH <= 1 || FLDPAR.RPNPH <= 1 || GNDPAR.RPMODE == 1) FLDPAR.RPAVG = 0;
  FLDPAR.RPTH0 = R.RCARD1;
  FLDPAR.RPPH0 = R.RCARD2;
  FLDPAR.RPDTH = R.RCARD3;
  FLDPAR.RPDPH = R.RCARD4;
  FLDPAR.RPRNG = R.RCARD5;
  FLDPAR.RPGNRM = R.RCARD6;
  R.ICGRP = GRP_RP;
  execute(false);
}

void card_wg() {
  R.ICGRP = GRP_WG;
  if (MATSTO.ICASX != 0)
    stop_after(FMT("(48H ERROR - N.G.F. IN USE.  CANNOT WRITE NEW N.G.F.)"));
  R.NGFRSV = NWGRSV;
  if (R.IPROG == 1) loop_entry(ENTRY_FREQUENCY_START);
  else if (R.IPROG == 2) loop_entry(ENTRY_LOADING);
  else NGFWR();
}

void add_coupling_segment(int tag, int pos) {
  if (CPLDAT.NCPSEG + 1 > MAXCPL)
    stop_after(FMT("(/,62H NUMBER OF SEGMENTS IN COUPLING CALCULATION (CP) EXCEEDS LIMIT)"));
  const int n = ++CPLDAT.NCPSEG;
  CPLDAT.CPTAG(n) = tag;
  CPLDAT.CPSEG(n) = pos;
}

void card_cp() {
  // Successive CP cards extend one list; a CP after another group starts a new one. ICPPAS
  // restarts with each card.
  if (R.ICGRP != GRP_CP) CPLDAT.NCPSEG = 0;
  CPLDAT.ICPPAS = 0;
  R.ICGRP = GRP_CP;
  // A first card with ICARD2 = 0 therefore leaves the list empty.
  if (R.ICARD2 == 0) return;
  add_coupling_segment(R.ICARD1, R.ICARD2);
  if (R.ICARD4 != 0) add_coupling_segment(R.ICARD3, R.ICARD4);
}

void card_pl() {
  PLTFLG.PLKIND = R.ICARD1;
  PLTFLG.PLOPT1 = R.ICARD2;
  PLTFLG.PLOPT2 = R.ICARD3;
  PLTFLG.PLOPT3 = R.ICARD4;
  open_plot_file();
}

[[noreturn]] void card_en() {
  write_warning_counts();  // before the run time, the last line of the report
  WRITE(REPORT, FMT("(/,11H RUN TIME =,F10.3)"), run_clock() - R.TSTART);
  stop_run(0);
}

}  // namespace

// Returns the previous entry so that the caller can put it back later.
FreqLoopEntry set_frequency_loop_entry(FreqLoopEntry entry) {
  FreqLoopEntry old = loop_entry;
  loop_entry = entry;
  return old;
}

// Handle one control card already read into CMNEM, ICARD1..4, RCARD1..6.
// Returns false for NX (the next structure follows).
bool handle_control_card() {
  // CMNEM holds two characters without a terminator, hence the explicit length.
  const std::string m(R.CMNEM, 2);
  if (m == "FR") card_fr(m);
  else if (m == "LD") card_ld();
  else if (m == "GN") card_gn(m);
  else if (m == "EX") card_ex();
  else if (m == "NT") card_network(false);
  else if (m == "TL") card_network(true);
  else if (m == "PT") card_print_range(R.PTMODE, R.PTTAG, R.PTFROM, R.PTTO);
  else if (m == "PQ") card_print_range(R.PQMODE, R.PQTAG, R.PQFROM, R.PQTO);
  else if (m == "XQ") card_xq();
  else if (m == "NE") card_near_field(false);
  else if (m == "NH") card_near_field(true);
  else if (m == "GD") {
    // The progress level is not lowered here, so earlier results stay valid.
    FLDPAR.EPSMD2 = R.RCARD1;
    FLDPAR.SIGMD2 = R.RCARD2;
    FLDPAR.CLFEDG = R.RCARD3;
    FLDPAR.CLFHGT = R.RCARD4;
    R.ICGRP = GRP_GD;
  } else if (m == "RP") card_rp();
  else if (m == "KH") {
    R.APXRNG = R.RCARD1;
    cap_level(2);
    R.ICGRP = GRP_NONE;
  } else if (m == "EK") {
    // Only -1 switches the mode off; a blank card switches it on.
    R.EKMODE = R.ICARD1 == -1 ? 0 : 1;
    cap_level(2);
    R.ICGRP = GRP_NONE;
  } else if (m == "NX") return false;
  else if (m == "WG") card_wg();
  else if (m == "CP") card_cp();
  else if (m == "PL") card_pl();
  else if (m == "EN") card_en();
  else stop_after(FMT("(/,/,/,10X,'FAULTY DATA CARD LABEL AFTER GEOMETRY SECTION')"));
  return true;
}

// Returns only on NX; EN and card errors end the whole run instead.
void control_card_loop() {
  for (;;) {
    CTCARD(2, R.CMNEM, R.ICARD1, R.ICARD2, R.ICARD3, R.ICARD4, R.RCARD1, R.RCARD2, R.RCARD3,
           R.RCARD4, R.RCARD5, R.RCARD6);
    ++R.NCARD;
    // The card is echoed before it is handled, so the report shows the card that caused a stop.
    WRITE(REPORT, FMT("(1X,'***** DATA CARD NO.',I3,3X,A2,1X,I3,3(1X,I5),6(1X,1P,E12.5))"),
          R.NCARD, std::string(R.CMNEM, 2), R.ICARD1, R.ICARD2, R.ICARD3, R.ICARD4, R.RCARD1,
          R.RCARD2, R.RCARD3, R.RCARD4, R.RCARD5, R.RCARD6);
    if (!handle_control_card()) return;
  }
}
