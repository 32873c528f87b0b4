// The navigate family: showing the insertion point or the playhead, stepping
// back and forward through the view trail, moving the playhead to an edge of
// the edit selection, selecting between markers and stepping the track
// selection.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"
#include "view_common.h"

namespace davud_engine::cmd::navigate {

namespace {

// Scrolls so that `position` is centred, unless "if_hidden" is true and it is on screen already.
nlohmann::ordered_json show(Engine& engine, std::int64_t position, const nlohmann::ordered_json& params) {
  const auto& zoom = engine.session().edit.zoom;
  // The visible width in samples: 1000 pixels at 100 samples per pixel show 100000. Position
  // 250000 then centres at scroll 200000.
  const std::int64_t span = davud_time::round_to_i64(view_common::width_px(params) * zoom.samples_per_px);
  // Both edges count as on screen. The saturating sum keeps a scroll near the 64-bit limit from
  // overflowing and making the test fail.
  const bool on_screen = zoom.scroll <= position && position <= davud_time::sat_add(zoom.scroll, span);
  std::int64_t scroll = zoom.scroll;
  bool moved = false;
  // A missing "if_hidden" is not equal to true, so the view is centred by default. `moved` tells
  // whether the scroll really changed, as the position may be centred already.
  if (!(view_common::boolean(params, "if_hidden") == true && on_screen)) {
    const std::int64_t centred = view_common::clamp_scroll(davud_time::sat_sub(position, span / 2));
    moved = centred != scroll;
    scroll = centred;
    engine.zoom_mut().scroll = scroll;
  }
  return {{"moved", moved}, {"scroll", scroll}};
}

// Steps back (or forward) through the trail; the current view goes to the other list.
nlohmann::ordered_json step_view(Engine& engine, bool forward) {
  auto& trail = engine.view_trail();
  // The two lists work as stacks. With back holding A and B and the view at C, a step back shows B
  // and puts C on the forward list; a step forward then returns to C and puts B back. An empty
  // source changes nothing.
  auto& source = forward ? trail.forward_mut() : trail.back_mut();
  auto& destination = forward ? trail.back_mut() : trail.forward_mut();
  if (source.empty()) return {{"moved", false}};
  // Copied before `pop_back`, which destroys the element. The current view must likewise be saved
  // to the other list before `zoom_mut` is used to overwrite it.
  const TrailEntry entry = source.back();
  source.pop_back();
  const auto& zoom = engine.session().edit.zoom;
  destination.push_back(TrailEntry{zoom.samples_per_px, zoom.scroll});
  trail.clear_coalescing();
  auto& target = engine.zoom_mut();
  target.samples_per_px = entry.samples_per_px;
  target.scroll = entry.scroll;
  return {{"moved", true}, {"samples_per_px", entry.samples_per_px}, {"scroll", entry.scroll}};
}

// Moves the playhead to the selection's start (or end) and asks the transport to follow.
nlohmann::ordered_json go_to_end_of_selection(Engine& engine, bool end) {
  const auto& selection = engine.session().edit.selection;
  // The playhead is kept at 0 or later, even when the selection begins before 0.
  const std::int64_t at = std::max<std::int64_t>(end ? selection.end : selection.start, 0);
  if (engine.session().edit.playhead != at) engine.session_mut().edit.playhead = at;
  // Requested even when the stored playhead is already there, because a playing transport may be
  // somewhere else.
  engine.transport_requests().push_back({TransportRequest::Kind::Locate, at});
  return {{"at", at}};
}

// Selects from the marker at or before the insertion point to the next marker
// (or the content end).
nlohmann::ordered_json select_between_markers(Engine& engine) {
  const auto& session = engine.session();
  const std::int64_t a = session.edit.selection.start;
  std::optional<std::int64_t> before;
  std::optional<std::int64_t> next;
  // One pass finds the latest marker at or before the insertion point and the earliest one after
  // it, without relying on the order of the list. With markers at 100, 500 and 900 and the
  // insertion point at 500, the result is 500 to 900.
  for (const auto& marker : session.markers) {
    if (marker.start <= a && (!before || marker.start > *before)) before = marker.start;
    if (marker.start > a && (!next || marker.start < *next)) next = marker.start;
  }
  const std::int64_t start = before.value_or(0);
  // Past the last marker the selection runs to the end of the content, or to the insertion point
  // if that lies further on. Without an earlier marker it starts at 0, and an empty range leaves
  // the old selection in place.
  const std::int64_t end = next ? *next : std::max(session.content_end(), a);
  if (!(start < end)) return {{"selected", false}};
  engine.session_mut().edit.selection = {start, end};
  return {{"end", end}, {"selected", true}, {"start", start}};
}

// Selects the next (+1) or previous (-1) shown track, or adds it with `extend`.
nlohmann::ordered_json step_track(Engine& engine, int direction, bool extend) {
  const auto& session = engine.session();
  const auto& selected = session.edit.selected_tracks;
  std::vector<davud_model::TrackId> listed;
  for (const auto& track : session.tracks) {
    if (!track.hidden) listed.push_back(track.id);
  }
  if (listed.empty()) return {{"moved", false}};
  const auto is_selected = [&](davud_model::TrackId id) {
    return std::find(selected.begin(), selected.end(), id) != selected.end();
  };
  // With several tracks selected, a step down starts from the last of them and a step up from the
  // first. Of shown tracks 1 to 5 with 2 and 4 selected, next gives 5 and previous gives 1.
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!is_selected(listed[i])) continue;
    if (direction < 0) {
      current = i;
      break;
    }
    current = i;
  }
  // With no shown track selected, either direction picks the first shown one.
  std::size_t target = 0;
  if (current) {
    const auto last = static_cast<std::ptrdiff_t>(listed.size()) - 1;
    // Computed as signed, since -1 from index 0 would wrap around in `size_t`. At either end the
    // clamp gives the same track again, and the selection is left untouched, even when it holds
    // several tracks.
    target = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(*current) + direction, 0, last));
    if (target == *current) return {{"moved", false}, {"track", listed[target].value}};
  }
  const davud_model::TrackId id = listed[target];
  auto& edit = engine.session_mut().edit;
  if (extend) {
    if (std::find(edit.selected_tracks.begin(), edit.selected_tracks.end(), id) == edit.selected_tracks.end()) {
      edit.selected_tracks.push_back(id);
    }
  } else {
    // A plain step replaces the track selection and drops the selected clips; with `extend` both
    // are kept and the track is added.
    edit.selected_tracks = {id};
    edit.selected_clips.clear();
  }
  return {{"moved", true}, {"track", id.value}};
}

}  // namespace

}  // namespace davud_engine::cmd::navigate

