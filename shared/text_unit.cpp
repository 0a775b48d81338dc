#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"
#include "shared/thread_pool.hpp"

namespace {
// A file whose write failed part of the way through a record (at a
// file-size limit, on a full disk) is cut back to its last whole record.
void cut_to_last_record(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  off_t end = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    bool read = true;
    for (off_t at = st.st_size; at > 0 && end == 0;) {
      const off_t from = at > static_cast<off_t>(sizeof buf) ? at - static_cast<off_t>(sizeof buf) : 0;
      const ssize_t got = pread(fd, buf, static_cast<std::size_t>(at - from), from);
      if (got != at - from) {
        read = false;
        break;
      }
      for (off_t k = got; k > 0; --k)
        if (buf[k - 1] == '\n') {
          end = from + k;
          break;
        }
      at = from;
    }
    if (read && end < st.st_size) (void)ftruncate(fd, end);
  }
  ::close(fd);
}
}  // namespace

TextUnit REPORT;
TextUnit CONSOLE(stdout, "the console (standard output)");
TextUnit PLOT;

void open_plot_file() {
  if (!PLOT.is_open() && !PLOT.open_write("PLTDAT.KAV"))
    stop_with_message("ERROR OPENING THE PLOT FILE PLTDAT.KAV");
}

TextUnit::~TextUnit() { close(); }

bool TextUnit::open_write(const std::string& name) {
  close();
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) return false;
  f_ = f;
  name_ = name;
  owned_ = true;
  return true;
}

// A record left open by "$" is ended before the unit goes, so that the
// file ends with a complete record.
void TextUnit::close() {
  if (!f_) return;
  if (open_record_) check(std::fputc('\n', f_) != EOF);
  open_record_ = false;
  std::FILE* f = f_;
  const bool owned = owned_;
  bool ok = !std::ferror(f);
  if (ok) ok = std::fflush(f) == 0;
  const int err = errno;
  f_ = nullptr;
  owned_ = false;
  if (owned && std::fclose(f) != 0) ok = false;
  if (!ok && owned) cut_to_last_record(name_);
  if (!ok && !write_errors_ignored()) stop_on_write_error(name_, err);
}

// Records of text count in one order over all units, so that a stop can
// tell which unit spoke last.
void TextUnit::note_text(std::string_view rec) {
  static unsigned long order = 0;
  if (rec.find_first_not_of(' ') == std::string_view::npos) return;
  last_text_.assign(rec);
  last_text_order_ = ++order;
}

void TextUnit::put_record(std::string_view rec) {
  if (hold_record(this, rec, false)) return;
  if (!f_) return;
  note_text(rec);
  const bool ok = std::fwrite(rec.data(), 1, rec.size(), f_) == rec.size() &&
                  std::fputc('\n', f_) != EOF;
  open_record_ = false;
  check(ok);
}

// Leave the record open (a prompt): flushed so that it shows before the
// program waits for input.
void TextUnit::put_open(std::string_view text) {
  if (hold_record(this, text, true)) return;
  if (!f_) return;
  const bool ok =
      std::fwrite(text.data(), 1, text.size(), f_) == text.size() && std::fflush(f_) == 0;
  open_record_ = true;
  check(ok);
}

void TextUnit::flush() {
  if (f_) check(std::fflush(f_) == 0);
}

// A failed unit is given up (closed without further writes) before the
// stop, so that the stop path does not write to it again.
void TextUnit::check(bool ok) {
  if (ok && !std::ferror(f_)) return;
  const int err = errno;
  if (write_errors_ignored()) return;
  std::FILE* f = f_;
  f_ = nullptr;
  open_record_ = false;
  if (owned_) {
    std::fclose(f);
    cut_to_last_record(name_);
  }
  owned_ = false;
  stop_on_write_error(name_, err);
}
