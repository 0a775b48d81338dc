// The control-card rules on prepared records: card groups, progress-level
// caps, the RP digits, the XQ rules, the EX, LD, NT/TL and CP lists with
// their limits and messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/control_cards.hpp"
#include "model/run_deck.hpp"
#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/run_state.hpp"
#include "shared/runtime.hpp"
#include "tests/test_support.hpp"

namespace {

// Entries of the frequency loop the execution cards asked for.
std::vector<FreqEntry> runs;
// Takes the place of the frequency loop: an execution card that would start it only adds its entry
// point to the list.
void record_run(FreqEntry e) { runs.push_back(e); }

// A structure of six segments with tags 1 1 1 2 2 3, the request defaults
// of a new structure, and the frequency loop replaced by a recorder.
void fresh(int maxmat = 500) {
  // The reset has to come first, because the structure and the defaults below are written into the
  // records it prepares.
  reset_records(maxmat);
  STRCNT.NSEG = STRCNT.NSEGC = 6;
  // Cards name a segment by tag and position within the tag: tag 1 covers segments 1 to 3, tag 2
  // segments 4 and 5, tag 3 segment 6. So (2, 1) is segment 4 and (3, 1) is segment 6.
  const int tags[] = {1, 1, 1, 2, 2, 3};
  for (int i = 1; i <= 6; ++i) SEGGEO.ITAG(i) = tags[i - 1];
  // From group 1 the next LD card counts as the first of its group.
  RUNSTA.ICGRP = 1;
  set_request_defaults();
  runs.clear();
  set_frequency_loop_entry(record_run);
}

// Handle one card given as its fields.
bool card(const char* mnem, int i1 = 0, int i2 = 0, int i3 = 0, int i4 = 0, double f1 = 0,
          double f2 = 0, double f3 = 0, double f4 = 0, double f5 = 0, double f6 = 0) {
  // Writes all ten fields and the mnemonic each time, so nothing of the card before remains;
  // arguments left out are zero, like absent fields on a real card.
  RUNSTA_t& R = RUNSTA;
  R.CMNEM[0] = mnem[0];
  R.CMNEM[1] = mnem[1];
  R.ICARD1 = i1;
  R.ICARD2 = i2;
  R.ICARD3 = i3;
  R.ICARD4 = i4;
  R.RCARD1 = f1;
  R.RCARD2 = f2;
  R.RCARD3 = f3;
  R.RCARD4 = f4;
  R.RCARD5 = f5;
  R.RCARD6 = f6;
  return handle_control_card();
}

}  // namespace

