// The edit selection commands and the helpers that turn a selection into clips.

#include "davud/engine/cmd/edit/selection.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/clip_content.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

using Tracks = davud_model::CowList<davud_model::track::Track>;

constexpr std::string_view kSelectId = "edit.select";

nlohmann::ordered_json range_json(const davud_time::Range& range) {
  return {{"start", range.start}, {"end", range.end}};
}

nlohmann::ordered_json selection_answer(const davud_time::Range& range) { return {{"selection", range_json(range)}}; }

// The non-negative integers of a list; none when the value is not a list.
std::optional<std::vector<std::uint64_t>> id_list(const nlohmann::ordered_json& params, std::string_view key) {
  // Callers rely on the difference between no list and an empty one. In select, a missing "clips"
  // lets the range choose the clips, while "clips": [] clears the clip selection. Unsuitable
  // entries are skipped without an error, so [3, -1, "x", 7] gives 3 and 7.
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find(key);
  if (found == params.end() || !found->is_array()) return std::nullopt;
  std::vector<std::uint64_t> ids;
  for (const auto& entry : *found) {
    // Parsed JSON stores non-negative integers as unsigned, but a value built in C++ from a signed
    // integer stays signed, so both forms are accepted. Testing unsigned first also keeps values
    // above the signed 64-bit maximum intact.
    if (entry.is_number_unsigned()) {
      ids.push_back(entry.get<std::uint64_t>());
    } else if (entry.is_number_integer() && entry.get<std::int64_t>() >= 0) {
      ids.push_back(static_cast<std::uint64_t>(entry.get<std::int64_t>()));
    }
  }
  return ids;
}

bool has_key(const nlohmann::ordered_json& params, std::string_view key) {
  return params.is_object() && params.contains(key);
}

// Where a clip was first found: its track and its span.
struct ClipPlace {
  davud_model::TrackId track;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

}  // namespace

// Makes the clips the selection and fits tracks and range around them. Clips at 100..200 and
// 400..500 give the range 100..500, gap included. Tracks are listed in the order their clips
// appear in ids, each once. The function changes only the EditState it is given, so select and
// select_all can work on a copy.
void select_clip_ids(const Tracks& tracks, davud_model::session::EditState& edit,
                     std::vector<davud_model::ClipId> ids) {
  // With no ids only the clip list is replaced; range and tracks stay as they were.
  if (ids.empty() || tracks.empty()) {
    edit.selected_clips = std::move(ids);
    return;
  }
  // One walk over the clips instead of one per id: the first clip with an id wins.
  std::unordered_map<std::uint64_t, std::optional<ClipPlace>> places;
  places.reserve(ids.size());
  // A repeated id shares one entry, because emplace leaves an existing key alone. Every id gets an
  // entry here, so the at() below cannot throw, and an entry still empty after the walk means that
  // no track has the clip.
  for (const davud_model::ClipId id : ids) places.emplace(id.value, std::nullopt);
  for (const auto& track : tracks) {
    for (const auto& clip : track.clips()) {
      const auto place = places.find(clip.id.value);
      if (place != places.end() && !place->second) {
        place->second = ClipPlace{track.id, clip.start, clip.end()};
      }
    }
  }
  std::vector<davud_model::TrackId> chosen_tracks;
  std::optional<davud_time::Range> span;
  for (const davud_model::ClipId id : ids) {
    const auto& found = places.at(id.value);
    if (!found) continue;
    const ClipPlace& place = *found;
    if (std::find(chosen_tracks.begin(), chosen_tracks.end(), place.track) == chosen_tracks.end()) {
      chosen_tracks.push_back(place.track);
    }
    if (!span) {
      span = davud_time::Range{place.start, place.end};
    } else {
      span->start = std::min(span->start, place.start);
      span->end = std::max(span->end, place.end);
    }
  }
  // When none of the ids was found there is nothing to fit around, so the earlier range and tracks
  // are kept.
  if (span) {
    edit.selection = *span;
    edit.selected_tracks = std::move(chosen_tracks);
  }
  edit.selected_clips = std::move(ids);
}

