#pragma once

#include <filesystem>

namespace davud_engine::io {

// The canonical form of a file path, or the path unchanged when it cannot be
// made canonical; how offered imports are matched.
std::filesystem::path file_key(const std::filesystem::path& path);

}  // namespace davud_engine::io