// The cards run as one sequence on one state, so their order matters: a list card appends while
// its group is open and empties the list first once a card of another group has come between.
TEST(ControlCards, GroupStartsEmptyTheirLists) {
  fresh();
  card("LD", 0, 1, 1, 0, 10);
  card("LD", 0, 2, 1, 2, 20);
  EXPECT_EQ(LOADZ.NLOADC, 2);
  EXPECT_EQ(MAINSAV.LCTHRU(1), 1);  // I4 = 0 means I3
  EXPECT_EQ(MAINSAV.LCTHRU(2), 2);
  card("PT", 0, 0, 0, 0);  // leaves the group open
  card("LD", 0, 3, 1, 1, 30);
  EXPECT_EQ(LOADZ.NLOADC, 3);
  // EX opens another group, so the LD card that follows drops the three stored loads and becomes
  // entry 1.
  card("EX", 0, 1, 1, 0, 1);
  card("LD", 4, 1, 1, 1, 40);
  EXPECT_EQ(LOADZ.NLOADC, 1);
  EXPECT_EQ(MAINSAV.LCTYPE(1), 4);
  EXPECT_EQ(MAINSAV.LCVAL1(1), 40.0);
  card("EX", 0, 1, 1, 0, 1);
  card("EX", 0, 1, 2, 0, 2);
  // Types 0 and 5 go to separate lists, each with its own count, though the cards form one group.
  card("EX", 5, 2, 1, 0, 3);
  EXPECT_EQ(EXCIT.NAPP, 2);
  EXPECT_EQ(EXCIT.NSLP, 1);
  EXPECT_EQ(EXCIT.APPSEG(2), 2);
  EXPECT_EQ(EXCIT.SLPSEG(1), 4);
  card("FR", 0, 1, 0, 0, 10);
  // The first EX card of the new group empties both lists, including the one it does not add to.
  card("EX", 0, 3, 1, 0, 1);
  EXPECT_EQ(EXCIT.NAPP, 1);
  EXPECT_EQ(EXCIT.NSLP, 0);
  EXPECT_EQ(EXCIT.APPSEG(1), 6);
  // NT and TL cards form one group.
  card("NT", 1, 1, 2, 1);
  card("TL", 1, 2, 3, 1, 50);
  EXPECT_EQ(NETWRK.NNETW, 2);
  card("GD");
  // GD closes the NT/TL group, unlike PT in the LD case above. The pairs (1, 3) and (2, 2) resolve
  // to segments 3 and 5.
  card("TL", 1, 3, 2, 2, 75);
  EXPECT_EQ(NETWRK.NNETW, 1);
  EXPECT_EQ(NETWRK.NETSG1(1), 3);
  EXPECT_EQ(NETWRK.NETSG2(1), 5);
  // CP: two segments per card, the group restarts after another card.
  card("CP", 1, 1, 2, 1);
  // A second pair of zeros adds nothing, so this card brings the count from 2 to 3.
  card("CP", 3, 1, 0, 0);
  EXPECT_EQ(CPLDAT.NCPSEG, 3);
  EXPECT_EQ(CPLDAT.CPTAG(3), 3);
  card("CP", 1, 2, 0, 0);  // same group
  EXPECT_EQ(CPLDAT.NCPSEG, 4);
  card("KH", 0, 0, 0, 0, 2);
  card("CP", 1, 0, 2, 1);  // I2 = 0: a new, empty list
  EXPECT_EQ(CPLDAT.NCPSEG, 0);
  // CP opens its group 2 even when it leaves the list empty.
  EXPECT_EQ(RUNSTA.ICGRP, 2);
}

TEST(ControlCards, FirstCardOfMinusOneMeansNone) {
  fresh();
  card("LD", -1);
  EXPECT_EQ(LOADZ.NLOADC, 0);
  EXPECT_EQ(RUNSTA.IPROG, 1);
  card("LD", -1, 1, 1);  // a later card of the group is stored
  EXPECT_EQ(LOADZ.NLOADC, 1);
  EXPECT_EQ(MAINSAV.LCTYPE(1), -1);
  // For networks the -1 stands in I2, not in I1 as on LD; the card still opens group 6.
  card("NT", 1, -1, 1, 1);
  EXPECT_EQ(NETWRK.NNETW, 0);
  EXPECT_EQ(RUNSTA.ICGRP, 6);
}

TEST(ControlCards, LevelCaps) {
  struct Case {
    const char* mnem;
    int i1;
    int level;  // level after the card, starting from 5
  };
  // Each card lowers the level to a cap: 1 for FR, 2 for LD, GN, KH and EK, 3 for EX, NT and TL.
  // The other cards listed leave it at 5.
  const Case cases[] = {{"FR", 0, 1}, {"LD", 0, 2}, {"GN", 1, 2}, {"KH", 0, 2},
                        {"EK", 0, 2}, {"EX", 0, 3}, {"NT", 1, 3}, {"TL", 1, 3},
                        {"PT", 0, 5}, {"PQ", 0, 5}, {"GD", 0, 5}, {"CP", 1, 5},
                        {"PL", 0, 5}};
  for (const Case& c : cases) {
    fresh();
    // Group 9 is the one GD leaves, so LD, NT and TL count as the first card of a group, the case
    // in which they cap the level.
    RUNSTA.ICGRP = 9;
    RUNSTA.IPROG = 5;
    card(c.mnem, c.i1, 1, 1, 1, 1);
    EXPECT_EQ(RUNSTA.IPROG, c.level) << c.mnem;
    // The cap never raises the level.
    fresh();
    RUNSTA.ICGRP = 9;
    RUNSTA.IPROG = 1;
    card(c.mnem, c.i1, 1, 1, 1, 1);
    EXPECT_EQ(RUNSTA.IPROG, 1) << c.mnem;
  }
  std::remove("PLTDAT.KAV");
  // Only the first LD or NT card of a group caps the level.
  fresh();
  card("LD", 0, 1, 1);
  // The level is raised by hand after the first LD; a second cap would bring it back to 2.
  RUNSTA.IPROG = 4;
  card("LD", 0, 1, 2);
  EXPECT_EQ(RUNSTA.IPROG, 4);
}

