#pragma once
// UTF-8 checks shared by the readers and writers of this library.

#include <cstddef>
#include <string_view>

namespace davud_json::detail {

// The length of the valid UTF-8 sequence that starts text[at], or 0 when the
// bytes there do not start one (overlong forms, surrogates and values above
// U+10FFFF are invalid). text[at] must exist.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The length of the maximal prefix of an invalid sequence at text[at]: the
// bytes one U+FFFD stands for (at least 1).
std::size_t utf8_invalid_length(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace davud_json::detail

#include <string>

namespace davud_json::detail {

// `text` with every invalid sequence replaced by U+FFFD.
std::string repaired_utf8(std::string_view text);

}  // namespace davud_json::detail
