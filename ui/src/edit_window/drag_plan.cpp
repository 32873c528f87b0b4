/*
 * Works out what a clip drag would move and where it may land, and keeps the latest result.
 * DragPlanCache::get calls build_drag_plan only when its key changes, so frames that differ only
 * in pointer time share one plan.
 */
#include "davud/ui/edit_window/drag_plan.h"

#include <algorithm>
#include <unordered_set>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/ripple.h"

namespace davud_ui::edit_window::drag {

namespace {

bool movable(const davud_model::clip::Clip& clip) noexcept { return !clip.edit_locked && !clip.time_locked; }

}  // namespace

DragPlan build_drag_plan(const davud_model::session::Session& session, const std::vector<ClipId>& grabbed,
                         TrackId from_track, TrackId to_track, std::int64_t press_at) {
  namespace algo = davud_engine::edit;
  DragPlan plan;
  if (from_track == to_track) {
    // Engaged but empty means no track change; an optional without a value would skip the ripple
    // step below.
    plan.destinations.emplace();
  } else {
    plan.destinations = algo::destinations(session, grabbed, from_track, to_track);
  }
  if (session.edit.edit_mode == davud_model::session::EditMode::Ripple && plan.destinations) {
    for (const auto& group : algo::ripple_groups(session, grabbed, *plan.destinations)) {
      plan.ripple.push_back(RippleEntry{group.track, group.earliest, algo::ripple_slots(session, group.track, grabbed)});
    }
  }

  std::unordered_set<std::uint64_t> wanted;
  for (const ClipId id : grabbed) wanted.insert(id.value);
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (!wanted.contains(clip.id.value) || !movable(clip)) continue;
      // spans and movable are filled together, so equal indices describe the same clip, in session
      // order rather than grab order.
      plan.spans.push_back(ClipSpan{track.id, clip.start, clip.length});
      plan.movable.push_back(clip.id);
    }
  }

  if (const auto* from = session.track(from_track)) {
    const davud_model::clip::Clip* containing = nullptr;
    const davud_model::clip::Clip* earliest = nullptr;
    for (const auto& clip : from->clips()) {
      if (!wanted.contains(clip.id.value) || !movable(clip)) continue;
      // The end is exclusive: with clips at 0..100 and 100..200, a press at 100 picks the second.
      if (clip.start <= press_at && press_at < clip.end()) containing = &clip;
      if (earliest == nullptr || clip.start < earliest->start) earliest = &clip;
    }
    // The clip under the press wins over the earliest one. With neither, move_delta returns the
    // raw travel outside Ripple mode.
    if (const auto* anchor = containing != nullptr ? containing : earliest) plan.anchor = *anchor;
  }
  return plan;
}

std::shared_ptr<const DragPlan> DragPlanCache::get(const davud_model::session::Session& session,
                                                   std::uint64_t generation, const std::vector<ClipId>& grabbed,
                                                   TrackId from_track, TrackId to_track, std::int64_t press_at) {
  // The edit mode belongs in the key because ripple entries are built only in Ripple mode.
  Key key{generation, session.edit.edit_mode, grabbed, from_track, to_track, press_at};
  if (plan_ && key_ == key) return plan_;
  plan_ = std::make_shared<const DragPlan>(build_drag_plan(session, grabbed, from_track, to_track, press_at));
  // Stored after the build, so an exception there leaves the old key and plan matched.
  key_ = std::move(key);
  ++builds_;
  return plan_;
}

}  // namespace davud_ui::edit_window::drag
