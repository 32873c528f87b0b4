#pragma once
// Exports that write many audio files into one folder in one call: stems
// (the whole mix with one track soloed, streamed through the mixdown writer)
// and clips (each clip's span of its track, without the mixer). Track export
// lives with the other whole-track renders (render_track.h). None of them
// changes the session; files written before a failure stay.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/encode_options.h"
#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io {

// The naming state of one track or clip export call.
struct ClipNames {
  std::set<std::filesystem::path> given;          // paths handed out in this call
  std::map<std::string, std::uint32_t> next;      // per name, the next number to try
};

// The most numbered candidates `clip_file` tries for one name.
inline constexpr std::uint32_t kMaxFileNumber = 10'000;

// A free path in `folder` for `name`: "<name>.wav", else "<name>-2.wav",
// "<name>-3.wav", ... skipping files that exist and paths given out in this
// call. Past 10,000: "<folder>: too many files named <name>".
std::expected<std::filesystem::path, EngineError> clip_file(const std::filesystem::path& folder,
                                                            const std::string& name, ClipNames& names);

// The stem file extension of a writable format: "wav", "aif" or "flac".
std::string stem_extension(davud_audio_io::FileFormat format);

// One file per playing audio, MIDI or instrument track (active, not muted),
// in track order: "<session> - <track>.<ext>" in `folder` (made when
// missing), a second stem whose name is taken numbered "<session> - <track>-2.<ext>".
// Answers the paths written. Errors: the range over four hours (bad
// parameters of "file.bounce_stems"), the folder, the mixdown writer's.
// Given `notes`, what the stems' renders tell beside their files (a plug-in
// set aside or taken out part way) is added there, each sentence once.
std::expected<std::vector<std::string>, EngineError> bounce_stems_with(
    const Engine& engine, const std::filesystem::path& folder, std::int64_t start, std::int64_t end,
    const davud_audio_io::EncodeOptions& options, bool fold_down, std::vector<std::string>* notes = nullptr);

// One 24-bit WAV per clip found in a track's active version, rendered over the
// clip's span without the mixer; ids no track holds are skipped. Answers the
// number of files written.
std::expected<std::size_t, EngineError> export_clips(const Engine& engine, std::span<const davud_model::ClipId> clips,
                                                     const std::filesystem::path& folder);

}  // namespace davud_engine::io
