// The control-card loop: every program-control card is read, echoed and
// recorded; the execution cards start the frequency loop.
#pragma once
#include "model/frequency_loop.hpp"

// Read and handle control cards until an NX card (then return, for the set-up
// of the next structure).  EN and the end of the deck end the run.
void control_card_loop();

// Handle the control card held in RUNSTA (CMNEM, ICARD1..4, RCARD1..6):
// record its request, run the frequency loop for an execution card.
// Returns false for NX.
bool handle_control_card();

// The frequency-loop entry that the execution cards run.  Replaceable, so
// that the card rules can be checked without the solver; returns the
// entry it replaces.
using FreqLoopEntry = void (*)(FreqEntry);
FreqLoopEntry set_frequency_loop_entry(FreqLoopEntry entry);
