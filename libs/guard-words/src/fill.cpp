/*
 * Puts values into texts that carry marks, working left to right and stepping past what was put
 * in, so that inserted text is not searched again.
 */
#include "davud/guard_words/fill.h"

namespace davud_guard_words {

std::string_view as_written(std::string_view english) noexcept { return english; }

std::string replace_all(std::string text, std::string_view mark, std::string_view with) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
    text.replace(at, mark.size(), with);
  }
  return text;
}

std::string fill(std::string_view text, std::initializer_list<Mark> marks) {
  std::string filled;
  filled.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const Mark* found = nullptr;
    for (const auto& one : marks) {
      // An empty mark would match everywhere without moving `at` forward, so it is skipped; where
      // several marks match, the first listed wins.
      if (!one.mark.empty() && text.substr(at).starts_with(one.mark)) {
        found = &one;
        break;
      }
    }
    if (found == nullptr) {
      filled.push_back(text[at++]);
      continue;
    }
    filled.append(found->with);
    at += found->mark.size();
  }
  return filled;
}

}  // namespace davud_guard_words
