#pragma once
// The re-time tool's logic: the picked time points of one clip, where a
// click puts a new point (on a nearby attack unless Ctrl is held), how a
// held point drag and a range pick follow the pointer, what their release
// runs (one re-time command each, so one undo step), and the before and
// after maps a running drag previews. The lane's press handling and the
// drawing call these; nothing here draws.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/retime.h"
#include "davud/model/session.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/gesture.h"

namespace davud_ui::edit_window::retime {

// The picked time points: ids of one clip's points, in picking order.
struct RetimePick {
  davud_model::ClipId clip;
  std::vector<std::uint32_t> points;

  static RetimePick only(davud_model::ClipId clip, std::vector<std::uint32_t> points) {
    return RetimePick{clip, std::move(points)};
  }
  friend bool operator==(const RetimePick&, const RetimePick&) = default;
};

// An audio clip with re-time data whose audio is that data's rendering.
bool plays_retime(const davud_model::clip::Clip& clip) noexcept;
// The timeline position of a point's re-timed position `at`.
std::int64_t timeline_of(const davud_model::clip::Clip& clip, std::int64_t at) noexcept;

// Where a click at screen x puts a new point: the sample under x, or the
// nearest attack of the clip's audio within 9 points of it.
std::int64_t place(const davud_model::session::Session& session, float origin, const davud_model::clip::Clip& clip,
                   float x, bool no_attack_snap);

// One frame of a point drag: the offset from the press, its reference point
// snapped to the grid (grid modes, or "edit.snap_to_grid") unless `no_snap`.
void drive(gesture::Retime& gesture, const davud_model::session::Session& session, std::int64_t at, bool no_snap);
void drive(gesture::RetimeRange& gesture, std::int64_t at);

// The release: the command of a point drag, or the new pick of a range.
void finish(GestureHost& host, std::optional<RetimePick>& pick, const gesture::Retime& gesture);
void finish(std::optional<RetimePick>& pick, const davud_model::session::Session& session,
            const gesture::RetimeRange& gesture);

// Every frame: drops ids that no longer exist (unless a point drag runs on
// the picked clip) and the pick itself once empty or out of re-time mode.
void keep_pick_true(std::optional<RetimePick>& pick, const std::optional<Gesture>& slot,
                    const davud_model::session::Session& session);
// Sends the picked points for removal; false (nothing run) without any.
bool remove_picked(GestureHost& host, std::optional<RetimePick>& pick);

// The held pair of a running point drag: the maps at offset 0 and at `delta`
// (timeline samples), each falling back to the one before when refused.
std::pair<davud_model::retime::Retime, davud_model::retime::Retime> held(const davud_model::retime::Retime& base,
                                                                         const davud_model::clip::Clip& clip,
                                                                         const std::vector<std::uint32_t>& points,
                                                                         std::uint8_t edge, std::int64_t delta);

}  // namespace davud_ui::edit_window::retime