TEST(ControlCards, RpDigits) {
  struct Case {
    int i1, i2, i3, i4;
    int axis, norm, gain, avg;
  };
  // I4 is read by decimal digits: thousands for the axis, hundreds for the norm, tens for the
  // gain, units for the average. Axis and gain digits above 1 become 1, so 9999 gives 1, 9, 1, 9.
  // The average is dropped when either angle count is 1 or I1 is 1, as the rows with 1011 show.
  const Case cases[] = {
      {0, 19, 37, 1011, 1, 0, 1, 1}, {0, 19, 1, 1011, 1, 0, 1, 0},
      {0, 1, 37, 1011, 1, 0, 1, 0},  {1, 19, 37, 1011, 1, 0, 1, 0},
      {0, 19, 37, 0, 0, 0, 0, 0},    {0, 19, 37, 20, 0, 0, 1, 0},
      {0, 19, 37, 9999, 1, 9, 1, 9}, {0, 19, 37, 5300, 1, 3, 0, 0},
      {0, 0, 0, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fresh();
    card("RP", c.i1, c.i2, c.i3, c.i4, 10, 20, 1, 2, 100, 3);
    EXPECT_EQ(FLDPAR.RPAXIS, c.axis) << c.i4;
    EXPECT_EQ(FLDPAR.RPNORM, c.norm) << c.i4;
    EXPECT_EQ(FLDPAR.RPGAIN, c.gain) << c.i4;
    EXPECT_EQ(FLDPAR.RPAVG, c.avg) << c.i4 << " " << c.i2 << " " << c.i3;
    // A count of 0 means one angle, which is also why the last row loses its average digit.
    EXPECT_EQ(FLDPAR.RPNTH, c.i2 == 0 ? 1 : c.i2);
    EXPECT_EQ(FLDPAR.RPNPH, c.i3 == 0 ? 1 : c.i3);
    EXPECT_EQ(GNDPAR.RPMODE, c.i1);
    EXPECT_EQ(FLDPAR.RPTH0, 10.0);
    EXPECT_EQ(FLDPAR.RPPH0, 20.0);
    EXPECT_EQ(FLDPAR.RPDTH, 1.0);
    EXPECT_EQ(FLDPAR.RPDPH, 2.0);
    EXPECT_EQ(FLDPAR.RPRNG, 100.0);
    EXPECT_EQ(FLDPAR.RPGNRM, 3.0);
    EXPECT_EQ(RUNSTA.ICGRP, 10);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], ENTRY_FREQUENCY_START);
  }
}

TEST(ControlCards, ExecutionEntryFollowsTheLevel) {
  struct Case {
    const char* mnem;
    int level;
    FreqEntry entry;
    int level_after;
  };
  // The level tells how much of the earlier work still holds, and so where the loop is entered: 1
  // at the frequency, 2 at the loading, 3 at the excitation. From 4 on the solution is kept; XQ at
  // 4 enters at the near field and leaves level 5.
  const Case cases[] = {
      {"XQ", 1, ENTRY_FREQUENCY_START, 1}, {"XQ", 2, ENTRY_LOADING, 2},
      {"XQ", 3, ENTRY_EXCITATION, 3},      {"XQ", 4, ENTRY_NEAR_FIELD, 5},
      {"XQ", 5, ENTRY_PATTERN, 5},         {"RP", 5, ENTRY_PATTERN, 5},
      {"NE", 5, ENTRY_NEAR_FIELD, 5},      {"NH", 4, ENTRY_NEAR_FIELD, 5},
      {"NH", 5, ENTRY_NEAR_FIELD, 5},      {"WG", 1, ENTRY_FREQUENCY_START, 1},
      {"WG", 2, ENTRY_LOADING, 2},
  };
  for (const Case& c : cases) {
    fresh();
    // Set after fresh() has put the defaults in place, which would otherwise replace it.
    RUNSTA.IPROG = c.level;
    card(c.mnem, 1, 1, 1, 1);
    ASSERT_EQ(runs.size(), 1u) << c.mnem << c.level;
    EXPECT_EQ(runs[0], c.entry) << c.mnem << c.level;
    EXPECT_EQ(RUNSTA.IPROG, c.level_after) << c.mnem << c.level;
  }
  fresh();
  card("WG");
  EXPECT_EQ(RUNSTA.NGFRSV, 125000);
  EXPECT_EQ(RUNSTA.ICGRP, 12);
}

