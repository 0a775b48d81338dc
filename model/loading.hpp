// Structure loading: the LD cards turned into one complex load per segment
// at every frequency, the loading table, and the internal impedance of a
// round wire of finite conductivity.
#pragma once
#include <string_view>

#include "shared/arr1.hpp"
#include "shared/complex.hpp"

// Apply the stored LD cards 1..NLOADC to LOADIMP (load / segment length in
// wavelengths), print the loading table, copy the first symmetric section's
// loads to the other sections.  Stops the run on a faulty card.
void LDAPPLY(const Arr1<int>& LCTYPE, const Arr1<int>& LCTAG, const Arr1<int>& LCFROM,
             const Arr1<int>& LCTHRU, const Arr1<double>& LCVAL1, const Arr1<double>& LCVAL2,
             const Arr1<double>& LCVAL3);

// One line of the loading table: tag, first and last position, six values
// (blank when negligible) and the type text of length NTEXT.
void LDLINE(int ITAG, int IFROM, int ITHRU, double V1, double V2, double V3, double V4,
            double V5, double V6, std::string_view TEXT, int NTEXT);

// Internal impedance per wavelength of length of a round wire: SW is the
// conductivity times the wavelength in metres, A the radius in wavelengths.
void SKINZ(cplx& Z, double SW, double A);