// Finds clips that lie wholly inside the range on the given tracks; touching both edges still
// counts. For 100..300, a clip at 100..300 is taken and one at 90..200 is not. Results follow
// session track order, not the order of track_ids.
std::vector<davud_model::ClipId> clips_inside(const Tracks& tracks,
                                              std::span<const davud_model::TrackId> track_ids, std::int64_t start,
                                              std::int64_t end) {
  std::vector<davud_model::ClipId> inside;
  // An empty or reversed range holds no clips, so a bare insertion point never selects one.
  if (start >= end) return inside;
  for (const auto& track : tracks) {
    if (std::find(track_ids.begin(), track_ids.end(), track.id) == track_ids.end()) continue;
    for (const auto& clip : track.clips()) {
      // A clip of zero length would pass the two position tests, so it is ruled out by its length.
      if (clip.length > 0 && clip.start >= start && clip.end() <= end) inside.push_back(clip.id);
    }
  }
  return inside;
}

// Widens a track list by the groups it touches, provided a group is both active and set to edit.
// Members are gathered apart from the list, so groups do not chain: with groups {1, 2} and {2, 3},
// starting from track 1 gives 1 and 2, not 3.
void add_group_members(const davud_model::session::Session& session, std::vector<davud_model::TrackId>& tracks) {
  std::vector<davud_model::TrackId> collected;
  for (const auto& group : session.groups) {
    if (!group.active || !group.edit) continue;
    const bool touches = std::any_of(group.members.begin(), group.members.end(), [&](davud_model::TrackId member) {
      return std::find(tracks.begin(), tracks.end(), member) != tracks.end();
    });
    if (touches) collected.insert(collected.end(), group.members.begin(), group.members.end());
  }
  for (const davud_model::TrackId member : collected) {
    if (std::find(tracks.begin(), tracks.end(), member) == tracks.end()) tracks.push_back(member);
  }
  // One past the last valid index, so tracks the session does not know sort behind all the others.
  // The stable sort keeps those in their given order. Sorting happens even when no group was
  // touched.
  const std::size_t unknown = session.tracks.size();
  std::stable_sort(tracks.begin(), tracks.end(), [&](davud_model::TrackId a, davud_model::TrackId b) {
    return session.track_index(a).value_or(unknown) < session.track_index(b).value_or(unknown);
  });
}

// Takes a copy, so the caller's range changes only when the result is assigned back. Each end is
// bounded on its own.
davud_time::Range within_reach(davud_time::Range range) {
  davud_model::clip::bound(range.start);
  davud_model::clip::bound(range.end);
  return range;
}

nlohmann::ordered_json shift_selection(Engine& engine, int direction) {
  auto& edit = engine.session_mut().edit;
  std::int64_t step = davud_time::sat_sub(edit.selection.end, edit.selection.start);
  // An empty or one-unit range moves by 1, since an empty one would otherwise never move.
  if (step < 2) step = 1;
  step = davud_time::sat_mul(step, direction);
  davud_time::Range moved{davud_time::sat_add(edit.selection.start, step),
                          davud_time::sat_add(edit.selection.end, step)};
  // A move past zero pushes both ends back by the same amount, which keeps the length. For
  // 100..300 moved left, -100..100 becomes 0..200.
  if (moved.start < 0) {
    const std::int64_t back = davud_time::sat_neg(moved.start);
    moved = {davud_time::sat_add(moved.start, back), davud_time::sat_add(moved.end, back)};
  }
  moved = within_reach(moved);
  edit.selection = moved;
  const auto& tracks = engine.session().tracks;
  edit.selected_clips = clips_inside(tracks, edit.selected_tracks, moved.start, moved.end);
  return selection_answer(moved);
}

// Changes the length with the start held still: 100..300 becomes 100..200 at factor 0.5 and
// 100..500 at 2.0. An empty range stays empty. Clips are chosen again afterwards, so halving drops
// those that no longer fit.
nlohmann::ordered_json scale_selection(Engine& engine, double factor) {
  auto& edit = engine.session_mut().edit;
  const double length = static_cast<double>(davud_time::sat_sub(edit.selection.end, edit.selection.start)) * factor;
  edit.selection.end = davud_time::sat_add(edit.selection.start, davud_time::round_to_i64(length));
  edit.selection = within_reach(edit.selection);
  const auto& tracks = engine.session().tracks;
  edit.selected_clips = clips_inside(tracks, edit.selected_tracks, edit.selection.start, edit.selection.end);
  return selection_answer(edit.selection);
}

