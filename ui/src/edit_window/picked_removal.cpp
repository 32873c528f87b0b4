/*
 * Carries out a delete for whatever is picked in the edit window, by turning the pick into an
 * engine command. remove_picked tries the re-time points, then an automation point, then a fade,
 * and stops at the first that had something to remove. The fade and point helpers empty their pick
 * first and then check it against the session.
 */
#include "davud/ui/edit_window/picked_removal.h"

#include <algorithm>
#include <utility>

#include "davud/time/saturating.h"
#include "davud/ui/edit_window/app_gesture_host.h"
#include "davud/ui/edit_window/automation.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/retime.h"

namespace davud_ui::edit_window::input {

bool remove_picked_fade(GestureHost& host, std::optional<PickedFade>& pick) {
  // The pick is emptied even when its clip or fade turns out to be gone, so a stale pick is tried
  // once and then forgotten.
  const auto picked = std::exchange(pick, std::nullopt);
  if (!picked) return false;
  const auto found = host.engine().session().find_clip(picked->clip);
  if (!found) return false;
  const auto& clip = *found->clip;
  // A length below 1 means there is no fade on that side, so no command is sent and the caller may
  // go on looking.
  if ((picked->fade_in ? clip.fade_in.len : clip.fade_out.len) < 1) return false;
  (void)host.run("edit.fades_delete", {{"clip", picked->clip.value}, {"side", picked->fade_in ? "in" : "out"}});
  return true;
}

bool remove_picked_point(GestureHost& host, std::optional<drag::PickedPoint>& pick) {
  const auto picked = std::exchange(pick, std::nullopt);
  if (!picked) return false;
  const auto* track = host.engine().session().track(picked->track);
  const auto* lane = track == nullptr ? nullptr : track->lane(picked->param);
  if (lane == nullptr) return false;
  const bool there = std::any_of(lane->points.begin(), lane->points.end(),
                                 [&](const auto& point) { return point.at == picked->at; });
  // Only a point at exactly the picked time counts. The range sent runs from at to at + 1, and the
  // saturating sum keeps its end from wrapping at the largest time.
  if (!there) return false;
  (void)host.run("automation.clear", {{"track", picked->track.value},
                                      {"param", automation::automation_id(picked->param)},
                                      {"start", picked->at},
                                      {"end", davud_time::sat_add(picked->at, 1)}});
  return true;
}

// The short circuit leaves later picks untouched once an earlier one has been handled. True means
// that a command was sent, not that it succeeded.
bool remove_picked(const Host& host) {
  AppGestureHost gesture_host(host);
  return retime::remove_picked(gesture_host, host.gestures.retime_pick) ||
         remove_picked_point(gesture_host, host.gestures.picked_point) ||
         remove_picked_fade(gesture_host, host.gestures.picked_fade);
}

}  // namespace davud_ui::edit_window::input
