#pragma once
// Whole-track renders: printing a track onto a new audio track and exporting
// tracks to files of their own (converting MIDI tracks to audio: to_audio.h).
// Each track is rendered alone from 0 to two seconds past the end of its last
// clip: before its fader for printing, through its whole strip into a plain
// stereo output for export.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/engine/error.h"
#include "davud/engine/io/to_audio.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io {

// The longest track export, in samples.
inline constexpr std::int64_t kExportLimitSamples = std::int64_t{1} << 28;
// The most channels a track print renders.
inline constexpr std::uint32_t kMaxPrintChannels = 16;

// One 24-bit stereo WAV per audio, aux, MIDI or instrument track with clips
// in its active version, in `folder` (made when missing), named from the
// track by clip_file (export.h); answers the paths written, in the order
// given. Errors are those of "track.bounce". Given `notes`, each plug-in the
// renders ran without (set aside) or took out part way (it threw, its output
// was not finite) is told there, each sentence once.
std::expected<std::vector<std::filesystem::path>, EngineError> export_tracks(
    Engine& engine, std::span<const davud_model::TrackId> tracks, const std::filesystem::path& folder,
    std::vector<std::string>* notes = nullptr);

}  // namespace davud_engine::io

namespace davud_engine::io::render {

// Prints the track onto a new audio track "<name>.cm" right below it, which
// takes over its volume, output and sends; the printed track is hidden and
// inactive. Refuses (bad parameters of "track.commit") ambisonics wider than
// 16 channels and renders past the offline render limit.
// None, changing nothing, for a missing track, one of another kind, or one
// without clips ending after 0.
std::expected<std::optional<davud_model::TrackId>, EngineError> commit_track(Engine& engine,
                                                                           davud_model::TrackId track);

}  // namespace davud_engine::io::render
