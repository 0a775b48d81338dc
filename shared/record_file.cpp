// Sequential binary record files: each record is its byte count (4 bytes,
// little-endian), the data, and the count again, so that the file can be
// read forwards and stepped back over record by record.
#include "shared/record_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"
#include "shared/signals.hpp"

namespace {

// Shifting, rather than copying memory, fixes the byte order on any host: 300 is stored as 44, 1,
// 0, 0.
void put_count(unsigned char* b, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(n >> (8 * i));
}

std::uint32_t get_count(const unsigned char* b) {
  std::uint32_t n = 0;
  // The cast comes before the shift because a byte of 128 or more moved up 24 bits would not fit a
  // signed int.
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(b[i]) << (8 * i);
  return n;
}

}  // namespace

RecordFile::~RecordFile() { close(); }

bool RecordFile::open(const std::string& name, bool must_exist) {
  close();
  std::FILE* f = std::fopen(name.c_str(), "r+b");
  // A file that must exist is only read: one this process may not write
  // (kept read-only, or on a read-only medium) is opened for reading.
  if (!f && must_exist && (errno == EACCES || errno == EROFS || errno == EPERM))
    f = std::fopen(name.c_str(), "rb");
  if (!f && !must_exist) f = std::fopen(name.c_str(), "w+b");
  if (!f) return false;
  f_ = f;
  name_ = name;
  fseeko(f_, 0, SEEK_END);
  size_ = ftello(f_);
  fseeko(f_, 0, SEEK_SET);
  last_ = NONE;
  return true;
}

int RecordFile::open_replacement(const std::string& name) {
  close();
  // Through a symbolic link, the file it names is replaced (the link stays).
  std::string target = name;
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(name.c_str(), real)) target = real;
  }
  const bool old = stat(target.c_str(), &st) == 0;
  if (old && !S_ISREG(st.st_mode)) {
    if (!open(target)) return errno ? errno : EIO;
    name_ = name;
    return 0;
  }
  if (old && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return EACCES;
  const std::string tmp = target + "." + std::to_string(getpid()) + ".tmp";
  ::unlink(tmp.c_str());  // left by a killed run of the same process number
  const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  remove_at_failed_stop(tmp);
  // The new file keeps the access rights of the one it replaces.
  if (old) (void)fchmod(fd, st.st_mode & 07777);
  f_ = fdopen(fd, "w+b");
  if (!f_) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  name_ = name;
  temporary_ = tmp;
  replaced_ = target;
  size_ = 0;
  last_ = NONE;
  return 0;
}

void RecordFile::commit() {
  if (!f_) return;
  if (temporary_.empty()) {
    truncate_here();
    return;
  }
  end_writing();
  if (!f_) return;
  if (fsync(fileno(f_)) != 0) return failed(errno);
  std::FILE* f = f_;
  f_ = nullptr;
  last_ = NONE;
  if (std::fclose(f) != 0) return failed(errno);
  if (std::rename(temporary_.c_str(), replaced_.c_str()) != 0) return failed(errno);
  keep_at_failed_stop(temporary_);
  // The rename itself reaches the disk with the folder.
  const std::string::size_type slash = replaced_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : replaced_.substr(0, slash + 1);
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)fsync(dfd);
    ::close(dfd);
  }
  temporary_.clear();
  replaced_.clear();
}

// What is still buffered reaches the file before it goes; a failure there
// is a failed write like any other.
void RecordFile::close() {
  if (!temporary_.empty()) {
    // A replacement given up before its commit: the old file stays.
    if (f_) std::fclose(f_);
    f_ = nullptr;
    last_ = NONE;
    ::unlink(temporary_.c_str());
    keep_at_failed_stop(temporary_);
    temporary_.clear();
    replaced_.clear();
    return;
  }
  if (!f_) return;
  std::FILE* f = f_;
  const bool was_writing = last_ == WRITING;
  f_ = nullptr;
  last_ = NONE;
  bool ok = !was_writing || (std::fflush(f) == 0 && !std::ferror(f));
  const int err = errno;
  if (std::fclose(f) != 0 && was_writing) ok = false;
  if (!ok) failed(err);
}

// Buffered records are written out before the position moves, so that a
// failure shows at the write it belongs to.
void RecordFile::end_writing() {
  if (last_ == WRITING && (std::fflush(f_) != 0 || std::ferror(f_))) failed(errno);
}

void RecordFile::failed(int err) {
  if (write_errors_ignored()) return;
  if (f_) std::fclose(f_);
  f_ = nullptr;
  last_ = NONE;
  stop_on_write_error(name_, err);
}

