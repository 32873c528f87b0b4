// Growing the selection: the next visible track above or below the selected
// ones, the folder relations of the selected tracks, and the edit selection
// duplicated right after itself with the selection extended over the copy.

#include "davud/engine/cmd/edit/extend.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/selection.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd {
namespace {

using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::Track;

// Not hidden, and not inside an existing folder track that is closed (only
// the immediate folder counts).
bool visible(const Session& session, const Track& track) {
  if (track.hidden) return false;
  if (!track.folder) return true;
  const Track* folder = session.track(*track.folder);
  return folder == nullptr || folder->folder_open;
}

// The shared answer of the track commands here: the selected ids in the order the selection holds
// them.
nlohmann::ordered_json track_list(const Session& session) {
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const TrackId id : session.edit.selected_tracks) ids.push_back(id.value);
  return nlohmann::ordered_json{{"tracks", std::move(ids)}};
}

// Copies every automation point in [start, end) of the track's lanes to
// `length` later, with its value and its curve.
void copy_automation(Session& session, TrackId track, std::int64_t start, std::int64_t end, std::int64_t length) {
  const auto index = session.track_index(track);
  // An id that names no track is passed over without an error.
  if (!index) return;
  Track& owner = session.tracks.mut(*index);
  for (std::size_t lane = 0; lane < owner.automation.size(); ++lane) {
    // Collected first, since put writes to the lane whose points are being read.
    std::vector<davud_model::automation::AutomationPoint> copied;
    for (const auto& point : owner.automation[lane].points) {
      if (point.at >= start && point.at < end) copied.push_back(point);
    }
    // Lanes with nothing in the range are not opened for writing.
    if (copied.empty()) continue;
    auto& target = owner.automation.mut(lane);
    for (const auto& point : copied) target.put(davud_time::sat_add(point.at, length), point.value, point.curve);
  }
}

}  // namespace
}  // namespace davud_engine::cmd

namespace davud_engine::cmd::edit {

// Adds at most one track per call. Only the sign of step counts: below zero looks upward, anything
// else downward, and its size is not a distance.
CommandResult extend_tracks(Engine& engine, int step) {
  const Session& before = engine.session();
  std::vector<std::size_t> positions;
  for (const TrackId id : before.edit.selected_tracks) {
    // Selected ids that no longer match a track are dropped here, so they cannot decide where the
    // search starts.
    if (const auto index = before.track_index(id)) positions.push_back(*index);
  }
  std::optional<std::size_t> chosen;
  const auto& tracks = before.tracks;
  // Returns the first visible index at or beyond `from` in the given direction. The index is
  // unsigned, so the upward walk stops explicitly at 0 instead of stepping below it. A start past
  // the last track finds nothing.
  const auto first_visible_from = [&](std::size_t from, int direction) -> std::optional<std::size_t> {
    for (std::size_t i = from; i < tracks.size(); i = direction > 0 ? i + 1 : i - 1) {
      if (visible(before, tracks[i])) return i;
      if (direction < 0 && i == 0) break;
    }
    return std::nullopt;
  };
  // With nothing selected, both directions pick the first visible track from the top.
  if (positions.empty()) {
    if (!tracks.empty()) chosen = first_visible_from(0, 1);
  } else if (step < 0) {
    // The selection need not be in track order, so the topmost index is searched for. With tracks
    // 3 and 5 selected the search starts at 2, and if 2 is not visible it goes on to 1.
    const std::size_t top = *std::min_element(positions.begin(), positions.end());
    // At index 0 there is nothing above, and top - 1 would wrap round.
    if (top > 0) chosen = first_visible_from(top - 1, -1);
  } else {
    const std::size_t bottom = *std::max_element(positions.begin(), positions.end());
    chosen = first_visible_from(bottom + 1, 1);
  }

  Session& session = engine.session_mut();
  // No visible track that way: the selection stays as it is and is still answered.
  if (!chosen) return track_list(session);
  auto& edit = session.edit;
  const TrackId id = session.tracks[*chosen].id;
  // A track found above goes to the front and one found below to the back, so a selection held in
  // track order stays in that order.
  if (step < 0) {
    edit.selected_tracks.insert(edit.selected_tracks.begin(), id);
  } else {
    edit.selected_tracks.push_back(id);
  }
  const bool has_range = edit.selection.start < edit.selection.end;
  // The clip selection depends on the selected tracks, so it is rebuilt from the range to take in
  // the new track. Without a range there is nothing to rebuild it from, and it is cleared.
  if (!edit.selected_clips.empty() || has_range) {
    edit.selected_clips =
        has_range ? clips_inside(session.tracks, edit.selected_tracks, edit.selection.start, edit.selection.end)
                  : std::vector<ClipId>{};
  }
  return track_list(session);
}

CommandResult extend_selection_up(Engine& engine, const nlohmann::ordered_json& /*params*/) {
  return extend_tracks(engine, -1);
}

CommandResult extend_selection_down(Engine& engine, const nlohmann::ordered_json& /*params*/) {
  return extend_tracks(engine, 1);
}

}  // namespace davud_engine::cmd::edit

