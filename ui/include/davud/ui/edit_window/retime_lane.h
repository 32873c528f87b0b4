#pragma once
// The re-time tools on a track lane: while one of them is the edit tool the
// lane hands its pointer to `lane`, which hit-tests the time points of the
// clip under the pointer, shows the cursor and where a click would put a
// point, starts a point drag or a range pick, and turns clicks into single
// re-time commands (one undo step each). A drag runs no command until its
// release (retime.h's `finish`).
//
// The functions below the glue are pure of the toolkit so that the rules can be
// checked on a session snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/model/clip.h"
#include "davud/model/edit_state.h"
#include "davud/model/retime.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/edit_window/retime.h"

namespace davud_ui::edit_window::retime {

// One time point as the lane lists it: its id, screen x and anchor flag.
struct LanePoint {
  std::uint32_t id = 0;
  float x = 0.0F;
  bool anchor = false;
  friend bool operator==(const LanePoint&, const LanePoint&) = default;
};

// The point under the pointer.
struct PointHit {
  std::uint32_t id = 0;
  bool anchor = false;
  friend bool operator==(const PointHit&, const PointHit&) = default;
};

// The pointer and modifiers of one frame on the lane.
struct LanePress {
  davud_model::session::Tool tool = davud_model::session::Tool::TimePoint;
  float origin = 0.0F;  // the timeline's left edge
  float x = 0.0F;
  std::int64_t at = 0;  // the timeline position under x
  bool alt = false;
  bool shift = false;
  bool ctrl = false;
};

// The clip the tools act on at `at`: the last of the lane's clips covering
// it, when it is an audio clip free of edit and time locks on a lane that
// shows clips (not "blocks", not an automation parameter).
const davud_model::clip::Clip* clip_under(const davud_model::track::Track& track, std::int64_t at);

// The map's points strictly inside the clip, in stored order, with their x.
std::vector<LanePoint> lane_points(const davud_model::session::Session& session, float origin,
                                   const davud_model::clip::Clip& clip, const davud_model::retime::Retime& map);

// The point within 6 points of x; the nearer wins, on a tie the earlier.
std::optional<PointHit> hit_point(const std::vector<LanePoint>& points, float x);

// 0 when the hit is the first picked point of a run of several, 1 when the
// last, else 2 (a move).
std::uint8_t run_edge(const std::vector<LanePoint>& points, const std::vector<std::uint32_t>& picked,
                      const std::optional<PointHit>& hit);

enum class LaneCursor : std::uint8_t { Text, Crosshair, Hand, NotAllowed, ResizeEW };
LaneCursor cursor_for(davud_model::session::Tool tool, const std::optional<PointHit>& hit, bool alt,
                      std::uint8_t edge);

// A drag starting on the clip: writes the slot (and the pick) as the tool
// and the hit ask. The text is the warning to show when the drag is refused.
std::optional<std::string> start_drag(drag::GestureState& state, const davud_model::session::Session& session,
                                      const davud_model::clip::Clip& clip, const davud_model::retime::Retime& map,
                                      const std::vector<LanePoint>& points, const std::optional<PointHit>& hit,
                                      const LanePress& press);

// A click on the clip: one re-time command, or a change of the pick.
void click(GestureHost& host, std::optional<RetimePick>& pick, const davud_model::session::Session& session,
           const davud_model::clip::Clip& clip, const std::optional<PointHit>& hit, const LanePress& press);

// The toolkit glue, called each frame for each lane while a re-time tool is
// the edit tool.
void lane(const Host& host, const davud_model::track::Track& track, const layout::Rect& lane_rect,
          const layout::Rect& timeline, const davud_kit::ui::Response& response);

}  // namespace davud_ui::edit_window::retime
