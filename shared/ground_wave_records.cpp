/*
 * Defines the one shared ground-wave record, zeroed at program start.
 */
#include "shared/ground_wave_records.hpp"

SWAVE_t SWAVE;
