#pragma once

#include <string>
#include <string_view>

namespace davud_engine::io::render {

// A name that is safe as a file name: letters and digits of any script,
// space, "-", "." and "_" kept, every other character "_", spaces trimmed,
// leading full stops removed, "untitled" when nothing remains, at most 100
// characters.
std::string sanitize_name(std::string_view name);

}  // namespace davud_engine::io::render
