// The texts a C++ source hands to a call as a string literal, read the way the
// compiler reads them: comments skipped, adjacent literals joined across
// lines, escapes and raw strings decoded.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace translations_coverage {

// The text of every call `name(...)` in `code` whose whole argument is one or
// more string literals (a call of that name itself, not of a name that merely
// ends in it, nor a member's). Calls with any other argument are left out.
std::vector<std::string> literal_arguments(std::string_view code, std::string_view name);

}  // namespace translations_coverage
