#pragma once
// Trimming of Unicode white space from both ends of UTF-8 text, for names and
// slot texts typed by people.

#include <string>
#include <string_view>

namespace davud_engine::cmd::unicode_space {

// The text without the white space characters (Unicode White_Space) at its ends.
inline std::string trimmed(std::string_view text) {
  static constexpr std::string_view kSpaces[] = {
      " ",            "\t",           "\n",           "\r",           "\v",           "\f",           "\xC2\x85",
      "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
      "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    for (const std::string_view space : kSpaces) {
      if (text.starts_with(space)) text.remove_prefix(space.size()), changed = true;
      if (text.ends_with(space)) text.remove_suffix(space.size()), changed = true;
    }
  }
  return std::string(text);
}

}  // namespace davud_engine::cmd::unicode_space