void RecordFile::switch_to(int op) {
  if (last_ == WRITING && op != WRITING) end_writing();
  if (last_ != NONE && last_ != op) fseeko(f_, ftello(f_), SEEK_SET);
  last_ = op == READING ? READING : WRITING;
}

bool RecordFile::write(const void* data, std::uint32_t nbytes) {
  if (!f_) return false;
  switch_to(WRITING);
  unsigned char c[4];
  put_count(c, nbytes);
  bool ok = std::fwrite(c, 1, 4, f_) == 4;
  if (ok && nbytes > 0) ok = std::fwrite(data, 1, nbytes, f_) == nbytes;
  if (ok) ok = std::fwrite(c, 1, 4, f_) == 4;
  // Push the record to the system now, so that a full disk or a file-size
  // limit shows here and not at some later flush.
  if (ok) ok = std::fflush(f_) == 0;
  if (!ok || std::ferror(f_)) {
    failed(errno);
    return false;
  }
  long long here = ftello(f_);
  // A sequential write ends the file: cut off what followed.
  if (size_ > here) return truncate_here();
  size_ = here;
  return true;
}

bool RecordFile::read(std::vector<unsigned char>& out) {
  if (!f_) return false;
  switch_to(READING);
  long long start = ftello(f_);
  unsigned char c[4];
  if (std::fread(c, 1, 4, f_) != 4) {
    fseeko(f_, start, SEEK_SET);
    return false;
  }
  std::uint32_t n = get_count(c);
  // A frame takes n + 8 bytes. Testing this before the resize keeps a damaged count from asking
  // for a huge buffer.
  if (start + 8 + static_cast<long long>(n) > size_) {
    fseeko(f_, start, SEEK_SET);
    return false;
  }
  out.resize(n);
  bool ok = n == 0 || std::fread(out.data(), 1, n, f_) == n;
  ok = ok && std::fread(c, 1, 4, f_) == 4 && get_count(c) == n;
  // Going back to the frame's start leaves the position unchanged on failure, though `out` may
  // already be overwritten.
  if (!ok) fseeko(f_, start, SEEK_SET);
  return ok;
}

long RecordFile::read_into(void* buf, std::uint32_t cap) {
  if (!f_) return -1;
  switch_to(READING);
  long long start = ftello(f_);
  unsigned char c[4];
  if (std::fread(c, 1, 4, f_) != 4) {
    fseeko(f_, start, SEEK_SET);
    return -1;
  }
  std::uint32_t n = get_count(c);
  // A record longer than `cap` is refused before `buf` is touched, and the position returns to its
  // start, so a larger buffer can retry.
  bool ok = n <= cap && start + 8 + static_cast<long long>(n) <= size_;
  ok = ok && (n == 0 || std::fread(buf, 1, n, f_) == n);
  ok = ok && std::fread(c, 1, 4, f_) == 4 && get_count(c) == n;
  if (!ok) {
    fseeko(f_, start, SEEK_SET);
    return -1;
  }
  return static_cast<long>(n);
}

RecordFile::Read RecordFile::read_exact(void* buf, std::uint64_t nbytes, bool prefix,
                                        std::uint64_t* found) {
  if (!f_) return Read::END;
  switch_to(READING);
  const long long start = ftello(f_);
  auto back = [&](Read r) {
    fseeko(f_, start, SEEK_SET);
    return r;
  };
  if (start >= size_) return back(Read::END);
  unsigned char c[4];
  if (start + 4 > size_ || std::fread(c, 1, 4, f_) != 4) return back(Read::DAMAGED);
  const std::uint32_t n = get_count(c);
  if (found) *found = n;
  if (start + 8 + static_cast<long long>(n) > size_) return back(Read::DAMAGED);
  if (prefix ? n < nbytes : n != nbytes) return back(Read::LENGTH);
  // The trailing count first, so that a damaged frame leaves `buf` alone.
  fseeko(f_, start + 4 + static_cast<long long>(n), SEEK_SET);
  if (std::fread(c, 1, 4, f_) != 4 || get_count(c) != n) return back(Read::DAMAGED);
  fseeko(f_, start + 4, SEEK_SET);
  if (nbytes > 0 && std::fread(buf, 1, nbytes, f_) != nbytes) return back(Read::DAMAGED);
  fseeko(f_, start + 8 + static_cast<long long>(n), SEEK_SET);
  return Read::OK;
}

void RecordFile::rewind() {
  if (!f_) return;
  end_writing();
  fseeko(f_, 0, SEEK_SET);
  last_ = NONE;
}

