/*
 * Handles the time points of a re-timed clip in the edit window, from pointer position to engine
 * command. place turns a pointer x into a timeline position, the drive functions store it in the
 * running gesture, and the finish functions turn the ended gesture into a command or a new pick.
 * The session isn't touched during the drag. keep_pick_true drops picked ids that no longer exist,
 * and held works out the points before and after a drag from a base copy. Positions are added and
 * subtracted with saturation, so extreme values stop at the limits.
 */
#include "davud/ui/edit_window/retime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "davud/engine/retime/attack.h"
#include "davud/engine/retime/clip_span.h"
#include "davud/engine/retime/time_points.h"
#include "davud/time/saturating.h"

namespace davud_ui::edit_window::retime {

namespace {

using davud_model::session::EditMode;
using Json = nlohmann::ordered_json;

Json id_list(const std::vector<std::uint32_t>& ids) {
  Json out = Json::array();
  for (const auto id : ids) out.push_back(id);
  return out;
}

// The "point" of a successful clip.retime_point: an id below 2^32.
std::optional<std::uint32_t> point_of(const Json& result) {
  // The key is checked first because reading a missing key from a const json object is undefined.
  if (!result.is_object() || !result.contains("point")) return std::nullopt;
  const Json& point = result["point"];
  if (!point.is_number_integer()) return std::nullopt;
  // The library keeps unsigned and signed integers apart. Reading each as its own type makes the
  // range check reliable: a huge unsigned value can't turn negative, and a negative one is
  // refused.
  if (point.is_number_unsigned()) {
    const auto v = point.get<std::uint64_t>();
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  }
  const auto v = point.get<std::int64_t>();
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// The points belong to one piece of audio. If the clip now plays another source, they don't apply
// to it.
bool plays_retime(const davud_model::clip::Clip& clip) noexcept {
  const auto source = clip.audio_source();
  return source && clip.retime && *source == clip.retime->audio;
}

// Maps a content position to the timeline. With a content offset of 1000, a start of 48000 and a
// stretch of 1.5, position 3000 gives (3000 - 1000) * 1.5 = 3000 and so 51000. A stretch that is
// not finite or not positive counts as 1.
std::int64_t timeline_of(const davud_model::clip::Clip& clip, std::int64_t at) noexcept {
  const std::int64_t offset = davud_time::sat_sub(at, davud_engine::retime::content_offset(clip));
  double factor = clip.stretch;
  if (!(std::isfinite(factor) && factor > 0.0)) factor = 1.0;
  // With a stretch of practically 1 the offset stays an integer, since a double can't hold every
  // 64-bit position exactly.
  const std::int64_t scaled = std::abs(factor - 1.0) < 1e-9
                                  ? offset
                                  : davud_time::round_to_i64(static_cast<double>(offset) * factor);
  return davud_time::sat_add(clip.start, scaled);
}

// With 100 samples per pixel, a scroll of 5000 and x 20 pixels right of the origin, p is 7000. The
// reach w is nine pixels, here 900 samples, so attacks are asked for from 6100 to 7901 and the
// nearest replaces p. Without one, p stands.
std::int64_t place(const davud_model::session::Session& session, float origin, const davud_model::clip::Clip& clip,
                   float x, bool no_attack_snap) {
  const auto& zoom = session.edit.zoom;
  const double product = static_cast<double>(x - origin) * zoom.samples_per_px;
  const std::int64_t p = std::isnan(product) ? zoom.scroll
                                             : davud_time::sat_add(zoom.scroll, davud_time::round_to_i64(product));
  if (no_attack_snap) return p;
  const std::int64_t w = davud_time::sat_sub(
      davud_time::round_to_i64(static_cast<double>(x + 9.0F - origin) * zoom.samples_per_px),
      davud_time::round_to_i64(product));
  const auto attacks = davud_engine::retime::clip_attacks(session, clip, davud_time::sat_sub(p, w),
                                                          davud_time::sat_add(davud_time::sat_add(p, w), 1));
  std::optional<std::int64_t> best;
  for (const std::int64_t a : attacks) {
    // The strict comparison keeps the first one listed when two attacks are equally near.
    if (!best || davud_time::magnitude(davud_time::sat_sub(a, p)) < davud_time::magnitude(davud_time::sat_sub(*best, p))) {
      best = a;
    }
  }
  return best.value_or(p);
}

void drive(gesture::Retime& gesture, const davud_model::session::Session& session, std::int64_t at, bool no_snap) {
  // The plain distance is stored first, so it stands whenever a return below skips the snapping.
  gesture.delta = davud_time::sat_sub(at, gesture.press_at);
  if (no_snap) return;
  const auto found = session.find_clip(gesture.clip);
  if (!found) return;
  std::optional<std::int64_t> reference;
  // Picks the one point that is to land on the grid. A plain move (edge 2) snaps only when a
  // single point is held; a stretch uses the earliest point for edge 0 and the latest otherwise.
  // Times come from the gesture's base.
  if (gesture.edge == 2) {
    if (gesture.points.size() != 1) return;
    if (const auto* point = gesture.base.point(gesture.points.front())) reference = point->at;
  } else {
    for (const auto id : gesture.points) {
      const auto* point = gesture.base.point(id);
      if (point == nullptr) continue;
      if (!reference || (gesture.edge == 0 ? point->at < *reference : point->at > *reference)) reference = point->at;
    }
  }
  if (!reference) return;
  const std::int64_t t = timeline_of(*found->clip, *reference);
  std::int64_t target = davud_time::sat_add(t, gesture.delta);
  const auto mode = session.edit.edit_mode;
  if (mode == EditMode::Grid || mode == EditMode::GridRelative ||
      session.edit.flag("edit.snap_to_grid")) {
    target = session.snap_to_grid_excluding(target, {});
  }
  // Measured from the reference point, not from the press. If the point lies at 10000, the delta
  // is 430 and the grid gives 10500 for 10430, the delta becomes 500.
  gesture.delta = davud_time::sat_sub(target, t);
}

void drive(gesture::RetimeRange& gesture, std::int64_t at) { gesture.at = at; }

void finish(GestureHost& host, std::optional<RetimePick>& pick, const gesture::Retime& gesture) {
  // A point created by this gesture is made and moved in one command, even with a delta of 0. The
  // pick changes only if the command succeeds and returns a usable id.
  if (gesture.created_at) {
    const auto made =
        host.run("clip.retime_point", {{"clip", gesture.clip.value}, {"at", *gesture.created_at}, {"by", gesture.delta}});
    if (made) {
      if (const auto id = point_of(*made)) pick = RetimePick::only(gesture.clip, {*id});
    }
    return;
  }
  // A press without movement on existing points sends nothing.
  if (gesture.delta == 0) return;
  if (gesture.edge == 2) {
    (void)host.run("clip.retime_move",
                   {{"clip", gesture.clip.value}, {"points", id_list(gesture.points)}, {"by", gesture.delta}});
  } else {
    (void)host.run("clip.retime_stretch", {{"clip", gesture.clip.value},
                                           {"points", id_list(gesture.points)},
                                           {"end", gesture.edge == 0 ? "start" : "end"},
                                           {"by", gesture.delta}});
  }
}

void finish(std::optional<RetimePick>& pick, const davud_model::session::Session& session,
            const gesture::RetimeRange& gesture) {
  const auto found = session.find_clip(gesture.clip);
  if (!found || !plays_retime(*found->clip)) return;
  const auto& clip = *found->clip;
  // The range may have been dragged either way, so its ends are sorted. Points exactly on either
  // end are included.
  const std::int64_t lo = std::min(gesture.start, gesture.at);
  const std::int64_t hi = std::max(gesture.start, gesture.at);
  std::vector<std::uint32_t> list;
  // Extending keeps the earlier points only if they belong to the same clip; ids already listed
  // aren't added twice.
  if (gesture.extend && pick && pick->clip == gesture.clip) list = pick->points;
  for (const auto& point : clip.retime->points) {
    const std::int64_t t = timeline_of(clip, point.at);
    if (t < lo || t > hi) continue;
    if (std::find(list.begin(), list.end(), point.id) == list.end()) list.push_back(point.id);
  }
  pick = RetimePick::only(gesture.clip, std::move(list));
}

void keep_pick_true(std::optional<RetimePick>& pick, const std::optional<Gesture>& slot,
                    const davud_model::session::Session& session) {
  if (!pick) return;
  // While points of this clip are being dragged, the pick is left alone.
  if (slot) {
    if (const auto* held_points = std::get_if<gesture::Retime>(&*slot); held_points && held_points->clip == pick->clip) {
      return;
    }
  }
  // Stays empty if the clip is gone or plays other audio, so every id is then erased and the pick
  // is reset.
  std::vector<std::uint32_t> valid;
  if (const auto found = session.find_clip(pick->clip); found && plays_retime(*found->clip)) {
    for (const auto& point : found->clip->retime->points) valid.push_back(point.id);
  }
  std::erase_if(pick->points, [&](std::uint32_t id) { return std::find(valid.begin(), valid.end(), id) == valid.end(); });
  if (pick->points.empty() || !session.edit.flag("edit.retime")) pick.reset();
}

bool remove_picked(GestureHost& host, std::optional<RetimePick>& pick) {
  if (!pick || pick->points.empty()) return false;
  // Empties the list before the command runs, so a repeated call finds nothing and returns false.
  const auto ids = std::exchange(pick->points, {});
  (void)host.run("clip.retime_remove", {{"clip", pick->clip.value}, {"points", id_list(ids)}});
  return true;
}

// Returns the points before and after a drag without changing base. Both come from the same
// operation, once with 0 and once with the drag's distance, so they differ by the movement alone.
// If the first fails, base is used; if the second fails, the result is equal to before.
std::pair<davud_model::retime::Retime, davud_model::retime::Retime> held(const davud_model::retime::Retime& base,
                                                                         const davud_model::clip::Clip& clip,
                                                                         const std::vector<std::uint32_t>& points,
                                                                         std::uint8_t edge, std::int64_t delta) {
  // delta is a distance on the timeline, while the points are moved in audio samples, so it is
  // converted by comparing the audio position at the clip's start with the one delta later.
  const std::int64_t offset =
      davud_time::sat_sub(clip.audio_at(davud_time::sat_add(clip.start, delta)), clip.audio_at(clip.start));
  const auto operate = [&](std::int64_t by) {
    return edge == 2 ? davud_engine::retime::moved(base, clip, points, by)
                     : davud_engine::retime::stretched(base, clip, points, edge == 1, by);
  };
  auto before_op = operate(0);
  davud_model::retime::Retime before = before_op ? std::move(before_op->first) : base;
  auto after_op = operate(offset);
  davud_model::retime::Retime after = after_op ? std::move(after_op->first) : before;
  return {std::move(before), std::move(after)};
}

}  // namespace davud_ui::edit_window::retime
