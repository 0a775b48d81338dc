// The run driver: start-up, structure set-up, the control-card loop and
// the frequency loop.
#pragma once

// The program's main routine.  Returns only through the stop paths.
void RUNDECK();