// All or nothing: one unknown track, or one whose view does not parse as an automation parameter,
// gives no result. Otherwise entry i belongs to track_ids[i], and an empty input gives an empty
// list rather than none.
std::optional<std::vector<davud_model::automation::AutoParam>> shown_lanes(
    const Engine& engine, std::span<const davud_model::TrackId> track_ids) {
  std::vector<davud_model::automation::AutoParam> shown;
  shown.reserve(track_ids.size());
  for (const davud_model::TrackId id : track_ids) {
    const auto* track = engine.session().track(id);
    if (track == nullptr) return std::nullopt;
    auto param = davud_model::automation::AutoParam::parse(track->view);
    if (!param) return std::nullopt;
    shown.push_back(std::move(*param));
  }
  return shown;
}

// Reads the fallible track and position parameters first, then edits a copy of the selection
// state, so a failed read leaves the session as it was. Giving only tracks changes the tracks and
// leaves the range, clips and sources alone.
CommandResult select(Engine& engine, const nlohmann::ordered_json& params) {
  std::optional<std::vector<davud_model::TrackId>> tracks;
  if (has_key(params, "tracks") || has_key(params, "track")) {
    auto read = tracks_param(engine, kSelectId, params);
    if (!read) return std::unexpected(std::move(read.error()));
    tracks = std::move(*read);
  }
  const auto start = position_param(engine, kSelectId, params, "start");
  if (!start) return std::unexpected(start.error());
  const auto end = position_param(engine, kSelectId, params, "end");
  if (!end) return std::unexpected(end.error());
  const auto clips = id_list(params, "clips");
  const auto sources = id_list(params, "sources");
  const bool exact = bool_or(params, "exact", false);

  const auto& session = engine.session();
  davud_model::session::EditState edit = session.edit;
  if (tracks) {
    // Groups widen the track list unless the caller asks for exactly the tracks it named.
    if (!exact) add_group_members(session, *tracks);
    edit.selected_tracks = std::move(*tracks);
  }
  // A start without an end sets an insertion point, and an end without a start does not move the
  // range. Negative positions become 0 and reversed ones are swapped, so start 500 with end 200
  // gives 200..500.
  if (*start) {
    const std::int64_t s = std::max<std::int64_t>(**start, 0);
    if (*end) {
      const std::int64_t e = std::max<std::int64_t>(**end, 0);
      edit.selection = {std::min(s, e), std::max(s, e)};
    } else {
      edit.selection = {s, s};
    }
  }
  // Named clips take precedence: if any is found, its span and track replace the range and tracks
  // set just above.
  if (clips) {
    std::vector<davud_model::ClipId> ids;
    ids.reserve(clips->size());
    for (const std::uint64_t id : *clips) ids.push_back(davud_model::ClipId{id});
    select_clip_ids(session.tracks, edit, std::move(ids));
  } else if (sources || *start) {
    // Clips are picked by range only when an end was given; otherwise the clip selection is
    // emptied. This uses the tracks already widened by their groups.
    edit.selected_clips =
        end->has_value() ? clips_inside(session.tracks, edit.selected_tracks, edit.selection.start, edit.selection.end)
                         : std::vector<davud_model::ClipId>{};
  }
  // A new clip, source or range selection replaces the old sources, so leaving "sources" out of
  // such a call clears them. Unknown sources are dropped and repeated ones kept once.
  if (clips || sources || *start) {
    std::vector<davud_model::SourceId> chosen;
    if (sources) {
      for (const std::uint64_t id : *sources) {
        const davud_model::SourceId source{id};
        if (session.source(source) == nullptr) continue;
        if (std::find(chosen.begin(), chosen.end(), source) == chosen.end()) chosen.push_back(source);
      }
    }
    edit.selected_sources = std::move(chosen);
  }
  // Bounding comes before the link, so the timeline selection receives the same bounded range.
  edit.selection = within_reach(edit.selection);
  if (edit.link_play_selection) edit.timeline_selection = edit.selection;

  // The answer must be built before the state is moved into the session below.
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["selection"] = range_json(edit.selection);
  answer["tracks"] = nlohmann::ordered_json::array();
  for (const davud_model::TrackId id : edit.selected_tracks) answer["tracks"].push_back(id.value);
  answer["clips"] = nlohmann::ordered_json::array();
  for (const davud_model::ClipId id : edit.selected_clips) answer["clips"].push_back(id.value);
  answer["sources"] = nlohmann::ordered_json::array();
  for (const davud_model::SourceId id : edit.selected_sources) answer["sources"].push_back(id.value);

  // The session is opened for writing only when something differs, so repeating a selection does
  // not touch it.
  if (!(edit == session.edit)) engine.session_mut().edit = std::move(edit);
  return answer;
}

