// Cut, Copy and Clear. Everything is read and checked before the session or
// the clipboard is touched, so a refused command changes nothing.

#include "davud/engine/cmd/edit/cut_copy.h"

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/edit/selection.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::session::Session;

// Half-open, so a point on the border of two adjoining ranges belongs to the later one and is not
// taken twice.
bool in_range(std::int64_t at, std::int64_t start, std::int64_t end) { return start <= at && at < end; }

// The shown lane of a track over the range, rebased to the range start: its
// value at the start, the points strictly inside, and its value at the last
// sample. None when the track has no such lane or the lane has no points.
std::optional<AutomationLane> framed_lane(const Session& session, TrackId track, const AutoParam& param,
                                          std::int64_t start, std::int64_t end) {
  const auto* owner = session.track(track);
  const AutomationLane* source = owner == nullptr ? nullptr : owner->lane(param);
  if (source == nullptr || source->points.empty()) return std::nullopt;
  AutomationLane lane{param, {}, source->enabled};
  // Sampling both ends keeps the shape of a curve whose points lie outside the range. For 100 to
  // 200 with source points at 50, 150 and 200, the result has points at 0, 50 and 99; the point at
  // 200 is past the last sample.
  lane.set_point(0, source->value_at(start, 0.0F));
  for (const auto& p : source->points) {
    // A point exactly at the start is left out because the sampled value already stands at
    // position 0.
    if (start < p.at && p.at < end) lane.put(p.at - start, p.value, p.curve);
  }
  const std::int64_t last = davud_time::sat_sub(end, 1);
  lane.set_point(davud_time::sat_sub(last, start), source->value_at(last, 0.0F));
  return lane;
}

// Handles the case where the tracks show automation: lanes go to the clipboard, clips do not.
// shown must run parallel to tracks, as entry i of one belongs to entry i of the other.
CommandResult copy_shown_lanes(Engine& engine, const std::vector<TrackId>& tracks,
                               const std::vector<AutoParam>& shown, Clipboard board, bool cut, std::int64_t start,
                               std::int64_t end) {
  const Session& session = engine.session();
  std::size_t points = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // An empty clip list per track, and below a lane list even where there is no lane, keep both
    // lined up with the board's tracks.
    board.clips.emplace_back();
    auto lane = framed_lane(session, tracks[i], shown[i], start, end);
    board.lanes.emplace_back();
    if (lane) board.lanes.back().push_back(std::move(*lane));
    const auto* owner = session.track(tracks[i]);
    const AutomationLane* source = owner == nullptr ? nullptr : owner->lane(shown[i]);
    if (source != nullptr) {
      // Counts the real points in the range, not the edge values framed_lane adds, so a lane with
      // no points inside still copies a curve but reports 0.
      for (const auto& p : source->points) points += in_range(p.at, start, end) ? 1 : 0;
    }
  }
  // Clearing waits until all the lanes have been read, since it removes the points the copy is
  // made from.
  if (cut) {
    Session& writable = engine.session_mut();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const auto index = writable.track_index(tracks[i]);
      if (!index) continue;
      writable.tracks.mut(*index).lane_mut(shown[i]).clear_range(start, end);
    }
  }
  board.automation_only = true;
  // Read before the board is moved from.
  const std::int64_t length = board.length;
  engine.clipboard() = std::move(board);
  return nlohmann::ordered_json{{"points", points}, {"length", length}, {"automation", true}};
}

// Copies the clips, all automation lanes and the markers of the range, then cuts if asked. Clips
// and lanes get one entry per track, in the order of tracks.
CommandResult copy_clips(Engine& engine, const std::vector<TrackId>& tracks, Clipboard board, bool cut,
                         std::int64_t start, std::int64_t end) {
  const Session& session = engine.session();
  std::size_t copied = 0;
  for (const TrackId track : tracks) {
    board.clips.push_back(davud_engine::edit::copy_range(session, track, start, end));
    copied += board.clips.back().size();
    std::vector<AutomationLane> lanes;
    if (const auto* owner = session.track(track)) {
      for (const AutomationLane& source : owner->automation) {
        AutomationLane lane{source.param, {}, source.enabled};
        for (const auto& p : source.points) {
          // Unlike framed_lane, this takes just the existing points and samples no edge values.
          // With the range starting at 100, a point at 130 is stored at 30; a lane with none
          // inside is still stored, empty.
          if (in_range(p.at, start, end)) lane.points.push_back({p.at - start, p.value, p.curve});
        }
        lanes.push_back(std::move(lane));
      }
    }
    board.lanes.push_back(std::move(lanes));
  }
  board.keep_auto_names(session);
  for (const auto& marker : session.markers) {
    // Other marker kinds are left out. The start alone decides, so a marker may reach past the
    // range: with the range at 100 to 200, one from 150 to 260 is stored as 50 to 160 and keeps
    // its length.
    if (marker.kind != davud_model::markers::MarkerKind::Marker || !in_range(marker.start, start, end)) continue;
    auto copy = marker;
    copy.start = davud_time::sat_sub(copy.start, start);
    copy.end = davud_time::sat_sub(copy.end, start);
    board.markers.push_back(std::move(copy));
  }
  if (cut) {
    // All copying from the session is finished by this point; cutting earlier would remove the
    // material before it was read.
    Session& writable = engine.session_mut();
    const bool ripple = writable.edit.edit_mode == davud_model::session::EditMode::Ripple;
    const bool with_automation = writable.edit.automation_follows_edit;
    for (const TrackId track : tracks) cut_track(writable, track, start, end, ripple, with_automation);
    // The selection shrinks to an empty range at the cut's start, and the board records that
    // position together with the fact that it came from a cut.
    writable.edit.selection = davud_time::Range{start, start};
    board.cut_at = start;
    board.cut = true;
  }
  const std::int64_t length = board.length;
  engine.clipboard() = std::move(board);
  return nlohmann::ordered_json{{"clips", copied}, {"length", length}};
}

}  // namespace

