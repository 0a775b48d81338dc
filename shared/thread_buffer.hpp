// A work buffer of one thread: thread_local constinit ThreadBuffer<T> b;
// then b.get(n) for room for n elements (contents unspecified).
//
// It grows as needed and is kept for the thread's life: the pool's threads
// live to the end of the program.  It is trivially destructible, so its
// first use in a thread registers no destructor with the C library (a
// registration that cannot get memory aborts the process); a buffer that
// cannot be had throws TableAllocationFailed, which the run's handler turns
// into its out-of-memory stop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "shared/arr1.hpp"

template <class T>
class ThreadBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "ThreadBuffer holds plain values");

 public:
  T* get(std::size_t n) {
    if (n > cap_) {
      const std::size_t bytes = saturated_bytes<T>(n);
      void* p = bytes == SIZE_MAX ? nullptr : std::realloc(static_cast<void*>(p_), bytes);
      if (!p) throw TableAllocationFailed(bytes);
      p_ = static_cast<T*>(p);
      cap_ = n;
    }
    return p_;
  }

 private:
  T* p_ = nullptr;
  std::size_t cap_ = 0;
};