TEST(ControlCards, XqRules) {
  // Directly after RP an XQ with I1 = 0 is ignored.
  fresh();
  card("RP", 0, 10, 1, 0, 0, 0, 10);
  // RP has already run the loop once, so the count must stay at 1.
  card("XQ");
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(RUNSTA.ICGRP, 10);
  // After NE/NH/GD/WG with one frequency: ignored.
  for (int grp : {8, 9, 11, 12}) {
    fresh();
    RUNSTA.ICGRP = grp;
    card("XQ");
    EXPECT_TRUE(runs.empty()) << grp;
    // ... with several frequencies: run with group 11.
    RUNSTA.NFREQ = 3;
    // With several frequencies a near-field card only stores its request, so here XQ has to start
    // the loop that serves it.
    card("XQ");
    EXPECT_EQ(runs.size(), 1u) << grp;
    EXPECT_EQ(RUNSTA.ICGRP, 11) << grp;
  }
  // Group 7 is the one XQ itself leaves, so a second XQ in a row runs again.
  for (int grp : {1, 2, 5, 6, 7}) {
    fresh();
    RUNSTA.ICGRP = grp;
    card("XQ");
    EXPECT_EQ(runs.size(), 1u) << grp;
    EXPECT_EQ(RUNSTA.ICGRP, 7) << grp;
  }
  // XQ 1, 2, 3: the standard theta cut, ICGRP unchanged.
  struct Pat {
    int i1;
    double ph0;
    int nph;
    double dph;
  };
  // I1 = 1 asks for the cut at phi 0, 2 for the one at 90, 3 for both as two angles 90 apart; 7 is
  // treated like 1.
  for (Pat p : {Pat{1, 0, 1, 0}, Pat{2, 90, 1, 0}, Pat{3, 0, 2, 90}, Pat{7, 0, 1, 0}}) {
    fresh();
    // After RP an XQ with I1 = 0 is ignored, so this group shows that a nonzero I1 runs all the
    // same. The values preset below are nonzero so that their clearing can be seen.
    RUNSTA.ICGRP = 10;
    FLDPAR.RPGAIN = FLDPAR.RPAVG = FLDPAR.RPNORM = FLDPAR.RPAXIS = 1;
    FLDPAR.RPRNG = 50;
    card("XQ", p.i1);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(RUNSTA.ICGRP, 10);
    EXPECT_EQ(GNDPAR.RPMODE, 0);
    // 91 angles from 0 in steps of 1 reach 90.
    EXPECT_EQ(FLDPAR.RPNTH, 91);
    EXPECT_EQ(FLDPAR.RPTH0, 0.0);
    EXPECT_EQ(FLDPAR.RPDTH, 1.0);
    EXPECT_EQ(FLDPAR.RPNPH, p.nph) << p.i1;
    EXPECT_EQ(FLDPAR.RPPH0, p.ph0) << p.i1;
    EXPECT_EQ(FLDPAR.RPDPH, p.dph) << p.i1;
    EXPECT_EQ(FLDPAR.RPRNG, 0.0);
    EXPECT_EQ(FLDPAR.RPGAIN + FLDPAR.RPAVG + FLDPAR.RPNORM + FLDPAR.RPAXIS, 0);
  }
}

