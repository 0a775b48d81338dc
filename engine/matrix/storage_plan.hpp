// Storage plan of the primary interaction matrix (MATSTO) and the section
// transform table of symmetric structures (SYMROT).
#pragma once

// N items in blocks of at most C: NBLK = (N - 1)/C + 1 blocks, the last one
// holding NLAST = N - (NBLK - 1)*C items.
void block_rule(int N, int C, int& NBLK, int& NLAST);

// Decide how the matrix of NCOL unknowns, of which NROW form one symmetric
// section, is held in CMAT (IRESRV complex words, NGFRSV of them held back
// for a Green's-function write); ISYMF > 0 plane symmetry, <= 0 rotation.
// Sets MATSTO (MCASE, NFBLK..NSLAST, IMAT) and, when NROW < NCOL, SYMROT.
// Prints the file-storage lines; stops the run on a storage or symmetry
// error.
void MATPLAN(int NROW, int NCOL, int IRESRV, int NGFRSV, int ISYMF);

// Plan the blocks B, C and D of NEQ2 unknowns added to a stored structure
// of NEQ unknowns (whose plan MCASE, IMAT came from the Green's-function
// file): sets ICASX and the block counts of MATSTO and the CMAT start
// indices of B, C, D and the spare area.  Prints the plan; stops the run
// when the array is too small.
void NGFPLAN(int NEQ, int NEQ2, int IRESRV, int& LOCB, int& LOCC, int& LOCD, int& LOCX);
