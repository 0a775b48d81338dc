/*
 * Defines the driver's one state record with its declared defaults.
 */
#include "shared/run_state.hpp"

RUNSTA_t RUNSTA;
