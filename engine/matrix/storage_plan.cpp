#include "engine/matrix/storage_plan.hpp"

#include <algorithm>
#include <cmath>

#include "shared/fmt.hpp"
#include "shared/matrix_records.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

void block_rule(int N, int C, int& NBLK, int& NLAST) {
  NBLK = (N - 1) / C + 1;
  NLAST = N - (NBLK - 1) * C;
}

namespace {

[[noreturn]] void storage_error(int NROW, int NCOL) {
  WRITE(REPORT, FMT("(40H ERROR - INSUFFICIENT STORAGE FOR MATRIX,2I5)"), NROW, NCOL);
  stop_run(STATUS_FAILED);
}

void print_file_storage() {
  WRITE(REPORT,
        FMT("(/,/,35H MATRIX FILE STORAGE -  NO. BLOCKS=,I5,19H COLUMNS PER BLOCK=,I5,"
            "23H COLUMNS IN LAST BLOCK=,I5)"),
        MATSTO.NFBLK, MATSTO.NFCOL, MATSTO.NFLAST);
}

// Mirror combinations of NSECT = 2, 4 or 8 plane-symmetric sections: the
// table is doubled once per mirror plane, T(i+s, j+s) = -T(i, j) and the
// other three quadrants copies of T (a Sylvester-Hadamard matrix of +-1).
void plane_modes(int NSECT) {
  if (NSECT != 2 && NSECT != 4 && NSECT != 8)
    stop_with_message("PLANE SYMMETRY NEEDS 2, 4 OR 8 SECTIONS");
  SYMROT(1, 1) = cplx(1.0, 0.0);
  for (int s = 1; s < NSECT; s *= 2)
    for (int i = 1; i <= s; ++i)
      for (int j = 1; j <= s; ++j) {
        const cplx t = SYMROT(i, j);
        SYMROT(i, j + s) = t;
        SYMROT(i + s, j + s) = -t;
        SYMROT(i + s, j) = t;
      }
}

// Rotational modes of NSECT sections: T(i, j) = exp(j*2*pi*(i-1)*(j-1)/NSECT),
// the discrete Fourier transform over the sections; row and column 1 are
// ones and are left unwritten.
void rotation_modes(int NSECT) {
  if (NSECT > MAXSECT) stop_with_message("ROTATIONAL SYMMETRY OF MORE THAN 16 SECTIONS");
  const double step = 6.2831853072 / NSECT;
  for (int i = 2; i <= NSECT; ++i)
    for (int j = i; j <= NSECT; ++j) {
      const double th = ((i - 1) * step) * (j - 1);
      SYMROT(i, j) = SYMROT(j, i) = cplx(std::cos(th), std::sin(th));
    }
}

}  // namespace

// Case 1 holds the whole matrix in core; case 2 the first section's
// equations of a symmetric structure; cases 3 to 5 go through scratch files
// in column blocks (3 without symmetry; 4 and 5 with sections, factored in
// core or in blocks).  The out-of-core factorisation holds two blocks at a
// time, hence the limit IRESRV/(2*columns) there; the fill holds one.
void MATPLAN(int NROW, int NCOL, int IRESRV, int NGFRSV, int ISYMF) {
  MATSTO_t& M = MATSTO;
  const long long room = static_cast<long long>(IRESRV) - NGFRSV;
  const long long whole = static_cast<long long>(NROW) * NCOL;

  if (whole <= room) {
    M.NFBLK = 1;
    M.NFCOL = M.NFLAST = NROW;
    M.IMAT = static_cast<int>(whole);
    if (NROW == NCOL) {
      M.MCASE = 1;
      return;
    }
    M.MCASE = 2;
  } else if (NROW == NCOL) {
    M.MCASE = 3;
    M.NFCOL = static_cast<int>(std::min<long long>(IRESRV / (2LL * NCOL), room / NCOL));
    if (M.NFCOL < 1) storage_error(NROW, NCOL);
    block_rule(NROW, M.NFCOL, M.NFBLK, M.NFLAST);
    M.NSBLK = M.NFBLK;
    M.NSCOL = M.NFCOL;
    M.NSLAST = M.NFLAST;
    M.IMAT = M.NFCOL * NCOL;
    print_file_storage();
    return;
  } else {
    M.NFCOL = IRESRV / NCOL;
    if (M.NFCOL < 1) storage_error(NROW, NCOL);
    M.NFCOL = std::min(M.NFCOL, NROW);
    block_rule(NROW, M.NFCOL, M.NFBLK, M.NFLAST);
    print_file_storage();
    if (static_cast<long long>(NROW) * NROW <= room) {
      M.MCASE = 4;
      M.NSBLK = 1;
      M.NSCOL = M.NSLAST = NROW;
      M.IMAT = NROW * NROW;
      WRITE(REPORT, FMT("(25H SUBMATRICIES FIT IN CORE)"));
    } else {
      M.MCASE = 5;
      M.NSCOL = static_cast<int>(std::min<long long>(IRESRV / (2LL * NROW), room / NROW));
      if (M.NSCOL < 1) storage_error(NROW, NCOL);
      block_rule(NROW, M.NSCOL, M.NSBLK, M.NSLAST);
      WRITE(REPORT,
            FMT("(38H SUBMATRIX PARTITIONING -  NO. BLOCKS=,I5,19H COLUMNS PER BLOCK=,I5,"
                "23H COLUMNS IN LAST BLOCK=,I5)"),
            M.NSBLK, M.NSCOL, M.NSLAST);
      M.IMAT = M.NSCOL * NROW;
    }
  }

  // Symmetry set-up: the sections must divide the unknowns.
  const int NSECT = NROW > 0 ? NCOL / NROW : 0;
  if (NROW < 1 || NSECT * NROW != NCOL) {
    WRITE(REPORT, FMT("(28H SYMMETRY ERROR - NROW,NCOL=,2I5)"), NROW, NCOL);
    stop_run(STATUS_FAILED);
  }
  if (ISYMF > 0)
    plane_modes(NSECT);
  else
    rotation_modes(NSECT);
}

