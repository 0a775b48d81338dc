/*
 * Hands one right-hand side to SYMSLV when no unknowns were added, and otherwise stops with a
 * message.
 */
#include "engine/ngf_solve.hpp"

#include "engine/symmetric_solve.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

void NGFSLV(cplx* MATA, cplx* MATB, cplx* MATC, cplx* MATD, cplx* BVEC, int* IPVT, int NSEGC,
            int NSEGF, int NSEG, int NPATC, int NPATF, int NPAT, int NEQ, int NEQ2) {
  // Factors read from a Green's-function file keep both halves on unit 13.
  const int unitr = MATSTO.ICASX > 0 ? 13 : 14;
  if (NEQ2 <= 0) {
    SYMSLV(MATA, IPVT, BVEC, NEQ, 1, NSEGC, NSEG, NPATC, NPAT, 13, unitr);
    return;
  }
  // Reached only when NEQ2 is positive, with BVEC still holding the unsolved right-hand side.
  stop_with_message("UNKNOWNS ADDED TO A STORED GREEN'S FUNCTION ARE NOT AVAILABLE IN THIS VERSION");
}
