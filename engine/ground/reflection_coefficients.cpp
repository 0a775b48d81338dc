#include "engine/ground/reflection_coefficients.hpp"

#include <cmath>

#include "shared/records.hpp"

Incidence plane_of_incidence(double dx, double dy, double dz, double R, cplx zr) {
  Incidence in;
  const double rh = std::sqrt(dx * dx + dy * dy);
  if (rh > 1e-6) {
    in.px = -dy / rh;
    in.py = dx / rh;
    in.c = dz / R;
    in.w = std::sqrt(1.0 - zr * zr * (1.0 - in.c * in.c));
  }
  return in;
}

cplx screened_ground_impedance(double ox, double oy, double oz, double sx, double sy,
                               double sz) {
  const cplx zrati = GNDPAR.GNDZR;
  if (GNDPAR.NRADW == 0) return zrati;
  // Screen wires of no radius have an infinite screen impedance, whose
  // parallel combination with the ground is the bare ground (as in the far
  // field); the logarithm below would otherwise be infinite.
  if (GNDPAR.SCNRN <= 0.0) return zrati;
  // Specular point of the ray from the image of the source to the
  // observation point.  With both points on the ground plane it is
  // undefined; the midpoint of the two is taken there.
  double xs, ys;
  const double zsum = oz + sz;
  if (zsum == 0.0) {
    xs = 0.5 * (ox + sx);
    ys = 0.5 * (oy + sy);
  } else {
    xs = (oz * sx + ox * sz) / zsum;
    ys = (oz * sy + oy * sz) / zsum;
  }
  const double rs = std::sqrt(xs * xs + ys * ys + GNDPAR.SCNRN * GNDPAR.SCNRN);
  if (rs > GNDPAR.SCNLEN) return zrati;
  return screen_over_ground(zrati, rs);
}

cplx screen_over_ground(cplx Z, double r) {
  const cplx zscrn = GNDPAR.SCNFAC * r * std::log(r / GNDPAR.SCNRN);
  return Z * zscrn / (double(376.73f) * Z + zscrn);
}

void reflection_coefficients(cplx Z, double cth, double sth, cplx& Rv, cplx& Rh) {
  // A ground of relative impedance 1 (dielectric constant 1, no
  // conductivity) reflects nothing: W = cos theta makes both coefficients
  // vanish, but at grazing incidence the formula below is 0/0.
  if (Z == cplx(1.0, 0.0)) {
    Rv = Rh = 0.0;
    return;
  }
  const cplx W = std::sqrt(1.0 - Z * Z * (sth * sth));
  Rv = -(cth - Z * W) / (cth + Z * W);
  Rh = (Z * cth - W) / (Z * cth + W);
}
