// The numerical Green's-function file "NGF2D.KAV": a filled and factored
// structure saved by one run (WG card) and read back by a later run (GF
// card), which adds new parts to it without refilling or refactoring the
// stored matrix.
#pragma once

// Write the factored structure of the current frequency: geometry in
// wavelengths, loads, ground, storage plan, ground tables, section
// transform, pivots, comments and the factors.  A file that cannot be
// written completely is removed and the run stops with a message.
void NGFWR();

// Read the stored structure back at a GF card (LSTSEG nonzero also lists
// the stored segment ends), restore the records it describes and print the
// framed summary.  Every count and record length is checked against this
// build and against the counts already read before anything is stored; a
// file that does not pass stops the run with a message.
void NGFRD(int LSTSEG);

// Name of the file in the current directory.
inline constexpr const char* NGF_FILE_NAME = "NGF2D.KAV";
