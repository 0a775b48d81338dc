/*
 * Defines the per-thread kernel records and copies them, with SEGBAS and SWAVE, to and from a
 * snapshot.
 */
#include "shared/kernel_records.hpp"

thread_local constinit SRCELM_t SRCELM;
thread_local constinit KPARM_t KPARM;
thread_local constinit ZINTP_t ZINTP;
thread_local constinit GWIPAR_t GWIPAR;

// The values fill the members by position, so their order must match the declaration of
// KernelRecords.
KernelRecords KernelRecords::save() { return {SRCELM, KPARM, ZINTP, GWIPAR, SEGBAS, SWAVE}; }

// Overwrites the records of whichever thread calls it, so a snapshot saved on one thread can seed
// another.
void KernelRecords::restore() const {
  SRCELM = srcelm;
  KPARM = kparm;
  ZINTP = zintp;
  GWIPAR = gwipar;
  SEGBAS = segbas;
  SWAVE = swave;
}
