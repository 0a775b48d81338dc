/*
 * Defines the one shared instance of each kernel call record.
 */
#include "shared/kernel_records.hpp"

SRCELM_t SRCELM;
KPARM_t KPARM;
ZINTP_t ZINTP;
GWIPAR_t GWIPAR;
