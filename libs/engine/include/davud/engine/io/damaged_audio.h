#pragma once
// Audio of the pool that is no longer what its file holds: its cache file
// lost pages while it was mapped (cut short by another program, or
// unreadable on a failing disk), which read as silence, or a check found
// its samples or overview changed in place. Such audio is found here and
// made again from a copy known to hold it (trusted_audio.h), then put in
// place of the damaged audio everywhere the engine keeps it (the engine's
// repairs); until then nothing is written from it (a save or a bounce makes
// it again itself, and a bounce that meets lost pages only while it renders
// is refused).

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/error.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/model/clip.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::io::damaged {

// One damaged audio object of the pool, the name of a source that uses it,
// the file that source names (none for audio the program made, which has no
// file yet), every file the sources using it name, every file the project
// says they were imported from, and the clips that play it as they lay on
// the timeline when it was found (where the silence it may keep is heard).
struct Damaged {
  trusted_audio::SharedAudio audio;
  std::string name;
  std::optional<std::filesystem::path> file;
  std::vector<std::filesystem::path> named;
  std::vector<davud_model::source::ImportedFrom> originals;
  std::vector<davud_model::clip::Clip> clips;
};

// The damaged audio of `session`'s pool, each object once, in source order.
std::vector<Damaged> find(const davud_model::session::Session& session);

// The file behind a stored source path of `session`, resolved as an open
// resolves it; none where no file is there (audio the program made).
std::optional<std::filesystem::path> file_of(const davud_model::session::Session& session, const std::string& stored);

// The files the sources of `session` that use `audio` name, each once.
std::vector<std::filesystem::path> files_naming(const davud_model::session::Session& session,
                                                const davud_model::source::SourceAudio& audio);

// Where the sources of `session` that use `audio` were imported from, each once.
std::vector<davud_model::source::ImportedFrom> originals_of(const davud_model::session::Session& session,
                                                            const davud_model::source::SourceAudio& audio);

// The clips of `session`'s tracks (their versions in use) that play `audio`.
std::vector<davud_model::clip::Clip> clips_playing(const davud_model::session::Session& session,
                                                   const davud_model::source::SourceAudio& audio);

// Why nothing may be written from `session`'s audio now: the error naming
// the sources whose audio is damaged; none while all of it is whole.
std::optional<EngineError> refusal(const davud_model::session::Session& session, std::string_view what);

// The texts the status line shows: the damage found (either way it was
// found), the audio made again (from which copy, or what of it plays as
// silence and what to do), and the audio that could not be made again.
std::string found_text(const Damaged& damaged);
std::string made_again_text(const Damaged& damaged, const trusted_audio::Remade& remade);
std::string lost_text(const Damaged& damaged, const std::string& why);
// The project's own file `file` taken as the new version written there; or
// written anew but not readable as audio (`why`), the audio read before
// playing on.
std::string new_version_text(const std::filesystem::path& file);
std::string new_version_unread_text(const std::filesystem::path& file, const std::string& why);
// What a save says of the project's own file `file` that it keeps as it is
// on disk, damaged with no copy left: `silent_frames` of it, lying in
// `silent_runs`, play as silence where `clips` play them.
std::string kept_on_disk_text(const std::filesystem::path& file, std::uint64_t silent_frames,
                              std::span<const decoded_store::FrameRun> silent_runs, std::uint32_t rate,
                              std::span<const davud_model::clip::Clip> clips);

}  // namespace davud_engine::io::damaged
