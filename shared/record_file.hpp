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
  // `must_exist` the open fails for a missing file, and a file that may be
  // read but not written is opened for reading only.  Returns false on
  // failure.
  bool open(const std::string& name, bool must_exist = false);
  void close();
  bool is_open() const { return f_ != nullptr; }

  // A new file to take the place of the file `name` once it is complete,
  // so that a run stopped at any moment leaves either the old file or the
  // whole new one: the records go to a temporary file in the same folder
  // (the folder of the file a symbolic link names), which commit() renames
  // over the old file; a stop before that removes it.  An old file that
  // we may not write is refused (EACCES) and stays as it is.  A name that
  // is not a regular file (a device) has no old contents to keep: it is
  // written in place.  Messages name `name`.  Returns 0, or the errno of
  // the failure.
  int open_replacement(const std::string& name);
  // The last record written: the data reaches the disk, the file takes
  // its place and is closed.  A failure stops the run as a failed write.
  void commit();

  // Write one record at the current position; the file ends after it
  // (a sequential write truncates what followed).  The record is flushed
  // to the system before this returns.  Every write is checked, here and
  // wherever the file is written (truncation, close): a failure (a full
  // disk, a file-size limit, an I/O error) stops the run through
  // stop_on_write_error, naming the file.  Returns false only when the file
  // is not open (or when a stop for a failed write is already under way).
  bool write(const void* data, std::uint32_t nbytes);
  // Read the next record.  Returns false at end of file or on a damaged
  // frame.  `out` receives the data.
  bool read(std::vector<unsigned char>& out);
  // Read the next record into a caller's buffer of `cap` bytes; the record
  // must not be longer.  Returns the byte count, or -1 at end or on error.
  long read_into(void* buf, std::uint32_t cap);

  // Outcome of reading a record of a known length.
  enum class Read {
    OK,       // the record was read
    END,      // no record left: the file ends where the next one would start
    DAMAGED,  // the file ends inside the record, or its two counts disagree
    LENGTH,   // a whole record, but not of the expected length
  };
  // Read the next record into `buf`: it must hold exactly `nbytes` bytes
  // or, with `prefix`, at least that many (the rest of it is skipped).
  // `found` receives the record's own count when one could be read.  On any
  // outcome but OK the position stays at the start of the record and
  // nothing beyond `nbytes` bytes of `buf` is touched.
  Read read_exact(void* buf, std::uint64_t nbytes, bool prefix = false,
                  std::uint64_t* found = nullptr);
  void rewind();
  // Step back over the previous record.  Returns false at the start.
  bool backspace();
  // Cut the file at the current position.
  bool truncate_here();

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
  std::string temporary_, replaced_;  // an open replacement: its file, and the file it replaces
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
// Close a scratch unit if it is open (a later use opens its file again,
// from the current directory); one never used is left alone.
void scratch_close(int unit);

// Checked record traffic on the scratch units.  A scratch file carries the
// factored matrix between the steps of a run, so a record that is missing,
// damaged, short or of the wrong length must never be worked on: each of
// these ends the run (status 1) with a message naming the unit.

// Write one record of `nbytes`; one that cannot be written in full (disk
// full, file-size limit, I/O error) stops the run at once.
void scratch_write(int unit, const void* data, std::uint64_t nbytes);
// Read the next record into `buf`, exactly `nbytes` long (with `prefix`
// at least that long, the first `nbytes` kept).  At the end of the file the
// line "EOF ON UNIT" with NBLKS and the caller's code NEOF is written to
// the report; a damaged record or one of another length gets its own
// message; either stops the run.
void scratch_read(int unit, void* buf, std::uint64_t nbytes, int neof, int nblks = 1,
                  bool prefix = false);
// Rewind, and step back over one record (false at the start of the file).
void scratch_rewind(int unit);
bool scratch_backspace(int unit);

// Bytes of record data read and written on the scratch units since the
// start of the run (framing counts excluded), for the benchmarks.
struct ScratchTraffic {
  std::uint64_t read = 0, written = 0;
};
extern ScratchTraffic SCRATCH_TRAFFIC;
