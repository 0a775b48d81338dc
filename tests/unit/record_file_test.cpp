// Binary record files: the framing on disk and sequential positioning.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/record_file.hpp"
#include "tests/test_support.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The frame of a record as it must appear on disk.
Bytes frame(const Bytes& data) {
  std::uint32_t n = static_cast<std::uint32_t>(data.size());
  Bytes c{static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  Bytes out = c;
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes on_disk(const std::string& name) { return bytes_of(read_file(name)); }

}  // namespace

TEST(RecordFile, FramesOnDiskAndReadBack) {
  ScratchDir d;
  RecordFile f;
  ASSERT_TRUE(f.open("recs.bin"));
  const Bytes a = bytes_of("first"), b(300, 0xAB), c;  // the third record is empty
  ASSERT_TRUE(f.write(a.data(), a.size()));
  ASSERT_TRUE(f.write(b.data(), b.size()));
  ASSERT_TRUE(f.write(c.data(), 0));
  f.close();
  // 300 = 0x12C: the count is little-endian, before and after the data.
  EXPECT_EQ(on_disk("recs.bin"), cat({frame(a), frame(b), frame(c)}));
  Bytes head = on_disk("recs.bin");
  ASSERT_GT(head.size(), 20u);
  EXPECT_EQ(head[13], 0x2C);
  EXPECT_EQ(head[14], 0x01);
  EXPECT_EQ(head[15], 0x00);

  ASSERT_TRUE(f.open("recs.bin", true));
  Bytes got;
  ASSERT_TRUE(f.read(got));
  EXPECT_EQ(got, a);
  ASSERT_TRUE(f.read(got));
  EXPECT_EQ(got, b);
  ASSERT_TRUE(f.read(got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(f.read(got));  // end of file
  f.rewind();
  ASSERT_TRUE(f.read(got));
  EXPECT_EQ(got, a);
}

TEST(RecordFile, DoublesKeepTheirLittleEndianImages) {
  ScratchDir d;
  RecordFile f;
  ASSERT_TRUE(f.open("fort.11"));
  const double v[2] = {1.0, -2.5};
  ASSERT_TRUE(f.write(v, sizeof v));
  f.rewind();
  double back[4] = {0, 0, 0, 0};
  EXPECT_EQ(f.read_into(back, sizeof back), 16);
  EXPECT_EQ(back[0], 1.0);
  EXPECT_EQ(back[1], -2.5);
  // 1.0 is 0x3FF0000000000000: the last byte of its image is 0x3F.
  Bytes disk = on_disk("fort.11");
  ASSERT_EQ(disk.size(), 24u);
  EXPECT_EQ(disk[4 + 6], 0xF0);
  EXPECT_EQ(disk[4 + 7], 0x3F);
  // A record longer than the buffer is refused and not consumed.
  f.rewind();
  double small[1];
  EXPECT_EQ(f.read_into(small, sizeof small), -1);
  EXPECT_EQ(f.read_into(back, sizeof back), 16);
}

TEST(RecordFile, BackspaceRewriteAndTruncate) {
  ScratchDir d;
  RecordFile f;
  ASSERT_TRUE(f.open("recs.bin"));
  const Bytes r1 = bytes_of("one"), r2 = bytes_of("second record"), r3 = bytes_of("3");
  for (const Bytes* r : {&r1, &r2, &r3}) ASSERT_TRUE(f.write(r->data(), r->size()));
  Bytes got;
  // Step back over the last record and read it again.
  ASSERT_TRUE(f.backspace());
  ASSERT_TRUE(f.read(got));
  EXPECT_EQ(got, r3);
  ASSERT_TRUE(f.backspace());
  ASSERT_TRUE(f.backspace());
  ASSERT_TRUE(f.read(got));
  EXPECT_EQ(got, r2);
  ASSERT_TRUE(f.backspace());
  ASSERT_TRUE(f.backspace());
  EXPECT_FALSE(f.backspace());  // at the start
  ASSERT_TRUE(f.read(got));
  EXPECT_EQ(got, r1);
  // Writing after the first record replaces everything that followed.
  const Bytes w = bytes_of("new");
  ASSERT_TRUE(f.write(w.data(), w.size()));
  EXPECT_FALSE(f.read(got));
  EXPECT_EQ(on_disk("recs.bin"), cat({frame(r1), frame(w)}));
  // Cut the file after its first record.
  f.rewind();
  ASSERT_TRUE(f.read(got));
  ASSERT_TRUE(f.truncate_here());
  EXPECT_FALSE(f.read(got));
  EXPECT_EQ(on_disk("recs.bin"), frame(r1));
  // Reopening keeps the contents; writing from the start rewrites them.
  f.close();
  ASSERT_TRUE(f.open("recs.bin"));
  ASSERT_TRUE(f.write(r3.data(), r3.size()));
  f.close();
  EXPECT_EQ(on_disk("recs.bin"), frame(r3));
}

TEST(RecordFile, DamagedFramesAndMissingFiles) {
  ScratchDir d;
  RecordFile f;
  EXPECT_FALSE(f.open("absent.bin", true));
  EXPECT_FALSE(f.is_open());
  Bytes got;
  EXPECT_FALSE(f.read(got));
  // A count that promises more data than the file holds.
  {
    std::FILE* raw = std::fopen("bad.bin", "wb");
    const unsigned char junk[] = {0x00, 0x01, 0x00, 0x00, 'a', 'b'};
    std::fwrite(junk, 1, sizeof junk, raw);
    std::fclose(raw);
  }
  ASSERT_TRUE(f.open("bad.bin", true));
  EXPECT_FALSE(f.read(got));
  char buf[512];
  EXPECT_EQ(f.read_into(buf, sizeof buf), -1);
  // Trailing count that disagrees with the leading one.
  {
    std::FILE* raw = std::fopen("bad2.bin", "wb");
    const unsigned char junk[] = {0x02, 0x00, 0x00, 0x00, 'a', 'b', 0x03, 0x00, 0x00, 0x00};
    std::fwrite(junk, 1, sizeof junk, raw);
    std::fclose(raw);
  }
  ASSERT_TRUE(f.open("bad2.bin", true));
  EXPECT_FALSE(f.read(got));
}

TEST(RecordFile, ScratchUnitsOpenOnFirstUseAndStayOpen) {
  ScratchDir d;
  RecordFile& u = scratch_unit(13);
  EXPECT_TRUE(u.is_open());
  EXPECT_EQ(&scratch_unit(13), &u);
  const Bytes r = bytes_of("block");
  ASSERT_TRUE(u.write(r.data(), r.size()));
  u.rewind();
  Bytes got;
  ASSERT_TRUE(u.read(got));
  EXPECT_EQ(got, r);
  scratch_close(13);
  EXPECT_FALSE(u.is_open());
  EXPECT_EQ(on_disk("fort.13"), frame(r));
  // Closing a unit never used makes no file.
  scratch_close(15);
  EXPECT_NE(access("fort.15", F_OK), 0);
}

// A record that cannot reach its file (a full device, a file-size limit)
// stops the run with status 1 and a line on standard error naming the
// file, whichever call finds the failure: the write itself, the move of
// the position that writes the buffer out, or the close.
TEST(RecordFileDeathTest, FailedWriteStopsNamingTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Bytes big(1 << 16, 7), small = bytes_of("block");
  // What follows a write small enough to stay in the buffer.
  const std::vector<void (*)(RecordFile&)> then = {
      [](RecordFile& f) { f.rewind(); },
      [](RecordFile& f) { f.close(); },
      [](RecordFile& f) {
        Bytes got;
        f.read(got);
      },
  };
  for (auto after : then)
    EXPECT_EXIT(
        {
          RecordFile f;
          if (f.open("/dev/full")) {
            f.write(small.data(), small.size());
            after(f);
          }
          std::_Exit(0);
        },
        testing::ExitedWithCode(1), "ERROR WRITING /dev/full: .* - THE RUN IS STOPPED");
  EXPECT_EXIT(
      {
        RecordFile f;
        if (f.open("/dev/full")) f.write(big.data(), big.size());
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "ERROR WRITING /dev/full");
  const std::string name = test_scratch_path("limited.bin");
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl;
        rl.rlim_cur = rl.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &rl);
        RecordFile f;
        if (f.open(name)) f.write(big.data(), big.size());
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "ERROR WRITING .*limited.bin: ");
}
