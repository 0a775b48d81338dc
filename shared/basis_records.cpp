/*
 * Provides the single storage behind the header's extern record.
 */
#include "shared/basis_records.hpp"

// Starts zeroed, so NBAS is 0 until filled.
SEGBAS_t SEGBAS;
