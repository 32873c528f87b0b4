#pragma once
// "track.midi_to_audio" as the window runs it: the chosen tracks are
// rendered one after another, a slice per frame on the UI thread, under a
// modal progress dialog with a Cancel button (Escape cancels too); each
// rendered track lands on a new audio track and the whole conversion is one
// undo step.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/io/to_audio.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}
namespace davud_ui::jobs {
struct Host;
}

namespace davud_ui::to_audio {

inline constexpr std::string_view kUndoLabel = "Convert MIDI to Audio";

// The running conversion.
struct Conversion {
  davud_engine::io::to_audio::MidiToAudio current;  // the track being rendered
  std::vector<davud_model::TrackId> remaining;       // still to convert, in order
  std::vector<davud_model::TrackId> placed;          // the new audio tracks so far
  std::size_t total = 0;                             // tracks of the whole conversion
};

// The ids, in their order, of the tracks that can be converted.
std::vector<davud_model::TrackId> tracks_of(const davud_model::session::Session& session,
                                            std::span<const davud_model::TrackId> ids);
// Chooses the tracks ("tracks", "track" or the selection) and starts the
// first; {"started": total}, or why it cannot start.
std::expected<nlohmann::ordered_json, std::string> start(AppCore& core, const jobs::Host& host,
                                                         const nlohmann::ordered_json& params);
// Renders for one slice; places a finished track and starts the next.
void step(AppCore& core, const jobs::Host& host);
// The modal progress dialog; nothing without a conversion.
void show(AppCore& core, const jobs::Host& host);
// Drops the track being rendered; the tracks placed before stay.
void cancel(AppCore& core, const jobs::Host& host);
// The common end: joins the placed tracks' undo steps into one and writes the status line.
void close(AppCore& core, std::size_t placed, const std::optional<std::string>& error);
// The line under the title: the track's name, with "(n/total)" for more than one track.
std::string track_line(const Conversion& conversion);

}  // namespace davud_ui::to_audio
