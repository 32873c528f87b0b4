#pragma once
// Writing the small files the plug-in guards keep (lists of set-aside
// plug-ins, markers of a load in progress) so that a crash at any moment
// leaves either the old text or the new one.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace davud_plugin_formats {

// Replaces a small file whole and durably: a temporary beside it is written
// and synced, renamed over it, and the folder synced, so a process (or a
// machine) that dies at any moment leaves the old text or the new one. The
// folder is the program's own, opened once (never another user's, nor
// through a link of theirs) and the temporary made and renamed inside it.
// The reason when any of it failed (a refusal of the folder writer named as
// such); the file then stays as it was.
std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view text);

}  // namespace davud_plugin_formats
