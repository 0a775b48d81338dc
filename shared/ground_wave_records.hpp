// The ground-wave record: the geometry of one observation point for the
// asymptotic ground-wave field, and the ground's surface impedance.
#pragma once
#include "shared/complex.hpp"

struct SWAVE_t {
  cplx SWZR{};   // relative surface impedance U of the ground
  cplx SWZR2{};  // U squared
  cplx SWA1{};   // amplitude of the direct ray (0 suppresses the direct-ray terms)
  cplx SWA2{};   // amplitude of the ray from the image of the source
  double SWR1 = 0;  // length of the direct ray
  double SWR2 = 0;  // length of the image ray
  double SWH1 = 0;  // height difference along the direct ray
  double SWH2 = 0;  // height sum along the image ray
};
// One instance per thread, as the kernels' call records (kernel_records.hpp):
// the matrix fill evaluates the ground wave on several threads.
extern thread_local constinit SWAVE_t SWAVE;
