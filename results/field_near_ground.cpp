// Field near the ground surface.
//
// Near a finite ground (relative surface impedance at most 0.5) every
// segment is taken as a current element of moment Q/(2 pi) at its centre,
// its direct and image rays phased as in the far field, and SURFWV gives its
// space wave and surface wave at the point.  The element's field is split
// into the vertical part (salp) and the horizontal part (calp) along and
// across the horizontal direction from the segment to the point.
#include "results/field_near_ground.hpp"

#include <cmath>
#include <string>

#include "engine/ground/ground_wave_formulas.hpp"
#include "results/far_field.hpp"
#include "shared/ground_wave_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

namespace {

const double PI = 3.141592654;
const double TP = 6.283185308;

}  // namespace

void RADGND(double OBSRHO, double OBSPHI, double OBSHGT, cplx& ETHETA, cplx& EPHI, cplx& ERAD,
            cplx ZRGND, int GNDFLG) {
  const double R = std::sqrt(OBSRHO * OBSRHO + OBSHGT * OBSHGT);
  // At the origin the point has no direction, and the space wave's 1/R
  // and the unit vectors of the point are undefined.
  if (R == 0.0)
    stop_with_message(
        "RP MODE 1: NO FIELD AT HORIZONTAL DISTANCE 0 AND HEIGHT 0, THE POINT HAS NO DIRECTION");

  if (GNDFLG == 1 || std::abs(ZRGND) > 0.5 || R > 1e5) {
    const double theta = OBSHGT < 1e-20 ? 0.5 * PI : std::atan(OBSRHO / OBSHGT);
    FARFLD(theta, OBSPHI, ETHETA, EPHI);
    const cplx e0 = cplx(std::cos(-TP * R), std::sin(-TP * R)) / R;
    ETHETA *= e0;
    EPHI *= e0;
    ERAD = 0.0;
    return;
  }

  SWAVE.SWZR = ZRGND;
  SWAVE.SWZR2 = ZRGND * ZRGND;
  const double px = -std::sin(OBSPHI), py = std::cos(OBSPHI);
  const double X = OBSRHO * py, Y = -OBSRHO * px;
  cplx Ex = 0.0, Ey = 0.0, Ez = 0.0;
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    const double cab = SEGGEO.SEGCX(i), sab = SEGGEO.SEGCY(i), salp = SEGSZ.SEGCZ(i);
    const double dx = X - SEGGEO.SEGX(i), dy = Y - SEGGEO.SEGY(i);
    const double rhp = std::sqrt(dx * dx + dy * dy);
    double hx = 1.0, hy = 0.0;
    if (rhp >= 1e-6) {
      hx = dx / rhp;
      hy = dy / rhp;
    }
    // Cosine of the segment's elevation, and the angle from its horizontal
    // direction to the direction of the point.
    double calp = 1.0 - salp * salp;
    double cph, sph;
    if (calp < 1e-6) {
      cph = hx;
      sph = hy;
    } else {
      calp = std::sqrt(calp);
      cph = (hx * cab + hy * sab) / calp;
      sph = (hy * cab - hx * sab) / calp;
    }
    for (int f = 1; f >= -1; f -= 2) {
      const double riz = OBSHGT - f * SEGGEO.SEGZ(i);
      const double rxyz = std::sqrt(riz * riz + dy * dy + dx * dx);
      // The element's own field is infinite at its centre (and the image's
      // at the mirrored centre); the ray has no direction there.
      if (rxyz == 0.0)
        stop_with_message("RP MODE 1: NO FIELD AT THE CENTRE OF SEGMENT " + std::to_string(i) +
                          (f == 1 ? "" : " MIRRORED IN THE GROUND"));
      const double nx = dx / rxyz, ny = dy / rxyz, nz = riz / rxyz;
      cplx Q;
      double g;
      segment_moment(i, nx, ny, f * nz, Q, g);
      const cplx value = cplx(std::cos(g), std::sin(g)) * Q / TP;
      if (f == 1) {
        SWAVE.SWA1 = value;
        SWAVE.SWR1 = rxyz;
        SWAVE.SWH1 = riz;
      } else {
        SWAVE.SWA2 = value;
        SWAVE.SWR2 = rxyz;
        SWAVE.SWH2 = riz;
      }
    }
    cplx ERV, EZV, ERH, EZHOR, EPH;
    SURFWV(ERV, EZV, ERH, EZHOR, EPH);
    const cplx Er = ERV * salp + ERH * cph * calp;
    const cplx Ep = EPH * sph * calp;
    const cplx Eh = EZHOR * cph * calp + EZV * salp;
    Ex += Er * hx - Ep * hy;
    Ey += Er * hy + Ep * hx;
    Ez += Eh;
  }
  const cplx e0(std::cos(-TP * R), std::sin(-TP * R));
  Ex *= e0;
  Ey *= e0;
  Ez *= e0;
  const double ct = OBSHGT / R, st = OBSRHO / R;
  ETHETA = Ex * (ct * py) + Ey * (-ct * px) + Ez * (-st);
  EPHI = Ex * px + Ey * py;
  ERAD = Ex * (X / R) + Ey * (Y / R) + Ez * ct;
}
