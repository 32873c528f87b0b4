#pragma once
// The autosaves' folders: each opened once without following a link, as the
// program's own, and the files in it written inside that handle.

#include <expected>
#include <filesystem>

#include "davud/anchored/folder.h"
#include "davud/engine/error.h"

namespace davud_engine::autosave {

// The autosaves' own folder that holds `path`: the links above it are
// followed only when the user or the system made them and it must be the
// user's; it is opened without following a link and never made. A missing
// folder reads "<path>: <system text>". The files in it are written through
// io::write_whole_file and io::write_audio_file (io/whole_file.h).
std::expected<davud_anchored::Folder, EngineError> folder_holding(const std::filesystem::path& path);

// Opens the autosaves' own folder `path`, made with all missing parents and
// the user's permissions, and used only when it is the user's; the Io error
// reads "<path>: <why>".
std::expected<davud_anchored::Folder, EngineError> create_folder(const std::filesystem::path& path);

}  // namespace davud_engine::autosave
