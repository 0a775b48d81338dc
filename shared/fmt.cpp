// Placeholder until the FORMAT interpreter lands.
#include "shared/fmt.hpp"

struct Format::Impl {};
Format::Format(std::string_view text) : text_(text) {}
Format::~Format() = default;
std::vector<std::string> Format::records(const std::vector<FItem>&, bool* left_open) const {
  if (left_open) *left_open = false;
  return {};
}
void write_formatted(TextUnit&, const Format&, const FList&) {}
void write_list_directed(TextUnit&, const FList&) {}
void write_free(TextUnit&, const FList&) {}
