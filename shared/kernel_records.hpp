// Call records of the field kernels: the source element handed to every
// segment and patch field routine (SRCELM), the integrand records of the
// adaptive integrators (KPARM, ZINTP) and the Sommerfeld call record that
// the segment field fills for the ground correction (GWIPAR).  One instance
// each per thread, so that threads may call the kernels at the same time;
// a kernel call must not start on a thread while another is under way on
// it.  A parallel loop hands each unit the calling thread's records
// (KernelRecords) and leaves the calling thread with the records of the
// loop's last unit, as the serial loop leaves them.
#pragma once
#include "shared/arr1.hpp"
#include "shared/basis_records.hpp"
#include "shared/complex.hpp"
#include "shared/ground_wave_records.hpp"

// The source element and the results of the last kernel call.
// A segment source fills ELLEN..ELCZ with its length, radius, centre and
// unit direction (end 1 to end 2) and, for the extended kernel, ELEND1 and
// ELEND2.  A patch source puts its area in ELLEN, its centre in ELX..ELZ,
// t1 in ELCX..ELCZ and t2 in (ELRAD, ELT2Y, ELT2Z).
struct SRCELM_t {
  double ELLEN = 0;  // segment length / patch area
  double ELRAD = 0;  // wire radius / x of the patch's second tangent
  double ELX = 0, ELY = 0, ELZ = 0;     // centre
  double ELCX = 0, ELCY = 0, ELCZ = 0;  // segment direction / first tangent
  // Results: segment fields x, y, z of the constant, sine and cosine
  // current terms; patch fields x, y, z of the t1 current, then t2.
  FArr1<cplx, 9> ELFLD;
  double ELAPX = 0;  // interaction approximation range, wavelengths
  // The segment and patch uses of the next two slots are kept apart.
  int ELEND1 = 0;    // extended-kernel code of source end 1 (0, 1 or 2)
  double ELT2Y = 0;  // y of the patch's second tangent
  int ELEND2 = 0;    // extended-kernel code of source end 2
  double ELT2Z = 0;  // z of the patch's second tangent
  int ELEK = 0;      // extended thin-wire kernel: 1 on, 0 off
  int ELIMG = 0;     // patch electric field pass: 1 direct, 2 image
};
extern thread_local constinit SRCELM_t SRCELM;

// Integrand record of SEGEINT / EKRINT.
struct KPARM_t {
  double KPZ = 0;     // k za, scaled axial coordinate of the observation point
  double KPRHO2 = 0;  // (k ra)^2
  int KPFLAG = 0;     // 0 for the self term, anything else otherwise
};
extern thread_local constinit KPARM_t KPARM;

// Integrand record of HCONINT / HKRINT.
struct ZINTP_t {
  double HPZ = 0;     // k z, scaled axial position of the observation point
  double HPRHO2 = 0;  // (k rho)^2
};
extern thread_local constinit ZINTP_t ZINTP;

// Sommerfeld call record, written by SEGFLD before the ground correction.
struct GWIPAR_t {
  double GWOBX = 0, GWOBY = 0, GWOBZ = 0;  // observation point moved off the image axis
  double GWHPRJ = 0;  // length of the horizontal projection of the source direction
  double GWHDX = 0, GWHDY = 0;  // horizontal unit direction of the source
  int GWMODE = 0;  // 1 tables integrated along the segment, 2 lumped ground wave
};
extern thread_local constinit GWIPAR_t GWIPAR;

// The kernel call records of the calling thread, the current basis
// function (SEGBAS) and the ground-wave record (SWAVE), saved and put back
// as one.
struct KernelRecords {
  SRCELM_t srcelm;
  KPARM_t kparm;
  ZINTP_t zintp;
  GWIPAR_t gwipar;
  SEGBAS_t segbas;
  SWAVE_t swave;
  static KernelRecords save();
  void restore() const;
};
