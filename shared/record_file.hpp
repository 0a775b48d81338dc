// Sequential binary record files: the Green's-function file and the scratch
// block files of units 11 to 16 ("fort.11" ... "fort.16").  Each record is
// framed by its byte count as a 4-byte little-endian integer before and
// after the data; values are stored as their raw little-endian images.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Open by name for reading and writing; created when absent.  With
  // `must_exist` the open fails for a missing file.  Returns false on failure.
  bool open(const std::string& name, bool must_exist = false);
  void close();
  bool is_open() const { return f_ != nullptr; }

  // Write one record at the current position; the file ends after it
  // (a sequential write truncates what followed).  Every write is checked,
  // here and where buffered records reach the file (a move of the
  // position, close): a failure (a full disk, a file-size limit, an I/O
  // error) stops the run through stop_on_write_error, naming the file.
  // Returns false only when the file is not open.
  bool write(const void* data, std::uint32_t nbytes);
  // Read the next record.  Returns false at end of file or on a damaged
  // frame.  `out` receives the data.
  bool read(std::vector<unsigned char>& out);
  // Read the next record into a caller's buffer of `cap` bytes; the record
  // must not be longer.  Returns the byte count, or -1 at end or on error.
  long read_into(void* buf, std::uint32_t cap);
  void rewind();
  // Step back over the previous record.  Returns false at the start.
  bool backspace();
  // Cut the file at the current position.
  bool truncate_here();

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
  long long size_ = 0;  // length of the file in bytes
  // stdio needs a positioning call between a write and a read.
  enum { NONE, READING, WRITING } last_ = NONE;
  void switch_to(int op);
  void end_writing();
  // Give up the file after a failed write and stop the run.
  void failed(int err);
};

// Scratch block file of a unit, "fort.<unit>" in the current directory,
// opened (created when absent) on first use and kept open.  A file that
// cannot be opened stops the run with a message.
RecordFile& scratch_unit(int unit);
