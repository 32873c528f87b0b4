#pragma once
// What a press, a drag start, a click or a double click on a track lane
// does: the lane context of one frame and its hits, the effective tool, the
// gesture a drag start writes into the slot, the clip level handle's drag,
// and the commands a click runs. Pure of the toolkit: the lane's toolkit
// glue (lane_interaction.h) feeds these with the frame's pointer.

#include <cstdint>
#include <optional>
#include <utility>

#include "davud/ui/edit_window/clips.h"
#include "davud/model/automation_param.h"
#include "davud/model/clip.h"
#include "davud/model/edit_state.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/gesture.h"

namespace davud_ui::edit_window::input {

// The modifier keys of this frame; `command` is Ctrl here, `mac_cmd` Super.
struct LaneMods {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
  bool any() const noexcept { return alt || ctrl || shift || mac_cmd || command; }
};

// One lane in one frame: what the hit tests and the press rules read.
struct LaneCtx {
  std::optional<davud_model::automation::AutoParam> view;  // the lane's automation, if it shows one
  const Track* track = nullptr;
  const Session* session = nullptr;
  Rect lane;
  Rect timeline;  // only its left edge is the timeline's origin
  davud_model::session::Tool tool = davud_model::session::Tool::Smart;
  float px = 0.0F;
  float py = 0.0F;
  std::int64_t at = 0;  // the sample under px
  LaneMods mods;
};

// The fade a lane click picked, for the Delete key.
// The fade a click picked, as clip painting shows it.
using PickedFade = clips::PickedFade;

// The context at (px, py): the view parsed from the track's view name.
LaneCtx lane_ctx(const Session& session, const Track& track, const Rect& lane, const Rect& timeline, float px, float py,
                 const LaneMods& mods);
// The automation hit-tested on this lane: the view, or the volume of an
// Aux, Master or Vca track showing clips.
std::optional<davud_model::automation::AutoParam> hit_param(const LaneCtx& ctx);
// Zoom 0, Trim 1, Selector 2, HandTool 3, ScrubTool 4, Pencil 5, Split 7;
// a breakpoint makes 3; the Smart tool 2, refined by the zone on clip lanes.
std::uint8_t effective_kind(davud_model::session::Tool tool, bool breakpoint, bool clip_lane,
                            std::optional<ClipZone> zone) noexcept;
// The clip whose level handle is at (x, y), when it shows.
std::optional<Clip> level_handle_at(const LaneCtx& ctx, float x, float y);
// Every hit of the context.
LaneHits lane_hits(const LaneCtx& ctx);

// The drag start: writes the slot (or empties it) by the first rule that
// applies; `content` is the window's content rectangle. True when the start
// asks for a repaint.
bool start_gesture(GestureHost& host, drag::GestureState& state, const LaneCtx& ctx, const LaneHits& hits,
                   const Rect& content);
// One frame of a clip level drag: the knob follows the pointer (a tenth as
// fast while `fine`), the clip's level follows as one merged step.
void drive_clip_level(GestureHost& host, gesture::ClipLevel& g, float py, bool fine);

// The split a click at `at` makes in `clip`: the snapped position when it is
// strictly inside, else `at` when that is, else none.
std::optional<std::int64_t> split_position(const Session& session, const Clip& clip, std::int64_t at);

// What a double click opens beyond the selection.
enum class Opens : std::uint8_t { Nothing, MidiEditor, AudioEditor, Video };

// A primary click; `placed_on_press` when the press already placed the
// insertion point. Runs the click's command.
void lane_click(GestureHost& host, drag::GestureState& state, const LaneCtx& ctx, const LaneHits& hits,
                bool placed_on_press);
// A double click: selects the clip under the pointer (stopping playback
// before an audio clip's editor opens) and tells what to open.
Opens lane_double_click(GestureHost& host, const LaneCtx& ctx, const LaneHits& hits, bool playing);

// Whether the press places the insertion point (the Selector away from
// handles and lines).
bool places_on_press(const LaneHits& hits) noexcept;

}  // namespace davud_ui::edit_window::input