// With clips on visible tracks, selects them all, together with only the tracks that hold them and
// the span they cover. With none, it falls back to every visible track and the range from 0 to the
// end of the content.
CommandResult select_all(Engine& engine, const nlohmann::ordered_json&) {
  const auto& session = engine.session();
  std::vector<davud_model::ClipId> ids;
  for (const auto& track : session.tracks) {
    if (track.hidden) continue;
    for (const auto& clip : track.clips()) ids.push_back(clip.id);
  }
  if (!ids.empty()) {
    davud_model::session::EditState edit = session.edit;
    select_clip_ids(session.tracks, edit, std::move(ids));
    edit.selection = within_reach(edit.selection);
    if (edit.link_play_selection) edit.timeline_selection = edit.selection;
    nlohmann::ordered_json answer = {
        {"tracks", edit.selected_tracks.size()}, {"clips", edit.selected_clips.size()}, {"end", edit.selection.end}};
    engine.session_mut().edit = std::move(edit);
    return answer;
  }
  const std::int64_t content_end = within_reach({0, session.content_end()}).end;
  std::vector<davud_model::TrackId> shown;
  for (const auto& track : session.tracks) {
    if (!track.hidden) shown.push_back(track.id);
  }
  auto& edit = engine.session_mut().edit;
  edit.selected_tracks = std::move(shown);
  // Ordering the two ends keeps the range forward even if the content end is negative.
  edit.selection = {std::min<std::int64_t>(0, content_end), std::max<std::int64_t>(0, content_end)};
  edit.selected_clips.clear();
  return nlohmann::ordered_json{{"tracks", edit.selected_tracks.size()}, {"clips", 0}, {"end", content_end}};
}

CommandResult select_none(Engine& engine, const nlohmann::ordered_json&) {
  auto& edit = engine.session_mut().edit;
  edit.selected_tracks.clear();
  edit.selected_clips.clear();
  edit.selected_sources.clear();
  // Collapsing to the start keeps the insertion point: 100..300 becomes 100..100.
  edit.selection.end = edit.selection.start;
  return nlohmann::ordered_json::object();
}

CommandResult selection_to_timeline(Engine& engine, const nlohmann::ordered_json&) {
  auto& edit = engine.session_mut().edit;
  edit.timeline_selection = edit.selection;
  return nlohmann::ordered_json::object();
}

CommandResult timeline_to_selection(Engine& engine, const nlohmann::ordered_json&) {
  auto& edit = engine.session_mut().edit;
  edit.selection = edit.timeline_selection;
  return nlohmann::ordered_json::object();
}

CommandResult move_selection_left(Engine& engine, const nlohmann::ordered_json&) { return shift_selection(engine, -1); }

CommandResult move_selection_right(Engine& engine, const nlohmann::ordered_json&) {
  return shift_selection(engine, +1);
}

CommandResult halve_selection(Engine& engine, const nlohmann::ordered_json&) { return scale_selection(engine, 0.5); }

CommandResult double_selection(Engine& engine, const nlohmann::ordered_json&) { return scale_selection(engine, 2.0); }

CommandResult remove_selection_top(Engine& engine, const nlohmann::ordered_json&) {
  auto& tracks = engine.session_mut().edit.selected_tracks;
  // Erasing from an empty vector is undefined, so an empty track selection is left as it is.
  if (!tracks.empty()) tracks.erase(tracks.begin());
  return nlohmann::ordered_json::object();
}

CommandResult remove_selection_bottom(Engine& engine, const nlohmann::ordered_json&) {
  auto& tracks = engine.session_mut().edit.selected_tracks;
  if (!tracks.empty()) tracks.pop_back();
  return nlohmann::ordered_json::object();
}

}  // namespace davud_engine::cmd::edit

namespace davud_engine::cmd::edit_more {

CommandResult play_timeline(Engine& engine, const nlohmann::ordered_json&) {
  const auto& edit = engine.session().edit;
  // An empty timeline selection falls back to the edit selection.
  const davud_time::Range range =
      edit.timeline_selection.start < edit.timeline_selection.end ? edit.timeline_selection : edit.selection;
  auto& requests = engine.transport_requests();
  // Locate is queued ahead of Play so that playback begins at the start of the range.
  requests.push_back(TransportRequest{TransportRequest::Kind::Locate, range.start});
  requests.push_back(TransportRequest{TransportRequest::Kind::Play, 0});
  return nlohmann::ordered_json{{"start", range.start}, {"end", range.end}};
}

}  // namespace davud_engine::cmd::edit_more
