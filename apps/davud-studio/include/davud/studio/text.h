#pragma once
// Small text checks shared by the launcher, the control server and the fetch.

#include <string>
#include <string_view>

namespace davud_studio::text {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);
std::string_view trim(std::string_view s);
// The value as a quoted literal: "a\"b\n".
std::string quoted(std::string_view value);

}  // namespace davud_studio::text
