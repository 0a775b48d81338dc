// The run driver: start-up, structure set-up, the control-card loop and
// the frequency loop.
#pragma once

// The program's main routine.  Returns only through the stop paths.
void RUNDECK();

// Set up a structure: comment cards, report banner, geometry input, sizes
// and the defaults of every control-card request.  Run at start-up and for
// every NX card.
void structure_setup();

// The defaults of every control-card request at a new structure.
void set_request_defaults();
