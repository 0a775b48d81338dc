// Input impedance over the frequencies of a multi-frequency request:
// stored after every solution, printed after the last frequency.
#pragma once

// Store ZINPUT for frequency IFREQ in the impedance table (while the EX
// card asked for the table) and raise the normalisation value.
void store_input_impedance();

// Print the table of the request just finished.
void print_impedance_table();
