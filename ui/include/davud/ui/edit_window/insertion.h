#pragma once
// Pressing a lane places the edit insertion point there on that track; with
// Shift it extends the edit selection instead. Drawing a new MIDI clip: the
// span a drag on an empty part of a MIDI lane covers (whole bars, kept
// between the neighbouring clips) and the clip made from it on release.

#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/app/gesture_host.h"

namespace davud_ui::edit_window::input {

// The "edit.select" parameters of a press at `at` on `track` (snapped in the
// grid modes, and in the others with "edit.snap_to_grid").
nlohmann::ordered_json insertion_params(const davud_model::session::Session& session, davud_model::TrackId track,
                                        std::int64_t at, bool extend);
// Runs them through the host; when the document changed, asks for a fresh
// frame so nothing more is drawn from the selection read before.
void place_insertion(GestureHost& host, davud_model::TrackId track, std::int64_t at, bool extend);

// [begin, end) of a new MIDI clip pressed at `start` and dragged to `at`;
// none for a missing track or when no room is left.
std::optional<std::pair<std::int64_t, std::int64_t>> midi_clip_span(const davud_model::session::Session& session,
                                                                    davud_model::TrackId track, std::int64_t start,
                                                                    std::int64_t at);
// "midi.new_clip" over that span, then selects the new clip.
void new_midi_clip(GestureHost& host, davud_model::TrackId track, std::int64_t start, std::int64_t at);

}  // namespace davud_ui::edit_window::input
