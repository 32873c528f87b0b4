#pragma once
// What lands on a track lane: audio sources dragged from the clip list panel
// and files dragged in from the desktop, placed on the lane's track at the
// pointer's time (snapped to the grid as drags are), and the outline that
// shows the lane taking a dragged source.
//
//   lane_menu_and_drops(host, lane_id, track, lane, response, timeline_left);   // per lane, every frame

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/edit_window/lane_menu.h"
#include "davud/ui/state/edit_layout.h"

namespace davud_ui::edit_window::input {

// The sample a drop lands on: snapped to the grid in the grid modes, and in
// the free modes when Command is held (Command inverts the grid).
std::int64_t drop_position(const davud_model::session::Session& session, std::int64_t at, bool command);

// The placement of a dragged source on the track; none when the source is gone.
std::optional<MenuStep> source_drop(const davud_model::session::Session& session, std::uint64_t source,
                                    davud_model::TrackId track, std::int64_t at);

// Where a MIDI file dropped at `at` lands: on the bar line at or before it,
// never before the project start.
std::int64_t midi_drop_position(const davud_model::session::Session& session, std::int64_t at);

// The imports of files dropped on the track: audio files together in one
// import onto the track at `at`, each MIDI file on its own at `midi_at`.
// Without `midi_at` (a track that holds no MIDI) MIDI files are left out, as
// are project files: both go to the opener, which makes new tracks or opens
// the project.
std::vector<MenuStep> file_drop(std::span<const std::filesystem::path> files, davud_model::TrackId track,
                                std::int64_t at, std::optional<std::int64_t> midi_at);
bool opens_as_project(const std::filesystem::path& file);
bool is_midi_file(const std::filesystem::path& file);

// MIDI files dropped over a track header of a MIDI or instrument track: each
// goes onto that track at the bar line at or before the edit selection's
// start. Everything else stays in the window's drop list for the lanes and
// the opener.
void header_midi_drops(const Host& host, const layout::EditLayout& layout, float headers_left);

// The lane's menu, then the drops it takes and the outline while a source is dragged over it.
void lane_menu_and_drops(const Host& host, davud_kit::ui::Id lane_id, const davud_model::track::Track& track,
                         const layout::Rect& lane, const davud_kit::ui::Response& response, float timeline_left);

}  // namespace davud_ui::edit_window::input
