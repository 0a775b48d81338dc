// The numerical Green's-function file "NGF2D.KAV": a filled and factored
// structure saved by one run (WG card) and read back by a later run (GF
// card), which adds new parts to it without refilling or refactoring the
// stored matrix.
#pragma once

// Write the factored structure of the current frequency: geometry in
// wavelengths, loads, ground, storage plan, ground tables, section
// transform, pivots, comments and the factors.  The new file takes the old
// one's place only when it is complete: a write that fails or is
// interrupted stops the run with a message and leaves the old file as it
// was.
void NGFWR();

// Read the stored structure back at a GF card (LSTSEG nonzero also lists
// the stored segment ends), restore the records it describes and print the
// framed summary.  Every count and record length is checked against this
// build and against the counts already read before anything is stored; a
// file that does not pass stops the run with a message.
void NGFRD(int LSTSEG);

// Name of the file in the current directory.
inline constexpr const char* NGF_FILE_NAME = "NGF2D.KAV";
