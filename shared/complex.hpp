#pragma once
#include <complex>
using cplx = std::complex<double>;
