#pragma once
// Where a JSON text first breaks the grammar, found in one pass that builds
// nothing. The control server asks it about long request lines before the
// JSON reader sees them: the reader's own error text quotes the whole token
// it was reading, which for an unfinished string of tens of megabytes costs
// several copies of it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace davud_studio::json_shape {

struct Break {
  std::size_t at = 0;           // byte offset of the first byte that does not fit
  std::size_t token_start = 0;  // where the token being read began
  std::string_view reason;
};

// None when `text` is one JSON value with only white space around it.
std::optional<Break> first_break(std::string_view text);

}  // namespace davud_studio::json_shape
