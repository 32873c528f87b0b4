#pragma once
// The file operations of the autosave folders: small files replaced
// atomically (a ".tmp" sibling written whole, flushed to the device and
// renamed over the target), whole files, and folders. Files are written
// inside their folder's handle, opened once without following a link.

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "davud/anchored/folder.h"
#include "davud/engine/error.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::autosave {

// Writes `text` to a sibling with the extension "tmp" (session.kelx ->
// session.tmp, origin -> origin.tmp), flushes it to the device and moves it
// onto `path`. On failure the sibling is deleted and the Io error reads
// "<path>: <system text>".
std::expected<void, EngineError> write_atomically(const std::filesystem::path& path, std::string_view text);
// The same for the file `name` inside `folder`, its errors naming the file
// by the folder's shown path.
std::expected<void, EngineError> write_atomically(const davud_anchored::Folder& folder, std::string_view name,
                                                  std::string_view text);

// Writes `audio` as the 32-bit float WAV `path` through a temporary beside
// it, flushed to the device, block by block from where the audio lies; the
// Io error reads "<path>: <system text>", an encoding refusal its display.
std::expected<void, EngineError> write_audio_file(const std::filesystem::path& path,
                                                  const davud_model::source::SourceAudio& audio);
// With `stop`, asked before each block: a write it stops leaves no file and
// fails with the Io error "<path>: Operation canceled".
std::expected<void, EngineError> write_audio_file(const davud_anchored::Folder& folder, std::string_view name,
                                                  const davud_model::source::SourceAudio& audio,
                                                  const std::function<bool()>& stop = {});

// Opens the autosaves' own folder `path`, made with all missing parents and
// the user's permissions, and used only when it is the user's; the Io error
// reads "<path>: <why>".
std::expected<davud_anchored::Folder, EngineError> create_folder(const std::filesystem::path& path);

}  // namespace davud_engine::autosave
