/*
 * Gives each thread its own zeroed record, set up by constant initialization.
 */
#include "shared/ground_wave_records.hpp"

thread_local constinit SWAVE_t SWAVE;
