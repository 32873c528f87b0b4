// Re-time commands over copies of the clips' time maps.

#include "davud/engine/cmd/clip/retime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/retime/attack.h"
#include "davud/engine/retime/retime_edit.h"
#include "davud/engine/retime/time_points.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::retime {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::retime::Retime;
using davud_model::session::Session;
namespace warp = ::davud_engine::retime;

// Edits the time maps that tie positions in a clip to its source audio. The point and pass
// commands change a copy of the map and hand it to the retime layer's apply step, so a check that
// fails before that leaves the clip's map as it was. Commands on named points read clip, ids and
// map together; those on the selection run one step per clip and add up the results. Callers give
// distances on the timeline while maps work in audio samples, so distances are divided by the
// clip's stretch on the way in and multiplied by it on the way out.
constexpr std::string_view kFlag = "edit.retime";
// Points within this many samples of an asked position are that position's point.
constexpr std::int64_t kSamePoint = 63;
// Range ends get an anchor unless a point lies this near.
constexpr std::int64_t kAnchorRoom = 64;

// Falls back to 1 for a stretch that is zero, negative or not finite, so in_audio can divide by
// the result.
double factor(const Clip& clip) { return std::isfinite(clip.stretch) && clip.stretch > 0.0 ? clip.stretch : 1.0; }

// The clip the command names with "clip".
std::expected<Clip, EngineError> named_clip(const Engine& engine, std::string_view command, const Json& params) {
  std::optional<std::uint64_t> id;
  if (params.is_object() && params.contains("clip")) {
    const Json& value = params["clip"];
    if (value.is_number_unsigned()) id = value.get<std::uint64_t>();
    // The JSON library keeps signed and unsigned integers apart, and a number put in from C++ may
    // be signed although it is not negative. Fractions, strings and negative numbers leave the id
    // unset and end in the error below.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0) {
      id = value.get<std::uint64_t>();
    }
  }
  if (!id) return std::unexpected(bad(command, "`clip` id required"));
  return target_id(engine.session().tracks, command, *id);
}

// The clip's own map, when it still plays the audio of that map.
std::optional<Retime> time_points(const Clip& clip) {
  if (!clip.audio_source()) return std::nullopt;
  const Retime* map = clip.time_map();
  if (map == nullptr) return std::nullopt;
  return *map;
}

// A clip without a map is refused, because named points must already exist. Commands that may run
// on a clip without points ask map_of instead.
std::expected<Retime, EngineError> points_of(const Clip& clip, std::string_view command) {
  auto map = time_points(clip);
  if (!map) return std::unexpected(bad(command, "the clip has no time points"));
  return *map;
}

// What a command on named time points works with: the clip named with
// "clip", the ids named with "points" (or "point") and a copy of the clip's
// map.
struct NamedPoints {
  Clip clip;
  std::vector<std::uint32_t> ids;
  Retime map;
};

// Read in that order; `refused` (a fault the command found in its own
// parameters) is the answer after a fault of the ids and before one of the map.
std::expected<NamedPoints, EngineError> named_points(const Engine& engine, std::string_view command,
                                                     const Json& params,
                                                     std::optional<EngineError> refused = std::nullopt) {
  auto clip = named_clip(engine, command, params);
  if (!clip) return std::unexpected(std::move(clip.error()));
  auto ids = point_ids(params, command);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Used by stretch: a wrong side is reported only after the clip and the ids have been found
  // good.
  if (refused) return std::unexpected(std::move(*refused));
  auto map = points_of(*clip, command);
  if (!map) return std::unexpected(std::move(map.error()));
  return NamedPoints{std::move(*clip), std::move(*ids), std::move(*map)};
}

// The answer is put together by the caller beforehand and returned only when the map was accepted.
CommandResult applied(Engine& engine, std::string_view command, ClipId clip, const Retime& map, Json result) {
  if (auto done = warp::apply(engine, command, clip, map); !done) return std::unexpected(std::move(done.error()));
  return result;
}

