#include <cstdio>

#include "shared/fmt.hpp"
#include "shared/runtime.hpp"

TextUnit REPORT;
TextUnit CONSOLE(stdout);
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
  if (f_ && open_record_) std::fputc('\n', f_);
  open_record_ = false;
  if (owned_ && f_) std::fclose(f_);
  else if (f_) std::fflush(f_);
  f_ = nullptr;
  owned_ = false;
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
  if (!f_) return;
  note_text(rec);
  std::fwrite(rec.data(), 1, rec.size(), f_);
  std::fputc('\n', f_);
  open_record_ = false;
}

// Leave the record open (a prompt): flushed so that it shows before the
// program waits for input.
void TextUnit::put_open(std::string_view text) {
  if (!f_) return;
  std::fwrite(text.data(), 1, text.size(), f_);
  std::fflush(f_);
  open_record_ = true;
}

void TextUnit::flush() {
  if (f_) std::fflush(f_);
}
