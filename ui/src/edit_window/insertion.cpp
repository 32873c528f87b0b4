/*
 * Builds the selection for a click that places the insertion point, and works out and creates the
 * MIDI clip that a drag spans. insertion_params and midi_clip_span only read the session;
 * place_insertion and new_midi_clip run the resulting commands through the host. Both clip and
 * selection positions are in samples.
 */
#include "davud/ui/edit_window/insertion.h"

#include <algorithm>
#include <limits>

#include "davud/time/grid.h"
#include "davud/time/saturating.h"

namespace davud_ui::edit_window::input {

namespace {

using davud_model::session::EditMode;

bool contains(const std::vector<davud_model::TrackId>& list, davud_model::TrackId id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// Without extend, or with no track selected, the result is a bare start on the one track. A click
// on a track already selected changes the range and sends no track list.
nlohmann::ordered_json insertion_params(const davud_model::session::Session& session, davud_model::TrackId track,
                                        std::int64_t at, bool extend) {
  const auto& edit = session.edit;
  const bool grid_mode = edit.edit_mode == EditMode::Grid || edit.edit_mode == EditMode::GridRelative;
  // The snap comes first, so the comparisons below and the range that is sent both use the snapped
  // position.
  if (grid_mode || edit.flag("edit.snap_to_grid")) at = session.snap_to_grid_excluding(at, {});

  const auto& selected = edit.selected_tracks;
  const std::int64_t s = edit.selection.start;
  const std::int64_t e = edit.selection.end;
  if (!extend || selected.empty()) {
    return {{"tracks", nlohmann::ordered_json::array({track.value})}, {"start", at}};
  }
  if (contains(selected, track)) {
    // The start stays as the anchor and the end moves to the click, which can also shorten the
    // range: 1000 to 5000 clicked at 3000 becomes 1000 to 3000. A click at 500 takes the line
    // below and gives 500 to 5000.
    if (at >= s) return {{"start", s}, {"end", at}};
    return {{"start", std::min(at, e)}, {"end", std::max(e, at)}};
  }
  // A click on a further track adds that track alone, not those in between. Here the range can
  // only grow: clicked at 3000, 1000 to 5000 stays as it is.
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const auto id : selected) ids.push_back(id.value);
  ids.push_back(track.value);
  return {{"tracks", std::move(ids)}, {"start", std::min(at, s)}, {"end", std::max(e, at)}};
}

void place_insertion(GestureHost& host, davud_model::TrackId track, std::int64_t at, bool extend) {
  const auto params = insertion_params(host.engine().session(), track, at, extend);
  const std::uint64_t before = host.engine().revision();
  (void)host.run("edit.select", params);
  // A command that left the revision unchanged has altered nothing to draw.
  if (host.engine().revision() != before) host.repaint();
}

std::optional<std::pair<std::int64_t, std::int64_t>> midi_clip_span(const davud_model::session::Session& session,
                                                                    davud_model::TrackId track, std::int64_t start,
                                                                    std::int64_t at) {
  const auto* t = session.track(track);
  if (t == nullptr) return std::nullopt;
  const davud_time::grid::GridValue bar{davud_time::grid::Note{davud_time::grid::NoteValue::Bar, false, false}};
  const std::uint32_t rate = session.sample_rate.hz;
  const auto line_at_or_before = [&](std::int64_t p) {
    return bar.line_at_or_before(p, rate, session.tempo, session.frame_rate);
  };
  const std::int64_t far = std::max(start, at);
  std::int64_t lo = line_at_or_before(std::min(start, at));
  std::int64_t hi = line_at_or_before(far);
  // Rounds the far end up to a bar line, and to a whole bar at least. With bars of 96000 samples,
  // a drag from 100000 to 200000 gives 96000 to 288000, and a drag within the first bar gives 0 to
  // 96000. A far end already on a later line stays there.
  if (lo >= hi || hi < far) hi = bar.next_line(hi, rate, session.tempo, session.frame_rate);

  // The neighbours as seen from the pressed position.
  std::optional<std::int64_t> before_end;
  std::optional<std::int64_t> after_start;
  for (const auto& clip : t->clips()) {
    const std::int64_t end = clip.end();
    if (end <= start) before_end = std::max(before_end.value_or(std::numeric_limits<std::int64_t>::min()), end);
    if (clip.start > start) after_start = std::min(after_start.value_or(std::numeric_limits<std::int64_t>::max()), clip.start);
  }
  // The rounding may have reached into a neighbour, so the span is cut back to it: with a clip
  // ending at 98000 the start moves from 96000 to 98000.
  if (before_end) lo = std::max(lo, *before_end);
  if (after_start) hi = std::min(hi, *after_start);
  const std::int64_t begin = std::min(lo, hi);
  const std::int64_t end = std::max(lo, hi);
  // Nothing is left, for example, when a drag goes left from a bar line on which another clip
  // ends.
  if (begin >= end) return std::nullopt;
  return std::pair{begin, end};
}

void new_midi_clip(GestureHost& host, davud_model::TrackId track, std::int64_t start, std::int64_t at) {
  const auto span = midi_clip_span(host.engine().session(), track, start, at);
  if (!span) return;
  const auto made = host.run("midi.new_clip", {{"track", track.value}, {"start", span->first}, {"end", span->second}});
  // A failed creation ends here and leaves the selection alone. The selection has to come second
  // because it uses the clip value from the reply.
  if (!made) return;
  const nlohmann::ordered_json clip = made->is_object() && made->contains("clip") ? (*made)["clip"] : nullptr;
  (void)host.run("edit.select", {{"clips", nlohmann::ordered_json::array({clip})}});
}

}  // namespace davud_ui::edit_window::input
