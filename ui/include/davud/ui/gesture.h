#pragma once
// The one pointer gesture running anywhere in the main window: a clip move,
// a trim, a fade or crossfade handle, an automation edit, a scrub, a zoom
// band, a re-time drag or a mixer fader or send drag. The application holds
// at most one (`std::optional<Gesture>`); a press writes it, the edit
// window's drag driver advances it each frame and commits it on release, and
// drawing code only reads it. A value is moved, never shared.
//
// Positions are session samples, screen values are points, ids the model's.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "davud/model/automation.h"
#include "davud/model/automation_param.h"
#include "davud/model/ids.h"
#include "davud/model/retime.h"

namespace davud_ui {

namespace gesture {

using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::automation::AutoParam;
using davud_model::automation::AutomationPoint;

// 0: a time range over the rows from the pressed one to the pointer's.
struct RangeSelect {
  std::vector<TrackId> tracks;  // the rows covered, starting with the pressed one
  TrackId anchor_track;
  std::int64_t anchor_at = 0;  // snapped at press
};

// 1: clips dragged in time and across tracks.
struct MoveClips {
  std::vector<ClipId> clips;  // the selection when the pressed clip is in it, else that clip
  std::int64_t press_at = 0;
  std::int64_t delta = 0;
  TrackId from_track;
  TrackId to_track;
};

// 2 and 3: one clip edge, with the group mates that follow it.
struct TrimStart {
  std::vector<ClipId> mates;
  ClipId clip;
  TrackId track;
  std::int64_t edge = 0;  // the current start
};
struct TrimEnd {
  std::vector<ClipId> mates;
  ClipId clip;
  TrackId track;
  std::int64_t edge = 0;  // the current end
};

// 4: a fade's length.
struct FadeLength {
  ClipId clip;
  TrackId track;
  std::int64_t at = 0;  // the current fade boundary
  bool fade_in = true;
  bool from_handle = false;  // started on a handle rather than a fade zone
};

// 5: a fade's curvature, bent by vertical motion.
struct FadeCurve {
  ClipId clip;
  float press_y = 0.0F;
  float start_gain = 0.5F;  // the fade's midpoint gain at press
  float curvature = 0.0F;
  float scale = 1.0F;       // points per unit of gain
  bool fade_in = true;
};

// 6: a crossfade slid whole or by one end.
struct CrossfadeSlide {
  ClipId clip;  // the clip that owns the crossfade (the later one)
  std::int64_t press_at = 0;
  std::int64_t at = 0;
  std::uint8_t part = 0;  // 0 whole, 1 start, 2 end
};

// 7: where a crossfade's curves cross.
struct CrossfadeCentre {
  ClipId clip;   // the later clip
  ClipId other;  // the earlier clip
  float centre_x = 0.5F;  // 0..1 across the crossfade
  float centre_y = 0.5F;  // 0..1, growing upward
  float in_curvature = 0.0F;
  float out_curvature = 0.0F;
};

// 8: time points of an audio clip held by the re-time tool.
struct Retime {
  std::optional<std::int64_t> created_at;
  std::vector<std::uint32_t> points;
  davud_model::retime::Retime base;  // the clip's re-time data at press
  ClipId clip;
  std::int64_t press_at = 0;
  std::int64_t delta = 0;
  std::uint8_t edge = 2;  // 0 start, 1 end, 2 move
};

// 9: a range pick of time points.
struct RetimeRange {
  ClipId clip;
  std::int64_t start = 0;
  std::int64_t at = 0;
  bool extend = false;
};

// 10: playing short stretches under the pointer.
struct Scrub {
  std::int64_t at = 0;
};

// 11 and 12: the mixer's controls; the edit window leaves them alone.
struct VolumeFader {
  TrackId track;
  float level = 0.0F;  // dB at press
};
struct SendLevel {
  TrackId track;
  std::uint8_t slot = 0;
};

// 13: the clip level handle, advanced by the lane itself.
struct ClipLevel {
  ClipId clip;
  TrackId track;
  float anchor_y = 0.0F;
  float anchor_pos = 0.0F;
  float x = 0.0F;
  float bottom = 0.0F;
  float pos = 0.0F;
  bool fine = false;
};

// 14: a drawn automation stroke.
struct Pencil {
  std::vector<AutomationPoint> points;            // time and value
  std::vector<std::pair<float, float>> stroke;    // screen points, one per point
  TrackId track;
};

// 15: one breakpoint dragged.
struct PointMove {
  AutoParam param;
  TrackId track;
  std::int64_t at = 0;  // the breakpoint's current time
};

// 16: one automation segment bent.
struct CurveBend {
  AutoParam param;
  TrackId track;
  std::int64_t at = 0;  // the point that starts the segment
  float start_curve = 0.0F;
  float press_y = 0.0F;
  float span = 0.0F;  // the segment's width on screen
  bool rising = true;
};

// 17: a new MIDI clip drawn on an empty part of a MIDI lane.
struct NewMidiClip {
  TrackId track;
  std::int64_t start = 0;
  std::int64_t at = 0;
};

// 18: a zoom band.
struct ZoomRange {
  float press_x = 0.0F;
};

}  // namespace gesture

// The 19 variants, numbered 0 to 18 in this order (`Gesture::index()`).
using Gesture = std::variant<gesture::RangeSelect, gesture::MoveClips, gesture::TrimStart, gesture::TrimEnd,
                             gesture::FadeLength, gesture::FadeCurve, gesture::CrossfadeSlide,
                             gesture::CrossfadeCentre, gesture::Retime, gesture::RetimeRange, gesture::Scrub,
                             gesture::VolumeFader, gesture::SendLevel, gesture::ClipLevel, gesture::Pencil,
                             gesture::PointMove, gesture::CurveBend, gesture::NewMidiClip, gesture::ZoomRange>;

}  // namespace davud_ui
