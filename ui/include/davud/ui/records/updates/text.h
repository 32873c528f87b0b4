#pragma once
// UTF-8 helpers of the update and share texts: Unicode white space and
// control characters by code point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace davud_ui::updates::text {

bool is_space(char32_t c);
// U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);
// The code point at `at` and its byte length (valid UTF-8 assumed; a stray
// byte counts as itself, one byte long).
char32_t decode(std::string_view s, std::size_t at, std::size_t& length);
std::string_view trim(std::string_view s);

}  // namespace davud_ui::updates::text