namespace davud_engine::cmd {

// The start of the edit selection serves as the insertion point.
CommandResult view_show_cursor(Engine& engine, const nlohmann::ordered_json& params) {
  return navigate::show(engine, engine.session().edit.selection.start, params);
}

CommandResult view_show_playhead(Engine& engine, const nlohmann::ordered_json& params) {
  // While playing, the transport's position is the one to show; when stopped, it is the playhead
  // stored in the session.
  const std::int64_t at = engine.transport().playing ? engine.transport().position : engine.session().edit.playhead;
  return navigate::show(engine, at, params);
}

CommandResult view_back(Engine& engine, const nlohmann::ordered_json&) { return navigate::step_view(engine, false); }

CommandResult view_forward(Engine& engine, const nlohmann::ordered_json&) { return navigate::step_view(engine, true); }

CommandResult edit_go_to_selection_start(Engine& engine, const nlohmann::ordered_json&) {
  return navigate::go_to_end_of_selection(engine, false);
}

CommandResult edit_go_to_selection_end(Engine& engine, const nlohmann::ordered_json&) {
  return navigate::go_to_end_of_selection(engine, true);
}

CommandResult edit_select_between_markers(Engine& engine, const nlohmann::ordered_json&) {
  return navigate::select_between_markers(engine);
}

CommandResult track_select_next(Engine& engine, const nlohmann::ordered_json& params) {
  return navigate::step_track(engine, +1, view_common::boolean(params, "extend").value_or(false));
}

CommandResult track_select_previous(Engine& engine, const nlohmann::ordered_json& params) {
  return navigate::step_track(engine, -1, view_common::boolean(params, "extend").value_or(false));
}

}  // namespace davud_engine::cmd
