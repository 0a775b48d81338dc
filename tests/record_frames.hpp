// The records of a file of 4-byte little-endian framed records, as the
// tests of the Green's-function file and of the scratch units read them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace recfile {

// Records of a file of 4-byte little-endian framed records: (data offset,
// data length).  Fails the test when the framing does not close.
struct Frame {
  std::size_t at, len;
};

inline std::uint32_t get32(const std::string& f, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(f[at + i])) << (8 * i);
  return v;
}

inline std::vector<Frame> frames(const std::string& f) {
  std::vector<Frame> out;
  std::size_t p = 0;
  while (p + 8 <= f.size()) {
    const std::uint32_t n = get32(f, p);
    if (p + 8 + n > f.size() || get32(f, p + 4 + n) != n) break;
    out.push_back({p + 4, n});
    p += 8 + n;
  }
  EXPECT_EQ(p, f.size()) << "the file is not a sequence of framed records";
  return out;
}

}  // namespace recfile
