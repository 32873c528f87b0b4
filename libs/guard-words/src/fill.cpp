#include "davud/guard_words/fill.h"

namespace davud_guard_words {

std::string_view as_written(std::string_view english) noexcept { return english; }

std::string replace_all(std::string text, std::string_view mark, std::string_view with) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
    text.replace(at, mark.size(), with);
  }
  return text;
}

}  // namespace davud_guard_words
