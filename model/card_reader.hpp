// The card reader: one 80-column card image into a mnemonic, integer
// fields and real fields.
#pragma once
#include <cstdio>
#include <string>

// Upper-case LSRC characters of SRC into DST (DST may be SRC): every code
// above 95 is lowered by 32.  NOUT := LSRC.
void CAPS(const char* SRC, char* DST, int& NOUT, int LSRC, int LDST);

// Read one card from the deck unit and split it.  IOSTAT: 0 success,
// negative end of input, positive read error.  A syntax error writes its
// two records to the report and ends the run with the stop text "CARD ERROR".
void CRDFLD(int IUNIT, int NINT, int NREAL, char MNEM[2], int* INTS, double* REALS,
            int& IOSTAT);

// Geometry card: 2 integers, 7 reals; "GE" at end of input.
void GMCARD(int IUNIT, char MNEM[2], int& IFLD1, int& IFLD2, double& VFLD1, double& VFLD2,
            double& VFLD3, double& VFLD4, double& VFLD5, double& VFLD6, double& VFLD7);

// Control card: 4 integers, 6 reals; "EN" at end of input.
void CTCARD(int IUNIT, char MNEM[2], int& IFLD1, int& IFLD2, int& IFLD3, int& IFLD4,
            double& VFLD1, double& VFLD2, double& VFLD3, double& VFLD4, double& VFLD5,
            double& VFLD6);

// The deck, connected as unit 2.  The start-up code opens it; the card
// reader and the comment-card reader read lines from it.
bool open_deck(const std::string& name);
// Longest deck line read: ample for 80-column cards and long comments.
constexpr std::size_t MAX_DECK_LINE = 4096;
// Read one line of the deck without its line end.  Returns 0 for a line, a
// negative value at end of input, a positive one on a read error.  A line
// longer than MAX_DECK_LINE is a card error: its message and the first 80
// columns go to the report and the run stops with the text "CARD ERROR".
int read_deck_line(std::string& line);
// Device and inode of the open deck, so that the report is never opened on
// the deck itself.  false when no deck is open.
bool deck_identity(unsigned long long& dev, unsigned long long& ino);
