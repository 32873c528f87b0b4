#pragma once
// Small text helpers of the band library: white space, case and Unicode
// classes of UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace davud_band::text_util {

// One decoded character: its code point (U+FFFD for a broken sequence) and
// how many bytes it takes.
struct Decoded {
  std::int32_t code = 0;
  std::size_t bytes = 1;
};
Decoded decode(std::string_view text, std::size_t at);

bool is_space(std::int32_t code);
bool is_letter(std::int32_t code);
bool is_digit(std::int32_t code);  // any Unicode number

// Lower case, character by character; a character whose lower case needs a
// different number of bytes stays as it is, so byte offsets keep their meaning.
std::string lower(std::string_view text);

std::string_view trim(std::string_view text);

// The runs of characters between Unicode white space and the ASCII characters
// of `also_splits`.
std::vector<std::string> split_words(std::string_view text, std::string_view also_splits = {});
bool starts_with(std::string_view text, std::string_view prefix);

}  // namespace davud_band::text_util