// The range a clip is worked on: the range asked for where it overlaps the
// clip, else the whole clip.
std::expected<std::pair<std::int64_t, std::int64_t>, EngineError> working_range(const Engine& engine,
                                                                                 std::string_view command,
                                                                                 const Json& params,
                                                                                 const Clip& clip) {
  const auto start = position_param(engine, command, params, "start");
  if (!start) return std::unexpected(std::move(start.error()));
  const auto end = position_param(engine, command, params, "end");
  if (!end) return std::unexpected(std::move(end.error()));
  std::int64_t from = 0, to = 0;
  // The outer expected carries a fault in the value, the inner optional tells whether it was given
  // at all. One end alone is completed from the clip; with neither, the edit selection is used.
  if (*start) {
    from = **start;
    to = end->value_or(clip.end());
  } else if (*end) {
    from = clip.start;
    to = **end;
  } else {
    from = engine.session().edit.selection.start;
    to = engine.session().edit.selection.end;
  }
  // Ranges are half-open, so one that only touches the clip does not overlap it. For a clip from
  // 1000 to 5000, asking 4000 to 9000 gives 4000 to 5000, while 6000 to 9000 or a reversed range
  // gives the whole clip.
  if (from >= to || to <= clip.start || from >= clip.end()) return std::pair{clip.start, clip.end()};
  return std::pair{std::max(from, clip.start), std::min(to, clip.end())};
}

// Called by attacks and quantize after a pass that changed at least one clip, so a failed command
// does not switch the mode.
void mode_on(Engine& engine) {
  auto& edit = engine.session_mut().edit;
  if (!edit.flag(kFlag)) edit.set_flag(kFlag, true);
}

// Both ends are excluded: for a clip from 1000 to 5000, positions 1001 to 4999 are inside.
bool inside(const Clip& clip, std::int64_t position) { return clip.start < position && position < clip.end(); }

// One clip of a pass over the selected clips: the clip, the range of it the
// command works on and a copy of its time map to change.
struct ClipWork {
  Clip clip;
  std::int64_t from = 0;
  std::int64_t to = 0;
  Retime map;
};

std::expected<ClipWork, EngineError> clip_work(const Engine& engine, std::string_view command, const Json& params,
                                               ClipId id) {
  // The ids come from the selection, so the checks for audio and locks are made here for the
  // single clip, and a locked one does not stop the others.
  auto clip = target_id(engine.session().tracks, command, id.value);
  if (!clip) return std::unexpected(std::move(clip.error()));
  const auto range = working_range(engine, command, params, *clip);
  if (!range) return std::unexpected(range.error());
  auto map = warp::map_of(engine.session(), *clip);
  if (!map) return std::unexpected(bad(command, "the clip's audio is not in the project"));
  return ClipWork{std::move(*clip), range->first, range->second, std::move(*map)};
}

// What a pass over the selected clips did: the clips it changed and the sum of
// what each step counted (points added, points moved).
struct Pass {
  std::size_t clips = 0;
  std::uint64_t count = 0;
};

using Step = std::expected<std::uint64_t, EngineError>;

// Runs `step` on every clip of `ids`. A clip that refuses is passed over; when
// no clip was changed, the first refusal is the answer (or `none`, for no clip).
template <class Each>
std::expected<Pass, EngineError> over_clips(const std::vector<ClipId>& ids, EngineError none, Each step) {
  std::optional<EngineError> failure;
  Pass pass;
  for (const ClipId id : ids) {
    Step done = step(id);
    if (!done) {
      if (!failure) failure = std::move(done.error());
      continue;
    }
    // A step that succeeds counts its clip even when its own number is 0, as quantize_clip can
    // return.
    ++pass.clips;
    pass.count += *done;
  }
  if (pass.clips == 0) return std::unexpected(failure.value_or(std::move(none)));
  return pass;
}

}  // namespace

using davud_model::clip::Clip;
using Json = nlohmann::ordered_json;
using davud_model::retime::Retime;

