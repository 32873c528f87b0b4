#pragma once
// The engine's writes of whole files, each so that it never appears
// half-written under its name: the bytes go to a temporary beside the target,
// created without following links, are forced to disk, and the temporary is
// renamed over the target; the folder is flushed. A link at the target is
// replaced, never followed. On failure the target is as it was and the
// temporary is gone. Every write works inside a handle of the target's
// folder, opened once without following links (target_folder.h), or inside a
// folder the caller opened so. Temporaries are locked while written; those
// whose writer was killed are removed by the next write into their folder,
// and, for a target the user named, at the next start (the folder is noted
// while the write runs, davud/anchored/write_notes.h).
//
// Errors are message-only EngineErrors: the file-access guard's refusal
// unchanged, or "<target>: <system error text>".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "davud/anchored/folder.h"
#include "davud/engine/error.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::io {

// ---- a whole file ----
// `target` named by the user: the guard is asked first; the temporary is a
// new ".<name>.<random>.part", created exclusively, so nothing planted under
// its name is opened or reused.
std::expected<void, EngineError> write_whole_file(const std::filesystem::path& target, std::string_view bytes);
std::expected<void, EngineError> write_whole_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes);
// The file `name` inside `folder`, one of the program's own opened before:
// the temporary has the fixed name of the target with the extension "tmp"
// (session.kelx -> session.tmp, origin -> origin.tmp), marked as this
// program's while written; errors name the file by the folder's shown path.
std::expected<void, EngineError> write_whole_file(const davud_anchored::Folder& folder, std::string_view name,
                                                  std::string_view bytes);

// ---- replacing a target with a temporary of a given name ----
// `temporary` must lie beside `target`; whatever its name held is removed,
// never followed. Large texts start going to the disk as they are handed over.
std::expected<void, EngineError> replace_file(const std::filesystem::path& temporary,
                                              const std::filesystem::path& target, std::string_view bytes);

// ---- an audio file ----
// `audio` as the 32-bit float WAV `name` inside `folder`, through a new
// temporary beside it, block by block from where the audio lies, each block
// of a cache checked as it is read; the Io error reads "<path>: <system
// text>", an encoding refusal its display. Audio whose cache is found
// changed on disk is made again (trusted_audio::replacement) and that is
// written; where it cannot be, the write fails naming the file and leaves
// nothing. With
// `stop`, asked before each block: a write it stops leaves no file and fails
// with "<path>: Operation canceled".
std::expected<void, EngineError> write_audio_file(const davud_anchored::Folder& folder, std::string_view name,
                                                  const davud_model::source::SourceAudio& audio,
                                                  const std::function<bool()>& stop = {});

// ---- what killed writes left ----
// Removes the temporaries that writes killed part-way left in the folders the
// program writes into for the project saved as `project_file`: the project's
// folder (saves and bounces), its "Audio Files", its "Backups" and its "Video
// Proxies" (the light copies of its movies). Only the program's own
// temporaries whose writer is gone go (an unlocked random-named one, or a
// fixed-named one carrying the writer's mark); a user's file of the same form
// stays. The folders that killed writers of the program noted (exports
// elsewhere) are swept the same way. Takes that killed recordings left in
// its "Audio Files" under their kept names are finished under their names
// (record::name_left_takes). Best effort: a folder that cannot be opened is
// skipped.
void remove_killed_writes_of_project(const std::filesystem::path& project_file);

}  // namespace davud_engine::io
