#pragma once
// The recent projects: session files most recently opened or saved, newest
// first, at most 10, no file twice.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui::dialogs::recent {

inline constexpr std::size_t kMaxRecent = 10;

// Whether two paths name the same file: compared exactly, as the file system here does.
bool same(std::string_view a, std::string_view b);
// Puts the path at the front, dropping other entries for the same file and
// keeping 10; true when the list changed.
bool note(std::vector<std::string>& list, std::string_view path);
// The text a recent project is shown by: "Demo - Songs" for Songs/Demo.kelx.
std::string label(std::string_view path);

}  // namespace davud_ui::dialogs::recent