// Returns a copy of the clip, so the caller may go on reading it while the session is changed.
// Either lock, for editing or for time, is enough for a refusal.
std::expected<Clip, EngineError> target_id(const davud_model::CowList<davud_model::track::Track>& tracks,
                                           std::string_view command, std::uint64_t id) {
  for (const auto& track : tracks) {
    for (const Clip& c : track.clips()) {
      if (c.id.value != id) continue;
      if (!c.audio_source()) return std::unexpected(bad(command, "only an audio clip is re-timed"));
      if (c.edit_locked || c.time_locked) return std::unexpected(bad(command, "the clip is locked"));
      return c;
    }
  }
  return std::unexpected(bad(command, "clip not found"));
}

// Values that cannot be an id are dropped without an error: [3, -1, "x", 7] gives 3 and 7. Only an
// empty result is refused. An array under `points` goes before `point`; a `points` that is not an
// array is ignored when `point` is there too.
std::expected<std::vector<std::uint32_t>, EngineError> point_ids(const Json& params, std::string_view command) {
  std::vector<std::uint32_t> ids;
  const auto usable = [&](const Json& value) {
    // The bound comes before the cast, which would otherwise wrap: 4294967296 would turn into id 0
    // and name another point.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      ids.push_back(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
    } else if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
               value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      ids.push_back(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    }
  };
  if (params.is_object() && params.contains("points") && params["points"].is_array()) {
    for (const Json& value : params["points"]) usable(value);
  } else if (params.is_object() && params.contains("point")) {
    usable(params["point"]);
  }
  if (ids.empty()) return std::unexpected(bad(command, "`points` must be the ids of time points"));
  return ids;
}

// A timeline distance of 1000 on a clip stretched by 2 covers 500 samples of its audio.
std::int64_t in_audio(const Clip& clip, std::int64_t distance) {
  const double k = factor(clip);
  // At a factor of 1 the integer is returned untouched and does not go through a double, which
  // cannot hold large values exactly.
  if (std::abs(k - 1.0) < 1e-9) return distance;
  return davud_time::round_to_i64(static_cast<double>(distance) / k);
}

// The way back from in_audio. Both round, so a round trip can be off a little: at stretch 3, 100
// becomes 33 and then 99.
std::int64_t on_timeline(const Clip& clip, std::int64_t distance) {
  const double k = factor(clip);
  if (std::abs(k - 1.0) < 1e-9) return distance;
  return davud_time::round_to_i64(static_cast<double>(distance) * k);
}

// Ten milliseconds, but at least 64 samples: 480 at 48000 Hz, and 64 at 4000 Hz, where ten
// milliseconds would be 40.
std::int64_t attack_tolerance(std::uint32_t sample_rate) {
  return std::max<std::int64_t>(64, davud_time::round_to_i64(0.01 * sample_rate));
}

// Changes `map` only and returns how many points went in; saving the map is left to the caller.
std::size_t put_at_attacks(const davud_model::session::Session& session, const Clip& clip, Retime& map,
                           std::int64_t from, std::int64_t to) {
  const std::int64_t tolerance = attack_tolerance(session.sample_rate.hz);
  std::size_t added = 0;
  for (const std::int64_t m : ::davud_engine::retime::clip_attacks(session, clip, from, to)) {
    if (!inside(clip, m)) continue;
    const std::int64_t a = clip.audio_at(m);
    // Looks at points added earlier in this loop too, so of two attacks 300 samples apart at 48000
    // Hz only the first gets a point.
    if (map.point_near(a, tolerance) != nullptr) continue;
    // The point pairs `a` with what the map itself gives for that position, so it is set down
    // where the audio already lies. A point the map refuses is not counted.
    if (map.add(map.source_of(a), a, false)) ++added;
  }
  return added;
}

CommandResult mode(Engine& engine, const Json& params) {
  auto& session = engine.session_mut();
  // Without `value` the command flips the present state.
  const bool state = bool_or(params, "value", !session.edit.flag(kFlag));
  // Has to come before the answer is built, which reports the tool as it is after the switch.
  turn(session, state);
  return Json{{"flag", kFlag},
              {"tool", davud_model::session::name(session.edit.tool)},
              {"value", state}};
}