TEST(ControlCards, ExVoltagesAndDigits) {
  fresh();
  // A voltage of magnitude below 1e-20 counts as not given and becomes 1. The comparison is
  // strict: 1e-20 itself, two cards on, is kept.
  card("EX", 0, 1, 2, 0, 0, 0);
  EXPECT_EQ(EXCIT.APPV(1), cplx(1, 0));
  card("EX", 0, 1, 2, 0, 6e-21, 7e-21);  // magnitude 9.2e-21
  EXPECT_EQ(EXCIT.APPV(2), cplx(1, 0));
  card("EX", 0, 1, 2, 0, 1e-20, 0);
  EXPECT_EQ(EXCIT.APPV(3), cplx(1e-20, 0));
  // Type -3 joins the same list as type 5, and EXTYPE keeps the sign.
  card("EX", -3, 1, 2, 0, 0, 2);
  EXPECT_EQ(EXCIT.SLPV(1), cplx(0, 2));
  EXPECT_EQ(FLDPAR.EXTYPE, -3);

  struct Case {
    int i4;
    double f3;
    int asym, zn;
  };
  // The tens digit of I4 goes to ASYMCK and the units digit to ZNMODE, both with the sign of I4:
  // -13 gives -1 and -3. Only a units digit of 1 with F3 above zero turns into 2, so 11 with F3 =
  // 2 gives 2, while 21 with F3 = -1 stays at 1.
  const Case cases[] = {{11, 0, 1, 1},  {11, 2, 1, 2},    {1, 0.5, 0, 2}, {21, -1, 2, 1},
                        {5, 1, 0, 5},   {-13, 1, -1, -3}, {0, 0, 0, 0},   {-11, 1, -1, -1}};
  for (const Case& c : cases) {
    fresh();
    card("EX", 0, 1, 1, c.i4, 1, 0, c.f3);
    EXPECT_EQ(NETWRK.ASYMCK, c.asym) << c.i4;
    EXPECT_EQ(RUNSTA.ZNMODE, c.zn) << c.i4 << " " << c.f3;
    EXPECT_EQ(RUNSTA.ZNFAC, c.f3);
  }
  // Plane wave: the angle counts and values, the lists emptied.
  fresh();
  card("EX", 0, 1, 1, 0, 1);
  // Set by hand to show that going from a voltage source to a plane wave clears it.
  NETWRK.NETDON = 1;
  card("EX", 1, 3, 2, 10, 10, 20, 30, 5, 45, 0.5);
  EXPECT_EQ(NETWRK.ASYMCK, 1);
  EXPECT_EQ(NETWRK.NETDON, 0);
  EXPECT_EQ(EXCIT.NAPP, 0);
  EXPECT_EQ(FLDPAR.EXTYPE, 1);
  EXPECT_EQ(RUNSTA.EXNTH, 3);
  EXPECT_EQ(RUNSTA.EXNPH, 2);
  EXPECT_EQ(RUNSTA.EXTH0, 10.0);
  EXPECT_EQ(RUNSTA.EXPH0, 20.0);
  EXPECT_EQ(RUNSTA.EXVAL5, 45.0);
  EXPECT_EQ(FLDPAR.EXVAL6, 0.5);
  NETWRK.NETDON = 1;
  card("EX", 4, 0, 0, 0, 1, 2, 3);  // no voltage type before: NETDON kept
  EXPECT_EQ(NETWRK.NETDON, 1);
}

TEST(ControlCards, NetworksAndCrossedLines) {
  struct Case {
    const char* mnem;
    double f1;
    int type;
    double p1;
  };
  // On TL an F1 of zero or less makes type 3 and stores the magnitude, so -50 becomes 50; a
  // positive F1 makes type 2. NT is type 1 and keeps its sign.
  const Case cases[] = {{"TL", -50, 3, 50}, {"TL", 0, 3, 0}, {"TL", 50, 2, 50}, {"NT", -2, 1, -2}};
  for (const Case& c : cases) {
    fresh();
    card(c.mnem, 1, 2, 0, 5, c.f1, 1, 2, 3, 4, 5);
    EXPECT_EQ(NETWRK.NETTYP(1), c.type) << c.mnem << c.f1;
    EXPECT_EQ(NETWRK.NETP1(1), c.p1) << c.mnem << c.f1;
    EXPECT_EQ(NETWRK.NETP6(1), 5.0);
    EXPECT_EQ(NETWRK.NETSG1(1), 2);
    // Tag 0 makes the position a plain segment number.
    EXPECT_EQ(NETWRK.NETSG2(1), 5);
  }
}

