#pragma once
// Moving MIDI between the session and Standard MIDI Files. Import makes one
// instrument track with one MIDI clip per file track that holds events (and
// may adopt the file's tempo and meter changes), or merges the whole file into
// one clip on an existing MIDI or instrument track. Export writes the MIDI and
// instrument tracks with the tempo, meter and marker lists as a format 1 file.
// The byte-level format belongs to the MIDI library; this decides what goes
// in and out. Both imports take the session for writing: a failure after
// that is undone by the engine with the rest of the command.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::midi {

inline constexpr std::size_t kMaxImportedTracks = 512;
inline constexpr std::size_t kMaxMapChanges = 10'000;  // tempo changes, and meter changes, of an adopted map
inline constexpr std::int64_t kMaxClipSeconds = 86'400;

// New instrument tracks, one per file track holding notes or controller
// events, in file order, each with one clip at `position` (samples). With
// `apply_tempo_map` the file's tempo and meter changes land at their own
// ticks in the session's map first.
std::expected<std::vector<davud_model::TrackId>, EngineError> import_midi_bytes(Engine& engine,
                                                                               std::span<const std::uint8_t> bytes,
                                                                               std::int64_t position,
                                                                               bool apply_tempo_map);

// Every event of the file merged into one clip named `name` ("MIDI" when
// blank) on `track`, at `position` (negative read as 0), in the session's
// tempo. Answers the new clip's id.
std::expected<davud_model::ClipId, EngineError> import_midi_onto(Engine& engine, std::span<const std::uint8_t> bytes,
                                                                 davud_model::TrackId track, std::int64_t position,
                                                                 std::string_view name);

// The bytes of a format 1 file of the session's MIDI and instrument tracks
// (only those listed, when a list is given). Reads the session only.
std::expected<std::vector<std::uint8_t>, EngineError> export_midi(
    const Engine& engine, const std::optional<std::vector<davud_model::TrackId>>& tracks);

}  // namespace davud_engine::io::midi
