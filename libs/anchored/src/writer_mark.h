#pragma once
// The extended attribute by which a file the program is writing is told
// from a file of the same form that is not the program's, and its values.

#include <string_view>

namespace davud_anchored::mark {

constexpr const char* kWriter = "user.davud.writer";
// A temporary under a fixed name: removed once its writer died.
constexpr std::string_view kPart = "part";
// A kept file: its content is recovered once its writer died.
constexpr std::string_view kKept = "kept";

}  // namespace davud_anchored::mark
