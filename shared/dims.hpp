// Build dimensions.  The four executables differ only in these numbers;
// each executable's entry point calls init_build() with its MAXMAT before
// anything else, and every per-segment table is sized from them once.
#pragma once

extern int MAXMAT;  // segments plus patches held in core
extern int IRESRV;  // complex words of CMAT offered to the storage planners
extern int NWGRSV;  // complex words held back for a Green's-function write (WG)
extern int MAXSRC;  // entries in each source list of EXCIT
extern int MAXNJS;  // new segments that may join a stored Green's-function structure

// Fixed in every build.
constexpr int MAXNET = 128;  // network entries (NT and TL cards)
constexpr int MAXCPL = 5;    // coupling segments (CP)
constexpr int MAXCML = 5;    // comment lines kept
constexpr int MAXZTB = 200;  // slots of the driver's impedance table

// Set the dimensions of a build and size (zero-fill) every global record.
void init_build(int maxmat);