bool RecordFile::backspace() {
  if (!f_) return false;
  end_writing();
  long long here = ftello(f_);
  if (here < 8) return false;
  unsigned char c[4];
  fseeko(f_, here - 4, SEEK_SET);
  last_ = NONE;
  if (std::fread(c, 1, 4, f_) != 4) {
    fseeko(f_, here, SEEK_SET);
    return false;
  }
  long long start = here - 8 - static_cast<long long>(get_count(c));
  bool ok = start >= 0;
  if (ok) {
    fseeko(f_, start, SEEK_SET);
    ok = std::fread(c, 1, 4, f_) == 4 && start + 8 + static_cast<long long>(get_count(c)) == here;
  }
  fseeko(f_, ok ? start : here, SEEK_SET);
  return ok;
}

bool RecordFile::truncate_here() {
  if (!f_) return false;
  if (std::fflush(f_) != 0 || std::ferror(f_)) {
    failed(errno);
    return false;
  }
  long long here = ftello(f_);
  if (ftruncate(fileno(f_), static_cast<off_t>(here)) != 0) {
    failed(errno);
    return false;
  }
  size_ = here;
  fseeko(f_, here, SEEK_SET);
  last_ = NONE;
  return true;
}

namespace {

// The scratch files stay open from their first use to the end of the run.
std::map<int, std::unique_ptr<RecordFile>>& scratch_units() {
  static std::map<int, std::unique_ptr<RecordFile>> units;
  return units;
}

}  // namespace

void scratch_close(int unit) {
  auto& units = scratch_units();
  auto it = units.find(unit);
  if (it != units.end() && it->second) it->second->close();
}

RecordFile& scratch_unit(int unit) {
  auto& slot = scratch_units()[unit];
  if (!slot) slot = std::make_unique<RecordFile>();
  if (!slot->is_open()) {
    std::string name = "fort." + std::to_string(unit);
    if (!slot->open(name)) stop_with_message("CANNOT OPEN SCRATCH FILE " + name);
    // Scratch files are kept after a normal end, but a failed run's are
    // incomplete and go.
    remove_at_failed_stop(name);
  }
  return *slot;
}

ScratchTraffic SCRATCH_TRAFFIC;

namespace {

std::string unit_name(int unit) {
  return "UNIT " + std::to_string(unit) + " (fort." + std::to_string(unit) + ")";
}

}  // namespace

// Every scratch record is a safe point of the out-of-core loops.
void scratch_write(int unit, const void* data, std::uint64_t nbytes) {
  stop_if_interrupted();
  RecordFile& f = scratch_unit(unit);
  if (nbytes > 0xFFFFFFFFull)
    stop_with_message("ERROR - RECORD TOO LONG FOR SCRATCH " + unit_name(unit));
  // A record not written in full has stopped the run in the record layer,
  // with the file's name and the reason; the run must not go on without it.
  if (!f.write(data, static_cast<std::uint32_t>(nbytes))) stop_run(STATUS_FAILED);
  SCRATCH_TRAFFIC.written += nbytes;
}

void scratch_read(int unit, void* buf, std::uint64_t nbytes, int neof, int nblks, bool prefix) {
  stop_if_interrupted();
  RecordFile& f = scratch_unit(unit);
  std::uint64_t found = 0;
  switch (f.read_exact(buf, nbytes, prefix, &found)) {
    case RecordFile::Read::OK:
      SCRATCH_TRAFFIC.read += nbytes;
      return;
    case RecordFile::Read::END:
      WRITE(REPORT, FMT("(13H  EOF ON UNIT,I3,9H  NBLKS= ,I3,8H  NEOF= ,I5)"), unit, nblks, neof);
      stop_run(STATUS_FAILED);
    case RecordFile::Read::DAMAGED:
      stop_with_message("ERROR - DAMAGED RECORD ON SCRATCH " + unit_name(unit) +
                        "  NEOF= " + std::to_string(neof));
    case RecordFile::Read::LENGTH:
      stop_with_message("ERROR - RECORD OF " + std::to_string(found) + " BYTES ON SCRATCH " +
                        unit_name(unit) + ", " + (prefix ? "AT LEAST " : "") + std::to_string(nbytes) +
                        " EXPECTED  NEOF= " + std::to_string(neof));
  }
  stop_run(STATUS_FAILED);
}

void scratch_rewind(int unit) { scratch_unit(unit).rewind(); }

bool scratch_backspace(int unit) { return scratch_unit(unit).backspace(); }
