// Records private to the matrix engine: the section transform table of a
// structure made of identical symmetric sections.
#pragma once
#include "shared/complex.hpp"

constexpr int MAXSECT = 16;  // most symmetric sections a structure may have

// SYMROT(k, m): weight of section m in symmetric mode k.  Row 1 and column 1
// are ones by definition; every user takes them as 1 without reading them.
// Held column-major (element (k, m) at (k-1) + 16*(m-1)), the order in which
// the Green's-function file stores it.
struct SYMROT_t {
  cplx T[MAXSECT * MAXSECT] = {};
  cplx& operator()(int k, int m) { return T[(k - 1) + MAXSECT * (m - 1)]; }
  const cplx& operator()(int k, int m) const { return T[(k - 1) + MAXSECT * (m - 1)]; }
};
extern SYMROT_t SYMROT;
