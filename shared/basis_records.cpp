/*
 * Defines each thread's own basis record.
 */
#include "shared/basis_records.hpp"

// constinit demands constant initializers; each thread's counts start at 0.
thread_local constinit SEGBAS_t SEGBAS;
