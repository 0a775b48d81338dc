// One-based arrays for the global records.
//
// The solver's algorithms index every table from 1, as the equations are
// written.  Arr1<T> stores its elements contiguously and maps index i to the
// (i-1)-th element.  Storage comes from calloc: a large table that is sized at
// start-up but never touched (the interaction matrix of a small deck in the
// largest build) costs only address space, because untouched zero pages are
// never made resident.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "shared/verify.hpp"

// A table that could not be allocated, with its size for the message of
// the stop (see stop_on_exhaustion).
class TableAllocationFailed : public std::bad_alloc {
 public:
  explicit TableAllocationFailed(std::size_t bytes) : bytes_(bytes) {}
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_;
};

// Bytes of n elements of T, SIZE_MAX when that does not fit in a size_t
// (an allocation that cannot succeed).
template <class T>
constexpr std::size_t saturated_bytes(std::size_t n) {
  return n > SIZE_MAX / sizeof(T) ? SIZE_MAX : n * sizeof(T);
}

template <class T>
class Arr1 {
  static_assert(std::is_trivially_copyable_v<T>, "Arr1 holds plain values");

 public:
  Arr1() = default;
  explicit Arr1(std::size_t n) { resize(n); }
  Arr1(const Arr1&) = delete;
  Arr1& operator=(const Arr1&) = delete;
  ~Arr1() { std::free(p_); }

  // Allocate n zero-filled elements, dropping any previous contents.
  void resize(std::size_t n) {
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
    if (n == 0) return;
    p_ = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!p_) throw TableAllocationFailed(saturated_bytes<T>(n));
    n_ = n;
  }

  // Zero every element (touches the whole table).
  void clear() {
    if (p_) std::memset(static_cast<void*>(p_), 0, n_ * sizeof(T));
  }

  T& operator()(long i) {
    KAV_ASSERT(i >= 1 && static_cast<std::size_t>(i) <= n_, "Arr1 index in range");
    return p_[i - 1];
  }
  const T& operator()(long i) const {
    KAV_ASSERT(i >= 1 && static_cast<std::size_t>(i) <= n_, "Arr1 index in range");
    return p_[i - 1];
  }
  T& operator[](long i) { return (*this)(i); }
  const T& operator[](long i) const { return (*this)(i); }

  // Address of element i, for routines that work on a sub-block in place
  // (the matrix partitions and the work vectors).
  T* at(long i) {
    KAV_ASSERT(i >= 1 && static_cast<std::size_t>(i) <= n_ + 1, "Arr1 address in range");
    return p_ + (i - 1);
  }
  T* data() { return p_; }
  const T* data() const { return p_; }
  long size() const { return static_cast<long>(n_); }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

// A fixed-length one-based array for the small tables whose size is the
// same in every build (network entries, coupling segments, comment cells).
template <class T, int N>
struct FArr1 {
  T v[N] = {};
  T& operator()(int i) {
    KAV_ASSERT(i >= 1 && i <= N, "FArr1 index in range");
    return v[i - 1];
  }
  const T& operator()(int i) const {
    KAV_ASSERT(i >= 1 && i <= N, "FArr1 index in range");
    return v[i - 1];
  }
  T& operator[](int i) { return (*this)(i); }
  const T& operator[](int i) const { return (*this)(i); }
  static constexpr int size() { return N; }
};