// The shared body of cut and copy. After the checks, shown_lanes picks the path: if it answers
// lanes, the command works on those alone, otherwise on clips with their automation and markers.
CommandResult cut_copy(Engine& engine, const nlohmann::ordered_json& params, bool cut, std::string_view id) {
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  const std::int64_t start = range->start;
  const std::int64_t end = range->end;
  // Refused before the board is built, so an empty or reversed selection leaves the old clipboard
  // in place.
  if (start >= end) return std::unexpected(bad(id, "selection is empty"));

  Clipboard board = Clipboard::of_range(engine.session(), start, end);
  board.tracks = *tracks;
  if (const auto shown = shown_lanes(engine, *tracks)) {
    return copy_shown_lanes(engine, *tracks, *shown, std::move(board), cut, start, end);
  }
  return copy_clips(engine, *tracks, std::move(board), cut, start, end);
}

CommandResult cut(Engine& engine, const nlohmann::ordered_json& params) {
  return cut_copy(engine, params, true, "edit.cut");
}

CommandResult copy(Engine& engine, const nlohmann::ordered_json& params) {
  return cut_copy(engine, params, false, "edit.copy");
}

void cut_track(davud_model::session::Session& session, davud_model::TrackId track, std::int64_t start,
               std::int64_t end, bool ripple, bool with_automation) {
  // Goes through every lane of the track, not just a shown one. When the flag is off the lanes are
  // left alone and only the clip range is cleared.
  if (with_automation) {
    if (const auto index = session.track_index(track)) {
      auto& owner = session.tracks.mut(*index);
      for (std::size_t i = 0; i < owner.automation.size(); ++i) owner.automation.mut(i).clear_range(start, end);
    }
  }
  davud_engine::edit::clear_range(session, track, start, end, ripple);
}

// Picks one of three ways: a real range on tracks showing automation removes points from the shown
// lanes; an empty range with clip ids removes those clips whole; otherwise the range is cleared on
// each track. A non-empty range takes precedence over clip ids. The clipboard is not touched.
CommandResult clear(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.clear";
  auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const std::vector<davud_model::ClipId> ids = clip_ids_param(engine, params);
  const std::int64_t start = range->start;
  const std::int64_t end = range->end;

  if (start < end) {
    if (const auto shown = shown_lanes(engine, *tracks)) {
      auto& session = engine.session_mut();
      std::size_t removed = 0;
      for (std::size_t i = 0; i < tracks->size(); ++i) {
        const auto index = session.track_index((*tracks)[i]);
        if (!index) continue;
        removed += session.tracks.mut(*index).lane_mut((*shown)[i]).clear_range(start, end);
      }
      // No clips are removed on this path, so "removed" is 0 and the points are reported under
      // their own name.
      return nlohmann::ordered_json{{"removed", 0}, {"points_removed", removed}};
    }
  }

  const bool ripple = engine.session().edit.edit_mode == davud_model::session::EditMode::Ripple;
  // Ripple mode closes the gap whatever the parameter says; in the other modes the caller has to
  // ask for it, as the default is false.
  const bool close_gap = ripple || bool_or(params, "close_gap", false);
  auto& session = engine.session_mut();
  std::size_t removed = 0;
  if (end <= start && !ids.empty()) {
    removed = davud_engine::edit::remove_clips(session, ids, close_gap);
    // The selection would otherwise go on naming clips that were just removed.
    session.edit.selected_clips.clear();
  } else {
    for (const auto track : *tracks) {
      removed += davud_engine::edit::clear_range(session, track, start, end, close_gap).size();
    }
  }
  return nlohmann::ordered_json{{"removed", removed}};
}

}  // namespace davud_engine::cmd::edit
