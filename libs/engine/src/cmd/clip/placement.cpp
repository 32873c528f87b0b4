// Loops, hit points and placement of clips.

#include "davud/engine/cmd/clip/placement.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/move.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/ripple.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::clip {

namespace {

using Json = nlohmann::ordered_json;
using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::session::Session;

// The clip count of a loop: 4 unless a number says otherwise, within 1..512.
std::int64_t loop_count(const Json& params) {
  if (!params.is_object() || !params.contains("count") || !params["count"].is_number()) return 4;
  // The count includes the original, so 0 or -3 becomes 1, which makes no copies.
  return std::clamp<std::int64_t>(i64_or(params, "count", 4), 1, kMaxLoopCount);
}

// The earliest start of the track's other clips at or after `from`.
std::optional<std::int64_t> next_start(const Session& session, davud_model::TrackId track, ClipId except,
                                       std::int64_t from) {
  // Stays empty when no clip follows or the track is not found; the caller then fills up to the
  // project end.
  std::optional<std::int64_t> next;
  const auto* owner = session.track(track);
  if (owner == nullptr) return next;
  for (const Clip& c : owner->clips()) {
    // A clip that starts exactly at `from` counts, which leaves no gap to fill.
    if (c.id != except && c.start >= from && (!next || c.start < *next)) next = c.start;
  }
  return next;
}

}  // namespace

using Json = nlohmann::ordered_json;
using davud_model::clip::Clip;
using davud_model::ClipId;

// Repeats each clip end to end on its own track. The number of copies comes from `count`, unless
// `fill` or `length` sets a target to reach; `fill` wins if both are given. Only copies made for a
// target can end in a shortened piece.
CommandResult loop_clips(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.loop";
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  const std::int64_t count = loop_count(params);
  const auto length = position_param(engine, kId, params, "length");
  if (!length) return std::unexpected(std::move(length.error()));
  const bool fill = bool_or(params, "fill", false);

  auto& session = engine.session_mut();
  // Read before the first paste, so copies made for one clip do not move the fill target of the
  // next.
  const std::int64_t project_end = session.content_end();
  std::int64_t total = 0;
  for (const ClipId id : ids) {
    const auto found = session.find_clip(id);
    if (!found) continue;
    // Copied by value, because the pastes below change the session that `found->clip` points into.
    const Clip original = *found->clip;
    const davud_model::TrackId track = found->track;
    const std::int64_t l = original.length;
    const std::int64_t end = original.end();

    std::int64_t copies = count - 1;
    std::int64_t last = l;
    if (fill || *length) {
      std::int64_t target = 0;
      if (fill) {
        target = next_start(session, track, id, end).value_or(project_end);
      } else {
        // The length is measured from the start of the original and includes it.
        target = davud_time::sat_add(original.start, **length);
      }
      const std::int64_t gap = std::max<std::int64_t>(davud_time::sat_sub(target, end), 0);
      // Rounds up, and the last copy takes the remainder. For a clip at 0 of length 100 and a
      // `length` of 250, the gap is 150, giving two copies with the last cut to 50. A target at or
      // before the clip's end gives a gap of 0 and no copies.
      copies = gap / l + (gap % l != 0 ? 1 : 0);
      last = gap % l != 0 ? gap % l : l;
      // Only a target can lead here, since `count` was limited by `loop_count`.
      if (copies > kMaxLoops) {
        return std::unexpected(bad(kId, fmt::format("\u201c{}\u201d would need {} loops to fill that; a clip loops at most {} times",
                                                    original.name, copies, kMaxLoops)));
      }
    }
    if (copies <= 0) continue;

    Clip* stored = session.find_clip_mut(id);
    // Set before `pattern` is taken, so the original and its copies share one id. A clip that
    // already has an id keeps it, and new copies join that loop.
    if (!stored->loop_id) stored->loop_id = session.alloc();
    const Clip pattern = *stored;
    for (std::int64_t k = 1; k <= copies; ++k) {
      Clip copy = pattern;
      // The position is handed to `paste` separately as `at`.
      copy.start = 0;
      if (k == copies && last < l) {
        copy.length = std::min(last, davud_model::clip::kPositionLimit);
        // A snap point beyond the cut would lie outside the piece, so it goes back to 0, the value
        // `remove_snap_point` treats as none.
        if (copy.snap_point >= last) copy.snap_point = 0;
        // Has to follow the new length, which the fades are fitted to.
        copy.clamp_fades();
      }
      // Counted from the original rather than from the previous copy: with a start of 1000 and a
      // length of 100, copy 2 lands at 1200.
      const std::int64_t at = davud_time::sat_add(original.start, davud_time::sat_mul(k, l));
      (void)::davud_engine::edit::paste(session, track, at, std::span<const Clip>(&copy, 1), 0, false);
    }
    total += copies;
  }
  return Json{{"loops", total}};
}

CommandResult identify_snap_point(Engine& engine, const Json& params) {
  const auto at = position_param(engine, "clip.identify_snap_point", params, "at");
  if (!at) return std::unexpected(std::move(at.error()));
  // Without `at`, the start of the edit selection is used.
  const std::int64_t position = at->value_or(engine.session().edit.selection.start);
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  for (const ClipId id : ids) {
    if (Clip* c = session.find_clip_mut(id)) {
      // Stored as an offset from the clip start and kept within the clip. For a clip at 1000 of
      // length 500, position 1200 gives 200, 900 gives 0 and 1800 gives 500.
      c->snap_point = std::clamp<std::int64_t>(davud_time::sat_sub(position, c->start), 0, c->length);
    }
  }
  return Json::object();
}