TEST(ControlCards, PrintRanges) {
  struct Case {
    int i1, i2, i3, i4;
    int mode, tag, from, to;
  };
  // I4 = 0 makes the range end where it starts, so 3, 0 becomes 3 to 3. I3 = 0 turns the mode into
  // -2 whatever I1 says, except that -1 stays.
  const Case cases[] = {{0, 0, 0, 0, -2, 0, 0, 0},  {-1, 0, 0, 0, -1, 0, 0, 0},
                        {1, 2, 3, 0, 1, 2, 3, 3},   {2, 1, 1, 4, 2, 1, 1, 4},
                        {-1, 1, 2, 3, -1, 1, 2, 3}, {3, 1, 0, 5, -2, 1, 0, 5}};
  for (const Case& c : cases) {
    fresh();
    card("PT", c.i1, c.i2, c.i3, c.i4);
    // PT and PQ follow the same rules but store into separate fields.
    card("PQ", c.i1, c.i2, c.i3, c.i4);
    const RUNSTA_t& R = RUNSTA;
    EXPECT_EQ(R.PTMODE, c.mode) << c.i1 << c.i3;
    EXPECT_EQ(R.PTTAG, c.tag);
    EXPECT_EQ(R.PTFROM, c.from);
    EXPECT_EQ(R.PTTO, c.to);
    EXPECT_EQ(R.PQMODE, c.mode);
    EXPECT_EQ(R.PQTAG, c.tag);
    EXPECT_EQ(R.PQFROM, c.from);
    EXPECT_EQ(R.PQTO, c.to);
  }
}

TEST(ControlCards, GroundAndRequests) {
  fresh();
  card("GN", 0, 0, 0, 0, 4, 0.01, 6, 0.002, 10, 3);
  EXPECT_EQ(GNDPAR.IGND, 2);
  EXPECT_EQ(GNDPAR.IGTYP, 0);
  EXPECT_EQ(GNDELEC.EPR, 4.0);
  EXPECT_EQ(GNDELEC.SIG, 0.01);
  EXPECT_EQ(FLDPAR.EPSMD2, 6.0);
  EXPECT_EQ(FLDPAR.SIGMD2, 0.002);
  EXPECT_EQ(FLDPAR.CLFEDG, 10.0);
  EXPECT_EQ(FLDPAR.CLFHGT, 3.0);
  // With a radial count in I2, F3 and F4 describe the screen instead of the second medium, whose
  // values from the first card stay.
  card("GN", 0, 12, 0, 0, 5, 0.02, 15, 0.001);
  EXPECT_EQ(GNDPAR.NRADW, 12);
  EXPECT_EQ(GNDELEC.RSCRLN, 15.0);
  EXPECT_EQ(GNDELEC.RSCRRD, 0.001);
  EXPECT_EQ(FLDPAR.EPSMD2, 6.0);  // unchanged with radials
  card("GN", 7);
  EXPECT_EQ(GNDPAR.IGTYP, 0);
  card("GN", -1, 0, 0, 0, 9, 9);
  EXPECT_EQ(GNDPAR.IGND, 1);
  EXPECT_EQ(GNDPAR.NRADW, 0);
  EXPECT_EQ(GNDELEC.EPR, 0.0);  // GN 7 set it to 0 (F1 = 0); -1 keeps it
  EXPECT_EQ(RUNSTA.ICGRP, 4);

  fresh();
  card("FR", 1, 0, 0, 0, 10, 2);
  EXPECT_EQ(RUNSTA.NFREQ, 1);
  EXPECT_EQ(RUNSTA.FSTYPE, 1);
  EXPECT_EQ(GNDELEC.FMHZ, 10.0);
  EXPECT_EQ(RUNSTA.FSTEP, 2.0);
  // Stored by hand so that the next FR card has a factor to clear.
  RUNSTA.ZNMODE = 1;
  RUNSTA.ZNFAC = 50;
  card("FR", 0, 3, 0, 0, 10, 2);
  EXPECT_EQ(RUNSTA.NFREQ, 3);
  EXPECT_EQ(RUNSTA.ZNFAC, 0.0);
  card("EK");
  EXPECT_EQ(RUNSTA.EKMODE, 1);
  card("EK", -1);
  EXPECT_EQ(RUNSTA.EKMODE, 0);
  card("KH", 0, 0, 0, 0, 0.25);
  EXPECT_EQ(RUNSTA.APXRNG, 0.25);
  EXPECT_EQ(RUNSTA.ICGRP, 1);
  // GD carries the second medium in F1 to F4, where GN has it in F3 to F6, so the height is the
  // fourth value here.
  card("GD", 0, 0, 0, 0, 1, 2, 3, 4);
  EXPECT_EQ(FLDPAR.CLFHGT, 4.0);
  EXPECT_EQ(RUNSTA.ICGRP, 9);
  // NE with several frequencies waits for the next XQ or RP.
  card("NE", 1, 2, 3, 4, 1, 2, 3, 4, 5, 6);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(FLDPAR.NFCRD, 1);
  EXPECT_EQ(FLDPAR.NFNZ, 4);
  EXPECT_EQ(FLDPAR.NFDZ, 6.0);
  EXPECT_EQ(FLDPAR.NFKIND, 0);
  // NH overwrites the request NE left, since both cards share the same fields and differ in
  // NFKIND.
  card("NH", 0, 1, 1, 1);
  EXPECT_EQ(FLDPAR.NFKIND, 1);
  EXPECT_EQ(FLDPAR.NFCRD, 0);
  EXPECT_FALSE(card("NX"));
}