// Adds one point and, if `by` is given, moves it in the same command, so the map is applied once
// with both changes in it.
CommandResult add_point(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_point";
  const auto clip = named_clip(engine, kId, params);
  if (!clip) return std::unexpected(std::move(clip.error()));
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(std::move(at.error()));
  if (!*at) return std::unexpected(bad(kId, "`at` position required"));
  const bool anchor = bool_or(params, "anchor", false);
  if (!inside(*clip, **at)) return std::unexpected(bad(kId, "the point must lie inside the clip"));
  auto map = ::davud_engine::retime::map_of(engine.session(), *clip);
  if (!map) return std::unexpected(bad(kId, "the clip's audio is not in the project"));
  const std::int64_t a = clip->audio_at(**at);
  // A point already there is reported with its own position and id. Nothing is applied then, and
  // `by` and `anchor` have no effect.
  if (const auto* near = map->point_near(a, kSamePoint)) {
    return Json{{"added", false}, {"anchor", near->anchor}, {"at", clip->pos_of_audio(near->at)}, {"point", near->id}};
  }
  const auto id = map->add(map->source_of(a), a, anchor);
  if (!id) return std::unexpected(bad(kId, "too near another point, or an end of the audio"));
  const std::int64_t d = in_audio(*clip, i64_or(params, "by", 0));
  std::int64_t moved = 0;
  // An anchor holds its place, so `by` is ignored for it.
  if (d != 0 && !anchor) {
    const std::uint32_t only[] = {*id};
    auto shifted = ::davud_engine::retime::moved(*map, *clip, only, d);
    if (!shifted) return std::unexpected(bad(kId, "the point cannot be moved"));
    *map = std::move(shifted->first);
    // The distance the point really went, which the answer uses instead of the one asked for. At
    // stretch 2, `at` 1000 with `by` 200 moves 100 samples in the audio and reports 1200.
    moved = shifted->second;
  }
  return applied(
      engine, kId, clip->id, *map,
      Json{{"added", true}, {"anchor", anchor}, {"at", davud_time::sat_add(**at, on_timeline(*clip, moved))}, {"point", *id}});
}

