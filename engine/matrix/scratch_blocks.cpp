#include "engine/matrix/scratch_blocks.hpp"

#include "shared/record_file.hpp"
#include "shared/records.hpp"
#include "shared/verify.hpp"

namespace {
// Call-site code printed when unit 14 ends before the row blocks of B do.
constexpr int XPO_READ = 141;
}  // namespace

void BLKIO(bool GET, cplx* AMAT, int KUNIT, long IFIRST, long ILAST, int NBLKS, int NEOF) {
  const long e1 = (IFIRST + 1) / 2, e2 = (ILAST + 1) / 2;
  KAV_VERIFY(e1 >= 1 && e2 >= e1, "block record of at least one element");
  cplx* first = AMAT + (e1 - 1);
  const std::uint64_t nbytes = static_cast<std::uint64_t>(e2 - e1 + 1) * sizeof(cplx);
  if (!GET) {
    scratch_write(KUNIT, first, nbytes);
    return;
  }
  for (int n = 1; n <= NBLKS; ++n) scratch_read(KUNIT, first, nbytes, NEOF, NBLKS);
}

void BLKPUT(const cplx* AMAT, int KUNIT, long IFIRST, long ILAST) {
  BLKIO(false, const_cast<cplx*>(AMAT), KUNIT, IFIRST, ILAST, 1, 0);
}

void BLKGET(cplx* AMAT, int KUNIT, long IFIRST, long ILAST, int NBLKS, int NEOF) {
  BLKIO(true, AMAT, KUNIT, IFIRST, ILAST, NBLKS, NEOF);
}

// Each pass over the row blocks picks out the columns of one column block:
// B(roff + i, coff + j) goes from MATC(i, coff + j) to MATB(roff + i, j).
void BLKXPO(cplx* MATB, cplx* MATC, int NEQ, int NLDB, int NEQ2) {
  KAV_VERIFY(NLDB >= MATSTO.NBRROW, "row block fits its leading dimension");
  const MATSTO_t& M = MATSTO;
  scratch_rewind(16);
  for (int jb = 1; jb <= M.NBCBLK; ++jb) {
    const int nc = jb == M.NBCBLK ? M.NBCLST : M.NBCRC;
    const long coff = static_cast<long>(jb - 1) * M.NBCRC;
    scratch_rewind(14);
    for (int ib = 1; ib <= M.NBRBLK; ++ib) {
      const int nr = ib == M.NBRBLK ? M.NBRLST : M.NBRROW;
      const long roff = static_cast<long>(ib - 1) * M.NBRROW;
      // The record is packed, nr values per column, and is used as read.
      scratch_read(14, MATC, static_cast<std::uint64_t>(nr) * NEQ2 * sizeof(cplx), XPO_READ);
      for (long j = 1; j <= nc; ++j)
        for (long i = 1; i <= nr; ++i)
          MATB[(roff + i - 1) + static_cast<long>(NEQ) * (j - 1)] =
              MATC[(i - 1) + static_cast<long>(nr) * (coff + j - 1)];
    }
    scratch_write(16, MATB, static_cast<std::uint64_t>(nc) * NEQ * sizeof(cplx));
  }
  scratch_rewind(14);
  scratch_rewind(16);
}