namespace davud_engine::cmd::edit_more {

// Going up, adds the immediate folder of each selected track and then what that folder holds, so
// siblings join too. Going down, adds what the selected folders hold, at any depth. Both share the
// stack walk below.
CommandResult extend_members(Engine& engine, bool up) {
  Session& session = engine.session_mut();
  // Starts from the current selection, so tracks already selected are kept and none is listed
  // twice.
  std::set<TrackId> chosen(session.edit.selected_tracks.begin(), session.edit.selected_tracks.end());
  std::vector<TrackId> stack;
  for (const TrackId id : session.edit.selected_tracks) {
    const Track* track = session.track(id);
    if (track == nullptr) continue;
    if (up && track->folder) {
      // The folder itself joins the selection, and the stack then brings in its members.
      chosen.insert(*track->folder);
      stack.push_back(*track->folder);
    } else if (!up && track->kind == davud_model::track::TrackKind::Folder) {
      stack.push_back(id);
    }
  }
  // Folders that name each other would never empty the stack; the walk stops
  // after a number of rounds that any real nesting stays within.
  const std::size_t rounds = 2 * session.tracks.size() + 8;
  // Each round takes one folder off the stack and scans all tracks for its direct members.
  for (std::size_t round = 0; round < rounds && !stack.empty(); ++round) {
    const TrackId folder = stack.back();
    stack.pop_back();
    for (const Track& track : session.tracks) {
      // A track already chosen is skipped, so the walk does not add the same folder to the stack
      // again.
      if (track.folder != folder || chosen.contains(track.id)) continue;
      chosen.insert(track.id);
      // A nested folder is stacked in turn, which is how deeper members are reached.
      if (track.kind == davud_model::track::TrackKind::Folder) stack.push_back(track.id);
    }
  }
  std::vector<TrackId> selected;
  // Rebuilding from the session's tracks puts the selection in track order and drops ids that
  // match no track.
  for (const Track& track : session.tracks) {
    if (chosen.contains(track.id)) selected.push_back(track.id);
  }
  session.edit.selected_tracks = std::move(selected);
  return track_list(session);
}

CommandResult extend_up_to_members(Engine& engine, const nlohmann::ordered_json& /*params*/) {
  return extend_members(engine, true);
}

CommandResult extend_down_to_members(Engine& engine, const nlohmann::ordered_json& /*params*/) {
  return extend_members(engine, false);
}

// Copies the range right after itself, as duplicate does, but the selection grows over the copy
// instead of moving onto it.
CommandResult duplicate_extend(Engine& engine, const nlohmann::ordered_json& params) {
  namespace algo = davud_engine::edit;
  constexpr std::string_view kId = "edit.duplicate_extend";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  const std::int64_t start = range->start;
  const std::int64_t end = range->end;
  // From here on start is before end, so the length is positive.
  if (start >= end) return std::unexpected(bad(kId, "the selection is empty"));
  const std::int64_t length = davud_time::sat_sub(end, start);

  const bool ripple = engine.session().edit.edit_mode == davud_model::session::EditMode::Ripple;
  const bool follow = engine.session().edit.automation_follows_edit;
  Session& session = engine.session_mut();
  std::size_t pasted = 0;
  for (const TrackId track : *tracks) {
    // Read before the paste, so the clips are those of the range as it stood on this track.
    const std::vector<algo::Clip> clips = algo::copy_range(session, track, start, end);
    const auto ids = algo::paste(session, track, end, clips, length, ripple);
    if (!ids) return std::unexpected(bad(kId, std::string(algo::message(ids.error()))));
    if (follow) copy_automation(session, track, start, end, length);
    pasted += ids->size();
  }
  // For [100, 200) the length is 100 and far is 300, so the selection becomes 100 to 300. The
  // additions saturate near the limits of the time range.
  const std::int64_t far = davud_time::sat_add(end, length);
  const davud_time::Range selection = cmd::edit::within_reach({std::min(start, far), std::max(start, far)});
  session.edit.selection = selection;
  // The timeline selection follows only while the two are linked.
  if (session.edit.link_play_selection) session.edit.timeline_selection = selection;
  // Answers the selection as it was stored, after within_reach, so the caller sees the range
  // really in force.
  return nlohmann::ordered_json{{"clips", pasted},
                                {"selection", {{"start", selection.start}, {"end", selection.end}}}};
}

}  // namespace davud_engine::cmd::edit_more