// Messages that stop the run, each with its records in the report.
TEST(ControlCardsDeathTest, LimitsAndFaults) {
  struct Case {
    const char* what;
    int maxmat;
    void (*cards)();
    std::string tail;  // the report ends with this text
  };
  const Case cases[] = {
      {"LD limit", 500,
       [] {
         for (int k = 0; k <= 500; ++k) card("LD", 0, 1, 1, 1);
       },
       "\n\n\n          NUMBER OF LOADING CARDS EXCEEDS STORAGE ALLOTTED\n"},
      {"LD order", 500,
       [] {
         // A valid card goes first, so the fault on the second also checks the card number in the
         // message.
         card("LD", 0, 1, 1, 1);
         card("LD", 0, 1, 5, 3);
       },
       "\n\n\n          DATA FAULT ON LOADING CARD NO.=    2     ITAG STEP1=    5  IS GREATER "
       "THAN ITAG STEP2=    3\n"},
      {"EX limit 500", 500,
       [] {
         // Offers 100 cards, so at most 99 may fit with these records; the 1500 case below stops
         // within 65, as the limit depends on the size given to fresh(). Tag 0 avoids any search
         // by tag.
         for (int k = 0; k <= 99; ++k) card("EX", 0, 0, 1, 0, 1);
       },
       "\n\n\n          NUMBER OF EXCITATION CARDS EXCEEDS STORAGE ALLOTTED\n"},
      {"EX limit 1500", 1500,
       [] {
         for (int k = 0; k <= 64; ++k) card("EX", 5, 0, 1, 0, 1);
       },
       "\n\n\n          NUMBER OF EXCITATION CARDS EXCEEDS STORAGE ALLOTTED\n"},
      {"NT limit", 500,
       [] {
         // NT and TL alternate because they share one list and one limit; 129 cards must overrun
         // it.
         for (int k = 0; k <= 128; ++k) card(k % 2 ? "TL" : "NT", 0, 1, 0, 2);
       },
       "\n\n\n          NUMBER OF NETWORK CARDS EXCEEDS STORAGE ALLOTTED\n"},
      {"CP limit", 500,
       [] {
         // Two segments to a card, so the third card would make six.
         card("CP", 1, 1, 1, 2);
         card("CP", 1, 3, 2, 1);
         card("CP", 2, 2, 3, 1);
       },
       "\n NUMBER OF SEGMENTS IN COUPLING CALCULATION (CP) EXCEEDS LIMIT\n"},
      {"EX tag", 500, [] { card("EX", 0, 2, 3, 0, 1); },
       "\n\n\n          NO SEGMENT HAS AN ITAG OF     2\n"},
      {"TL position", 500, [] { card("TL", 1, 1, 1, 0, 50); },
       "    CHECK DATA, PARAMETER SPECIFYING SEGMENT POSITION IN A GROUP OF EQUAL TAGS MUST NOT "
       "BE ZERO\n"},
      {"GN radials", 500, [] { card("GN", 2, 4, 0, 0, 4, 0.01, 10, 0.001); },
       " RADIAL WIRE G. S. APPROXIMATION MAY NOT BE USED WITH SOMMERFELD GROUND OPTION\n"},
      {"FR NGF", 500,
       [] {
         // A nonzero ICASX marks a stored Green's function as in use, which bars the cards that
         // would change its frequency or ground.
         MATSTO.ICASX = 1;
         card("FR", 0, 1, 0, 0, 10);
       },
       "\n ERROR - FR CARD IS NOT ALLOWED WITH N.G.F.\n"},
      {"GN NGF", 500,
       [] {
         MATSTO.ICASX = 1;
         card("GN", 1);
       },
       "\n ERROR - GN CARD IS NOT ALLOWED WITH N.G.F.\n"},
      {"WG NGF", 500,
       [] {
         MATSTO.ICASX = 1;
         card("WG");
       },
       " ERROR - N.G.F. IN USE.  CANNOT WRITE NEW N.G.F.\n"},
      {"EX type 6", 500, [] { card("EX", 6, 1, 1); },
       "\n\n\n          EXCITATION TYPE     6 IS NOT DEFINED\n"},
      {"label", 500, [] { card("GW", 1, 1); },
       "\n\n\n          FAULTY DATA CARD LABEL AFTER GEOMETRY SECTION\n"},
      {"CE label", 500, [] { card("CE"); },
       "\n\n\n          FAULTY DATA CARD LABEL AFTER GEOMETRY SECTION\n"},
  };
  const std::string rep = test_scratch_path("report.out");
  for (const Case& c : cases) {
    std::remove(rep.c_str());
    // Setup and cards both run in the child, so a case leaves no state for the next. Cards that
    // fail to stop the run reach exit(0) and miss the expected status; the empty pattern accepts
    // any text on standard error.
    EXPECT_EXIT(
        {
          fresh(c.maxmat);
          REPORT.open_write(rep);
          c.cards();
          std::exit(0);
        },
        testing::ExitedWithCode(1), "")
        << c.what;
    // The whole report is compared, so the message must be all that the cards wrote.
    const std::string got = read_file(rep);
    EXPECT_EQ(got, c.tail) << c.what;
  }
}

