// Reports that come straight from a solved current vector: segment
// currents (or receiving-pattern lines), charge densities, surface-patch
// currents and the power budget, with their plot records; and the
// normalised receiving pattern after the last incidence angle.
#pragma once
#include <string>

// Text of a plane-wave type in six columns: "LINEAR", "RIGHT ", "LEFT  ".
std::string plane_wave_type_text(int extype);

// Every report of one solution, in order: currents, charges, patch
// currents and, for voltage sources, the power budget.  Sets STRLOSS.
void report_solution();

// The segment currents (and STRLOSS, the ohmic loss in the loads).
void report_currents();
// The charge densities, when the PQ request asks for them.
void report_charges();
// The surface-patch currents.
void report_patch_currents();
// The power budget of a voltage-source excitation.
void report_power_budget();
// The normalised receiving pattern of the frequency just finished.
void report_receiving_pattern();