CommandResult remove_snap_point(Engine& engine, const Json& params) {
  std::vector<ClipId> ids = clip_ids_param(engine, params);
  // Leaves only clips that have a snap point, so the answer counts real changes, and with none
  // left the mutable session is not taken.
  std::erase_if(ids, [&](ClipId id) {
    const auto found = engine.session().find_clip(id);
    return !found || found->clip->snap_point == 0;
  });
  if (ids.empty()) return Json{{"clips", 0}};
  auto& session = engine.session_mut();
  for (const ClipId id : ids) {
    if (Clip* c = session.find_clip_mut(id)) c->snap_point = 0;
  }
  return Json{{"clips", ids.size()}};
}

// Works in two passes: every move is measured on the unchanged session before the first clip
// moves, so one move cannot shift what the next clip snaps to.
CommandResult quantize_to_grid(Engine& engine, const Json& params) {
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  std::vector<std::pair<ClipId, std::int64_t>> moves;
  const auto& before = engine.session();
  for (const ClipId id : ids) {
    const auto found = before.find_clip(id);
    if (!found) continue;
    const Clip& c = *found->clip;
    // A snap point equal to the length, which `identify_snap_point` can store, does not count as
    // inside; such a clip is aligned by its start.
    const bool inside = c.snap_point >= 0 && c.snap_point < c.length;
    const std::int64_t anchor = inside ? davud_time::sat_add(c.start, c.snap_point) : c.start;
    // The anchor lands on the grid and the clip moves by the same amount. With start 1000 and snap
    // point 200 the anchor is 1200; if that snaps to 1250, the clip moves by 50 to 1050.
    moves.emplace_back(id, davud_time::sat_sub(before.snap_to_grid_excluding(anchor, ids), anchor));
  }
  auto& session = engine.session_mut();
  // One call per clip, since each has its own distance.
  for (const auto& [id, delta] : moves) {
    ::davud_engine::edit::move_clips_with(session, std::span<const ClipId>(&id, 1), delta, {}, false);
  }
  return Json{{"clips", moves.size()}};
}

// Puts a whole source on a track as one clip, on the given audio track or on a new one named after
// the source. In Ripple mode, room is made first.
CommandResult place_source(Engine& engine, const Json& params) {
  constexpr std::string_view kId = "clip.place_source";
  const auto source_param = params.is_object() ? params.find("source") : params.end();
  const bool given = params.is_object() && source_param != params.end() &&
                     (source_param->is_number_unsigned() ||
                      (source_param->is_number_integer() && source_param->get<std::int64_t>() >= 0));
  if (!given) return std::unexpected(bad(kId, "`source` id required"));
  const davud_model::SourceId source_id{source_param->get<std::uint64_t>()};
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(std::move(at.error()));
  std::int64_t position = std::max<std::int64_t>(at->value_or(engine.session().edit.selection.start), 0);
  const auto track_given = track_param(engine, kId, params, "track");
  if (!track_given) return std::unexpected(std::move(track_given.error()));
  const auto* source = engine.session().source(source_id);
  if (source == nullptr) return std::unexpected(bad(kId, "no such audio file"));
  // Name, length and channels are taken out before the session is changed; `source` points into it
  // and is not used afterwards.
  const std::string name = source->name;
  // The cap is applied while the value is still unsigned, so the cast cannot turn negative. A
  // source with 0 frames still gives a clip of length 1.
  const std::int64_t length = std::max<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                         source->frames, davud_model::clip::kPositionLimit)),
                                                     1);
  // Limits the new track to mono or stereo: 0 channels become 1, and 6 become 2.
  const std::uint16_t channels = std::min<std::uint16_t>(std::max<std::uint16_t>(source->channels, 1), 2);

  auto& session = engine.session_mut();
  davud_model::TrackId track;
  if (*track_given) {
    track = **track_given;
    const auto* owner = session.track(track);
    if (owner == nullptr || owner->kind != davud_model::track::TrackKind::Audio) {
      return std::unexpected(bad(kId, "audio files go on audio tracks"));
    }
  } else {
    track = session.add_track(davud_model::track::TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::for_channels(channels), name);
  }
  if (session.edit.edit_mode == davud_model::session::EditMode::Ripple) {
    // The slot can differ from the requested position, so it is settled before room is made there,
    // and the clip is placed at the result.
    position = ::davud_engine::edit::ripple_slot(session, track, position, {});
    if (auto room = ::davud_engine::edit::make_room(session, track, position, length); !room) {
      return std::unexpected(bad(kId, std::string(::davud_engine::edit::message(room.error()))));
    }
  }
  Clip placed = Clip::audio(session.new_clip_id(), name, source_id, 0, position, length);
  placed.fade_in.len = 0;
  placed.fade_out.len = 0;
  // Read before `placed` is moved from, as the answer still needs it.
  const ClipId id = placed.id;
  ::davud_engine::edit::place_clip(session, track, std::move(placed));
  return Json{{"clip", id.value}, {"track", track.value}};
}

// Gives all the clips the same name, `Captured` if none is passed.
CommandResult capture(Engine& engine, const Json& params) {
  std::string name = str_param(params, "name").value_or("Captured");
  // Shortened once before the loop, so no clip receives a name over the limit.
  davud_model::session::truncate_chars(name, davud_model::session::kMaxNameChars);
  const std::vector<ClipId> ids = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  for (const ClipId id : ids) {
    if (Clip* c = session.find_clip_mut(id)) c->name = name;
  }
  return Json{{"clips", ids.size()}};
}

}  // namespace davud_engine::cmd::clip