TEST(ControlCards, SecondNearFieldCardWarns) {
  const std::string rep = test_scratch_path("report.out");
  fresh();
  ASSERT_TRUE(REPORT.open_write(rep));
  RUNSTA.NFREQ = 2;
  card("NE", 0, 1, 1, 1);
  card("NH", 0, 2, 2, 2);
  // Closed before the file is read back, so that buffered records are in it.
  REPORT.close();
  EXPECT_EQ(read_file(rep),
            "\n\n\n          WHEN MULTIPLE FREQUENCIES ARE REQUESTED, ONLY ONE NEAR FIELD CARD CAN "
            "BE USED -\n          LAST CARD READ IS USED\n");
  // The values are those of the NH card: the later request replaces the earlier one.
  EXPECT_EQ(FLDPAR.NFNX, 2);
  EXPECT_EQ(FLDPAR.NFKIND, 1);
  std::remove(rep.c_str());
}

TEST(ControlCardsDeathTest, EnPrintsTheRunTimeAndEndsWell) {
  const std::string rep = test_scratch_path("report.out");
  std::remove(rep.c_str());
  // The start time lies so far ahead that the elapsed time cannot fit its field. The printed width
  // is then the same on every run, and the length can be checked exactly.
  EXPECT_EXIT(
      {
        fresh();
        REPORT.open_write(rep);
        RUNSTA.TSTART = run_clock() + 1e6;  // a negative run time shows the field
        card("EN");
      },
      testing::ExitedWithCode(0), "");
  const std::string got = read_file(rep);
  // "(/,11H RUN TIME =,F10.3)": an empty record, then 11 + 10 columns.
  ASSERT_EQ(got.size(), 1u + 21u + 1u) << got;
  EXPECT_EQ(got.substr(0, 12), "\n RUN TIME =");
  EXPECT_EQ(got.substr(12, 3), "***");  // -1000000.000 does not fit F10.3
}