// Blocks B (stored equations x new unknowns), C (new equations x stored
// unknowns) and D (new x new) of a structure added to a stored Green's
// function: all in core behind the stored matrix when they fit (case 1),
// in core with copies on files when the stored matrix is itself on files
// (case 2), otherwise on files in blocks, with the reduced matrix factored
// in core (case 3) or in blocks (case 4).
void NGFPLAN(int NEQ, int NEQ2, int IRESRV, int& LOCB, int& LOCC, int& LOCD, int& LOCX) {
  MATSTO_t& M = MATSTO;
  const long long free = static_cast<long long>(IRESRV) - M.IMAT;
  long long bsize = static_cast<long long>(NEQ) * NEQ2;
  const long long dsize = static_cast<long long>(NEQ2) * NEQ2;
  const long long need = 2 * bsize + dsize;
  auto single_blocks = [&]() {
    M.NBRBLK = 1;
    M.NBRROW = M.NBRLST = NEQ;
    M.NBCBLK = 1;
    M.NBCRC = M.NBCLST = NEQ2;
  };
  if (need <= free) {
    M.ICASX = 1;
    LOCB = M.IMAT + 1;
    single_blocks();
  } else if (M.MCASE >= 3 && need <= IRESRV && bsize <= free) {
    M.ICASX = 2;
    LOCB = 1;
    single_blocks();
  } else {
    long long R = M.MCASE >= 3 ? IRESRV : free;
    M.ICASX = dsize > R ? 4 : 3;
    long long nbcrc = std::min(R / (2LL * NEQ + NEQ2), R / (2LL * NEQ2));
    if (M.MCASE >= 3) nbcrc = std::min(nbcrc, free / NEQ);
    if (nbcrc < 1) {
      WRITE(REPORT,
            FMT("(55H ERROR - INSUFFICIENT STORAGE FOR INTERACTION MATRICIES,24H  IRESRV,IMAT,NEQ,NEQ2 =,4I5)"),
            IRESRV, M.IMAT, NEQ, NEQ2);
      stop_run(STATUS_FAILED);
    }
    M.NBCRC = static_cast<int>(nbcrc);
    block_rule(NEQ2, M.NBCRC, M.NBCBLK, M.NBCLST);
    bsize = static_cast<long long>(NEQ) * M.NBCRC;
    R -= bsize;
    M.NBRROW = static_cast<int>(std::min<long long>(R / NEQ2, NEQ));
    block_rule(NEQ, M.NBRROW, M.NBRBLK, M.NBRLST);
    LOCB = M.MCASE <= 2 ? M.IMAT + 1 : 1;
  }
  LOCC = static_cast<int>(LOCB + bsize);
  LOCD = static_cast<int>(LOCC + bsize);
  LOCX = M.IMAT + 1;
  WRITE(REPORT, FMT("(/,/,35H N.G.F. - NUMBER OF NEW UNKNOWNS IS,I4)"), NEQ2);
  if (M.ICASX == 1) return;
  WRITE(REPORT, FMT("(48H FILE STORAGE FOR NEW MATRIX SECTIONS -  ICASX =,I2)"), M.ICASX);
  WRITE(REPORT,
        FMT("(19H B FILLED BY ROWS -,15X,12HNO. BLOCKS =,I3,3X,16HROWS PER BLOCK =,I3,3X,20HROWS IN LAST BLOCK =,I3)"),
        M.NBRBLK, M.NBRROW, M.NBRLST);
  WRITE(REPORT,
        FMT("(32H B BY COLUMNS, C AND D BY ROWS -,2X,12HNO. BLOCKS =,I3,4X,15HR/C PER BLOCK =,I3,4X,19HR/C IN LAST BLOCK =,I3)"),
        M.NBCBLK, M.NBCRC, M.NBCLST);
}
