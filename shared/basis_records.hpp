// SEGBAS: the current basis fields filled by SBF, TBF and TRIO, followed by
// the join lists between new segments and a stored Green's-function
// structure (filled by CONNECT).
#pragma once
#include "shared/arr1.hpp"

constexpr int MAXBAS = 30;  // entries of one basis function: 29 neighbours and itself

struct SEGBAS_t {
  FArr1<double, MAXBAS> BASA, BASB, BASC;  // coefficients A, B, C of entry n
  FArr1<int, MAXBAS> BASJ;                 // segment number of entry n
  int NBAS = 0;                            // entries, 1..30
  FArr1<int, 99> NGFJSG;  // stored segments sharing a junction with a new segment
  int NNGFJS = 0;
  FArr1<int, 10> NGFJPA;  // stored patches a new segment is joined to
  int NNGFJP = 0;
};
// One instance per thread: the fill's threads table their basis functions
// side by side.  The join lists are CONNECT's, on the thread that reads
// the deck.
extern thread_local constinit SEGBAS_t SEGBAS;
