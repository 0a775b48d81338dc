// Two checks, as in the solver's error policy:
//  KAV_VERIFY  always checked; bad input that reaches it is a program fault
//              report (input errors proper go through the report's stop paths).
//  KAV_ASSERT  debug builds only; a broken internal invariant, named.
#pragma once
#include <cstdio>
#include <cstdlib>

#define KAV_VERIFY(cond, what)                                                   \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::fprintf(stderr, "kav2d: internal check failed: %s (%s:%d)\n", what,   \
                   __FILE__, __LINE__);                                          \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

#ifdef NDEBUG
#define KAV_ASSERT(cond, what) ((void)0)
#else
#define KAV_ASSERT(cond, what) KAV_VERIFY(cond, what)
#endif
