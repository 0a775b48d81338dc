#include <cstdio>

#include "shared/fmt.hpp"

TextUnit REPORT;
TextUnit CONSOLE(stdout);
TextUnit PLOT;

TextUnit::~TextUnit() {
  if (owned_ && f_) std::fclose(f_);
}

bool TextUnit::open_write(const std::string& name) {
  close();
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) return false;
  f_ = f;
  owned_ = true;
  return true;
}

void TextUnit::close() {
  if (owned_ && f_) std::fclose(f_);
  f_ = nullptr;
  owned_ = false;
}

void TextUnit::put_record(std::string_view rec) {
  if (!f_) return;
  std::fwrite(rec.data(), 1, rec.size(), f_);
  std::fputc('\n', f_);
}

void TextUnit::put_open(std::string_view text) {
  if (!f_) return;
  std::fwrite(text.data(), 1, text.size(), f_);
  std::fflush(f_);
}

void TextUnit::flush() {
  if (f_) std::fflush(f_);
}
