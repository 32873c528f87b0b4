#pragma once
// Driving the running pointer gesture, once per frame, before the edit
// window draws anything:
//
//   drag::drive_drag(host, state, layout, drag::pointer_state(ImGui::GetIO()));
//
// While a pointer button is held the gesture follows the pointer (move and
// trim previews, fades, crossfades, the live automation edits as merged
// commands, scrubbing, auto-scroll); on the first frame with every button up
// it is handed to `finish_drag` (drag_commit.h), which takes it out of the
// slot and turns it into commands. The mixer's fader and send gestures are
// left alone. `layout` is the edit window's layout of the last frame: its
// rows, its lanes rectangle (`timeline`) and its vertical scroll.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "davud/model/automation_param.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/edit_window/drag_plan.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/edit_window/retime.h"
#include "davud/ui/state/edit_scroll.h"
#include "davud/ui/gesture.h"

struct ImGuiIO;

namespace davud_ui::edit_window::drag {

// The toolkit's input of one frame, as the driver reads it.
struct PointerState {
  std::optional<scroll::Point> pos;  // absent when the pointer is not over the window
  bool any_down = false;             // any pointer button held
  bool alt = false;
  bool shift = false;
  bool ctrl = false;
  double time = 0.0;  // input time, seconds
  float dt = 0.0F;    // this frame's time step, seconds
};
// Read from the toolkit after NewFrame.
PointerState pointer_state(const ImGuiIO& io, double time);

// The automation point the last lane click or breakpoint drag picked.
struct PickedPoint {
  davud_model::automation::AutoParam param;
  davud_model::TrackId track;
  std::int64_t at = 0;
};

// The last scrub stretch started: when and where.
struct ScrubStretch {
  double time = 0.0;
  std::int64_t at = 0;
};

// The gesture slot and what the gestures keep beside it between frames.
struct GestureState {
  std::optional<Gesture> slot;
  std::optional<PickedPoint> picked_point;
  DragPlanCache plan_cache;
  std::optional<ScrubStretch> scrub_last;
  std::optional<retime::RetimePick> retime_pick;
  // The fade a lane click picked, for the Delete key.
  std::optional<clips::PickedFade> picked_fade;

  // A press starts a gesture: the old one is dropped without a commit.
  void start(Gesture gesture) { slot = std::move(gesture); }
};

// The per-frame entry.
void drive_drag(GestureHost& host, GestureState& state, layout::EditLayout& layout, const PointerState& pointer);

// The move offset of a clip drag after the edit mode's rules: grid snapping
// (Ctrl inverts it in the grid modes), ripple slots, or the raw offset.
std::int64_t move_delta(const DragPlan& plan, const davud_model::session::Session& session,
                        davud_model::TrackId from_track, std::int64_t raw, bool ctrl);
// The trim edge for a pointer position: snapped in the grid modes unless Ctrl
// is held, in the other modes only while it is held; the clip's own edge
// (or a missing clip) leaves `at` as it is.
std::int64_t trim_drag_snap(const davud_model::session::Session& session, davud_model::ClipId clip, std::int64_t at,
                            bool start_side, bool ctrl);
// The value range the pencil and breakpoint drags draw over.
std::pair<float, float> pencil_range(const davud_model::automation::AutoParam& param);
// The text id automation commands take as "param".
std::string automation_id(const davud_model::automation::AutoParam& param);
// Plays a short stretch at `at` (or only locates when the pointer stays).
void scrub_to(GestureHost& host, GestureState& state, double now, std::uint32_t sample_rate, std::int64_t at);

}  // namespace davud_ui::edit_window::drag
