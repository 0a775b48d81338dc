// The frequency loop: for every frequency of the request, scaling, loading,
// environment, matrix, excitation and solution, reports, near fields and
// the pattern.  It is entered at the step that the progress level names and
// returns to the control-card loop when the request is done.
#pragma once

// Entry steps, numbered as the progress levels that lead to them.
enum FreqEntry {
  ENTRY_FREQUENCY_START = 1,
  ENTRY_LOADING = 2,
  ENTRY_EXCITATION = 3,
  ENTRY_NEAR_FIELD = 4,
  ENTRY_PATTERN = 5,
};

// Run the frequency sequence from an entry step.
void run_frequency_loop(FreqEntry entry);

// The single steps, also driven on their own by the tests.
// Frequency start: first frequency, metre geometry saved once per
// structure, storage plan while none exists.
void frequency_start();
// One frequency: stepping (IFREQ > 1), FREQUENCY and integration-range
// records, geometry scaled to wavelengths.
void frequency_setup();
// Loading-step header and the loading of the structure.
void loading_step();
// ANTENNA ENVIRONMENT section and the ground values of the frequency.
void environment_step();
