#pragma once
// Numbered copies of a session file about to be replaced, in "Backups"
// beside it ("Song backup 7.kelx"); the ten highest numbers of each file are
// kept. A backup never stops a save: problems are logged as warnings.

#include <filesystem>

namespace davud_engine::io {

void back_up(const std::filesystem::path& file);

}  // namespace davud_engine::io
