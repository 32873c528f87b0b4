#pragma once
// Numbered copies of a session file about to be replaced, in "Backups"
// beside it ("Song backup 7.kelx"); the ten highest numbers of each file are
// kept. A backup never stops a save: problems are logged as warnings.

#include <filesystem>
#include <optional>

namespace davud_engine::io {

void back_up(const std::filesystem::path& file);

// For a backup made by `back_up` ("<folder>/Backups/Song backup 7.kelx"), the
// session file it is a copy of ("<folder>/Song.kelx"), whose folder its stored
// paths are relative to; none for any other file.
std::optional<std::filesystem::path> backup_owner(const std::filesystem::path& file);

}  // namespace davud_engine::io