// Gives the named points one common state instead of flipping them one by one.
CommandResult anchor(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_anchor";
  auto asked = named_points(engine, kId, params);
  if (!asked) return std::unexpected(std::move(asked.error()));
  const auto& ids = asked->ids;
  auto& map = asked->map;
  const auto named = [&](std::uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  // First in the order of the map, not of the ids in the command. Without `anchor`, the opposite
  // of this point's state is set on them all.
  const auto first = std::find_if(map.points.begin(), map.points.end(), [&](const auto& p) { return named(p.id); });
  if (first == map.points.end()) return std::unexpected(bad(kId, "no such time point"));
  const bool state = bool_or(params, "anchor", !first->anchor);
  std::size_t changed = 0;
  for (auto& point : map.points) {
    // Points that already have the state are not counted; when none differs, the command fails and
    // the map is not applied.
    if (named(point.id) && point.anchor != state) {
      point.anchor = state;
      ++changed;
    }
  }
  if (changed == 0) {
    return std::unexpected(bad(kId, state ? "they are anchors already" : "they are time points already"));
  }
  return applied(engine, kId, asked->clip.id, map, Json{{"anchor", state}, {"points", changed}});
}

CommandResult move(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_move";
  const auto asked = named_points(engine, kId, params);
  if (!asked) return std::unexpected(std::move(asked.error()));
  const Clip& clip = asked->clip;
  // `by` is a timeline distance and negative values move the points earlier; the map needs it in
  // audio samples.
  const std::int64_t d = in_audio(clip, i64_or(params, "by", 0));
  auto shifted = ::davud_engine::retime::moved(asked->map, clip, asked->ids, d);
  if (!shifted) return std::unexpected(bad(kId, "these points hold their place: an anchor is not moved"));
  // Points that may move but went nowhere are an error as well; the distance tells whether the
  // command or the audio around the points is the cause.
  if (shifted->second == 0) {
    return std::unexpected(bad(kId, d == 0 ? "`by` must be a number of samples other than 0"
                                           : "the audio beside the points cannot be stretched further"));
  }
  // Reports the distance covered, turned back into timeline samples, which may differ from `by`.
  return applied(engine, kId, clip.id, shifted->first,
                                Json{{"moved", on_timeline(clip, shifted->second)}});
}

CommandResult stretch(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_stretch";
  // Here `end` names a side of the part, `start` or `end`, and is not a position as in
  // working_range. Left out, it means the end side.
  const auto side = str_param(params, "end");
  std::optional<EngineError> no_side;
  // Kept for named_points to answer with, so that a missing clip or bad ids are reported first.
  if (side && *side != "end" && *side != "start") no_side = bad(kId, "end must be start or end");
  const auto asked = named_points(engine, kId, params, std::move(no_side));
  if (!asked) return std::unexpected(std::move(asked.error()));
  const Clip& clip = asked->clip;
  const bool end_side = !side || *side == "end";
  const std::int64_t d = in_audio(clip, i64_or(params, "by", 0));
  // The chosen side decides which end of the named points is taken by the distance.
  auto scaled = ::davud_engine::retime::stretched(asked->map, clip, asked->ids, end_side, d);
  if (!scaled) {
    return std::unexpected(bad(kId,
                               "the part cannot be stretched: it takes two points or more, with no anchor between "
                               "them, and the end taken must not be an anchor"));
  }
  if (scaled->second == 0) {
    return std::unexpected(
        bad(kId, d == 0 ? "`by` must be a number of samples other than 0" : "the part cannot be stretched further"));
  }
  return applied(engine, kId, clip.id, scaled->first,
                                Json{{"moved", on_timeline(clip, scaled->second)}});
}

CommandResult remove(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_remove";
  auto asked = named_points(engine, kId, params);
  if (!asked) return std::unexpected(std::move(asked.error()));
  const auto& ids = asked->ids;
  // Matches by id alone, so anchors are removed like other points. Ids that match nothing are
  // ignored as long as one point goes.
  const auto removed = std::erase_if(asked->map.points, [&](const auto& p) {
    return std::find(ids.begin(), ids.end(), p.id) != ids.end();
  });
  if (removed == 0) return std::unexpected(bad(kId, "no such time point"));
  return applied(engine, kId, asked->clip.id, asked->map, Json{{"removed", removed}});
}

CommandResult attacks(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_attacks";
  const auto ids = clip_ids_param(engine, params);
  if (ids.empty()) return std::unexpected(bad(kId, "no audio clip is selected"));
  const auto pass = over_clips(ids, bad(kId, "no audio clip is selected"),
                                              [&](davud_model::ClipId id) -> Step {
    auto work = clip_work(engine, kId, params, id);
    if (!work) return std::unexpected(work.error());
    const std::size_t added = put_at_attacks(engine.session(), work->clip, work->map, work->from, work->to);
    // Refusing here keeps the clip out of the count and its map unapplied; if this holds for the
    // whole selection, the first such refusal becomes the answer.
    if (added == 0) return std::unexpected(bad(kId, "no attack was found where there is no time point already"));
    if (auto done = ::davud_engine::retime::apply(engine, kId, work->clip.id, work->map); !done) {
      return std::unexpected(done.error());
    }
    return added;
  });
  if (!pass) return std::unexpected(pass.error());
  mode_on(engine);
  return Json{{"clips", pass->clips}, {"points", pass->count}};
}

namespace {

// One clip of clip.retime_quantize: the named points, or those inside the range
// (put at the attacks when there are none), moved toward the Grid.
Step quantize_clip(Engine& engine, std::string_view kId, const Json& params,
                   const std::optional<std::vector<std::uint32_t>>& named, double strength, ClipId id) {
  auto work = clip_work(engine, kId, params, id);
  if (!work) return std::unexpected(work.error());
  const Clip& clip = work->clip;
  Retime& map = work->map;
  const std::int64_t from = work->from, to = work->to;
  bool fresh = false;
  std::vector<std::uint32_t> chosen;
  // Named points are taken wherever they lie in the clip; the range is not looked at and no
  // anchors are put at its ends.
  if (named) {
    chosen = *named;
  } else {
    // Starts from an empty list because it is run again after points have been put at the attacks.
    const auto choose = [&] {
      chosen.clear();
      for (const auto& point : map.points) {
        const std::int64_t p = clip.pos_of_audio(point.at);
        if (!point.anchor && p >= from && p < to && inside(clip, p)) chosen.push_back(point.id);
      }
    };
    choose();
    if (chosen.empty()) {
      // Remembered because the new points are worth saving even if none of them has to move
      // afterwards.
      fresh = put_at_attacks(engine.session(), clip, map, from, to) > 0;
      choose();
      if (chosen.empty()) return std::unexpected(bad(kId, "no time point and no attack to quantize"));
    }
    // Anchors at the range's ends keep the audio outside it in place.
    for (const std::int64_t edge : {from, to}) {
      // An end of the range that is also an end of the clip has no audio beyond it to hold in
      // place.
      if (!inside(clip, edge)) continue;
      const std::int64_t a = clip.audio_at(edge);
      // A point close by is taken as enough, and a refusal by the map is accepted, so this step
      // does not fail the command.
      if (map.point_near(a, kAnchorRoom) == nullptr) (void)map.add(map.source_of(a), a, true);
    }
  }

  // Position and goal are both on the timeline; they are turned into audio positions only when a
  // goal is stored.
  struct Candidate {
    std::int64_t p;
    std::uint32_t id;
    std::int64_t goal;
  };
  std::vector<Candidate> candidates;
  for (const auto& point : map.points) {
    // Named anchors drop out here without an error, and so do named ids the map does not have.
    if (point.anchor || std::find(chosen.begin(), chosen.end(), point.id) == chosen.end()) continue;
    const std::int64_t p = clip.pos_of_audio(point.at);
    candidates.push_back({p, point.id, engine.session().snap_to_grid_excluding(p, {})});
  }
  // Brings points with the same goal next to each other, which the grouping below depends on.
  // Points at equal positions keep their order in the map.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.p < y.p; });
  std::vector<::davud_engine::retime::Goal> goals;
  for (std::size_t i = 0; i < candidates.size();) {
    std::size_t j = i;
    std::size_t best = i;
    const auto distance = [&](std::size_t k) {
      return std::abs(davud_time::sat_sub(candidates[k].goal, candidates[k].p));
    };
    // Only the nearest point of a group goes to the Grid position, since two points cannot share
    // it. With goal 48000 and points at 47000, 48200 and 49500 the distances are 1000, 200 and
    // 1500, so 48200 is the one. On a tie the earlier point wins.
    while (j < candidates.size() && candidates[j].goal == candidates[i].goal) {
      if (distance(j) < distance(best)) best = j;
      ++j;
    }
    const Candidate& mover = candidates[best];
    // Strength scales the way to the goal: at 0.5 the point at 48200 with goal 48000 shifts by
    // -100 and lands on 48100.
    const std::int64_t shift = davud_time::round_to_i64(
        strength * static_cast<double>(davud_time::sat_sub(mover.goal, mover.p)));
    // Points that would not shift get no goal, so one already on the Grid adds nothing to the
    // list.
    if (shift != 0) goals.push_back({mover.id, clip.audio_at(davud_time::sat_add(mover.p, shift))});
    i = j;
  }
  auto [result, count] = ::davud_engine::retime::quantized(map, clip, goals);
  // With nothing moved, the clip is refused unless points were added at attacks; those are then
  // saved and the count returned is 0.
  if (count == 0 && !fresh) return std::unexpected(bad(kId, "the time points are on the Grid already"));
  if (auto done = ::davud_engine::retime::apply(engine, kId, clip.id, result); !done) {
    return std::unexpected(done.error());
  }
  return count;
}

}  // namespace

CommandResult quantize(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_quantize";
  double strength = 1.0;
  if (params.is_object() && params.contains("strength")) {
    const Json& given = params["strength"];
    // A value that is not a number becomes NaN and so fails the same check as one outside the
    // range.
    strength = given.is_number() ? given.get<double>() : std::nan("");
    if (!(std::isfinite(strength) && strength > 0.0 && strength <= 1.0)) {
      return std::unexpected(bad(kId, "strength must be more than 0 and at most 1"));
    }
  }
  std::optional<std::vector<std::uint32_t>> named;
  if (params.is_object() && (params.contains("points") || params.contains("point"))) {
    auto read = point_ids(params, kId);
    if (!read) return std::unexpected(std::move(read.error()));
    named = std::move(*read);
  }
  const auto ids = clip_ids_param(engine, params);
  if (!named && ids.empty()) return std::unexpected(bad(kId, "no audio clip is selected"));
  // Point ids belong to the map of one clip, so applying them to several clips would pick
  // unrelated points.
  if (named && ids.size() != 1) return std::unexpected(bad(kId, "the points named are of one clip: name it with `clip`"));

  const auto pass = over_clips(ids, bad(kId, "no audio clip is selected"), [&](davud_model::ClipId id) {
    return quantize_clip(engine, kId, params, named, strength, id);
  });
  if (!pass) return std::unexpected(pass.error());
  mode_on(engine);
  return Json{{"clips", pass->clips}, {"moved", pass->count}};
}

// Sets one state on all the clips instead of flipping them singly. If the first audio clip is
// polyphonic and the second is not, both are asked to be off: the first changes, the second
// refuses, and the answer counts 1 clip.
CommandResult polyphonic(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_polyphonic";
  const auto ids = clip_ids_param(engine, params);
  bool state = true;
  for (const davud_model::ClipId id : ids) {
    const auto found = engine.session().find_clip(id);
    if (!found || !found->clip->audio_source()) continue;
    const auto map = time_points(*found->clip);
    // A clip without a map counts as not polyphonic, so the command turns it on.
    state = map ? !map->polyphonic : true;
    break;
  }
  state = bool_or(params, "value", state);
  const auto pass = over_clips(ids, bad(kId, "no audio clip is selected"),
                                              [&](davud_model::ClipId id) -> Step {
    const auto clip = target_id(engine.session().tracks, kId, id.value);
    if (!clip) return std::unexpected(clip.error());
    auto map = ::davud_engine::retime::map_of(engine.session(), *clip);
    if (!map) return std::unexpected(bad(kId, "the clip's audio is not in the project"));
    // Refused before apply, so a clip that already has the state is neither rewritten nor counted.
    if (map->polyphonic == state) {
      return std::unexpected(bad(kId, state ? "the clip is polyphonic already" : "the clip is not polyphonic"));
    }
    map->polyphonic = state;
    if (auto done = ::davud_engine::retime::apply(engine, kId, clip->id, *map); !done) {
      return std::unexpected(done.error());
    }
    return 1;
  });
  if (!pass) return std::unexpected(pass.error());
  return Json{{"clips", pass->clips}, {"polyphonic", state}};
}

CommandResult clear(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.retime_clear";
  const auto ids = clip_ids_param(engine, params);
  // The locks are checked over all the clips before the first is cleared, so one locked clip stops
  // the command with nothing changed, unlike the passes that skip over refusals.
  for (const davud_model::ClipId id : ids) {
    const auto found = engine.session().find_clip(id);
    if (!found) continue;
    const Clip& c = *found->clip;
    // A locked clip without time points does not stand in the way, as there is nothing to clear on
    // it.
    if (time_points(c) && (c.edit_locked || c.time_locked)) {
      return std::unexpected(bad(kId, fmt::format("`{}` is locked", c.name)));
    }
  }
  std::size_t cleared = 0;
  for (const davud_model::ClipId id : ids) {
    // Clips that had nothing to clear are left out of the count, and a count of 0 is an error.
    if (::davud_engine::retime::clear(engine, id)) ++cleared;
  }
  if (cleared == 0) return std::unexpected(bad(kId, "no clip here is re-timed"));
  return Json{{"cleared", cleared}};
}

}  // namespace davud_engine::cmd::retime
