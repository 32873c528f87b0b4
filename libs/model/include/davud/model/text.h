#pragma once
// Text helpers of the session module.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace davud_model::session {

// Limits that the repair on load applies to names and comments, in characters.
inline constexpr std::size_t kMaxNameChars = 256;
inline constexpr std::size_t kMaxCommentChars = 4096;

// Cuts text in place to at most max characters (Unicode scalar values),
// never inside a UTF-8 sequence. Shorter texts are left unchanged.
void truncate_chars(std::string& text, std::size_t max);

// `base` followed by `suffix` in at most max characters: the base is cut
// (never inside a UTF-8 sequence) to leave the suffix whole, so a name made
// from a name at its limit keeps its suffix and stays within the limit. A
// suffix longer than max is itself cut.
std::string fit_with_suffix(std::string_view base, std::string_view suffix, std::size_t max);

// The number of characters (Unicode scalar values) of UTF-8 text.
std::size_t count_chars(std::string_view text);

// True for the session file's extensions "kelx" and "klx" in any ASCII case
// (without the dot).
bool is_session_extension(std::string_view extension);

// The plain decimal form of an unsigned 64-bit number (digits only, no sign,
// no leading zero, no overflow), or none.
std::optional<std::uint64_t> parse_plain_decimal(std::string_view text);

// ASCII-only case-insensitive equality: only A-Z and a-z are folded.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace davud_model::session
