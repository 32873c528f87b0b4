#pragma once
// What lies under the pointer on one track lane: the clip and the part of it
// (edges, fade corners, name strip, body), fade handles, fade curve handles,
// fade marks, seams where butt-joined clips can become a crossfade, the clip
// level icon, and where a position falls with snapping. Pure functions of the
// session snapshot and the lane geometry; nothing here changes the document.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "davud/model/automation_param.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/state/edit_layout.h"

namespace davud_ui::edit_window::input {

using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::Track;
using layout::Rect;

// The part of a clip under the pointer, codes 0 to 5.
enum class ClipZone : std::uint8_t { Name, Body, StartEdge, EndEdge, FadeIn, FadeOut };

// A breakpoint of the lane's parameter under the pointer.
struct BreakpointHit {
  davud_model::automation::AutoParam param;
  std::int64_t at = 0;
};
// A sloped automation segment under the pointer.
struct SegmentHit {
  davud_model::automation::AutoParam param;
  std::int64_t at = 0;  // the segment's first point
  float curve = 0.0F;
  float span = 0.0F;  // its width on screen
  bool rising = false;
};
// A clip and one of its fade sides (true: the fade-in).
struct FadeSide {
  Clip clip;
  bool fade_in = true;
};

// What lies under the pointer on one lane. The trim test reads the first
// three; the lane's press and click handling reads them all.
struct LaneHits {
  std::optional<Clip> under;      // the top-most clip at the pointer's sample
  std::optional<Clip> zone_clip;  // the clip the zone was asked of
  std::optional<ClipZone> zone;
  std::optional<BreakpointHit> breakpoint;
  std::optional<SegmentHit> line;
  std::optional<FadeSide> fade_handle;
  std::optional<bool> fade_curve;  // a fade curve handle of `under`: its side
  std::optional<FadeSide> fade_hover;
  std::optional<Clip> level_clip;
  std::uint8_t kind = 2;  // the effective tool kind: 0 zoom .. 7 split
};

// ---- the timeline mapping every lane shares ----
// Screen x of a sample: left + (p - scroll) / max(samples per point, 0.01),
// the difference on 64-bit integers, the quotient rounded to a float.
float x_at(const Session& session, float left, std::int64_t position) noexcept;
// The sample under a screen x: max(0, scroll + round((x - left) * samples per
// point)), halves away from zero, saturating, NaN as 0.
std::int64_t sample_at(const Session& session, float left, float x) noexcept;
// 13 points when the lane is at least 40 high and "view.clip.name" is on.
float clip_name_height(const Session& session, float lane_top, float lane_bottom) noexcept;
// A fade shape's gain half way through, bent by the curvature.
float bent_midpoint_gain(const davud_model::clip::Fade& fade) noexcept;

// ---- the hit tests ----
// The top-most clip of the active clip set containing the position.
const Clip* clip_at(const Track& track, std::int64_t position) noexcept;
// The one clip the zone is asked of: the top-most at the sample, else the only
// clip, else the clip whose span on screen is nearest the pointer.
const Clip* zone_clip(const Session& session, const Track& track, float left, std::int64_t sample,
                      float px) noexcept;
std::optional<ClipZone> clip_zone(const Session& session, float left, float lane_top, float lane_bottom,
                                  const Clip& clip, float px, float py) noexcept;

struct TrimEdge {
  Clip clip;
  bool start = true;  // the start is trimmed, else the end
};
std::optional<TrimEdge> trim_edge_at(std::int64_t position, const LaneHits& hits);

// The fade-in (true) or fade-out (false) handle within 11 points.
std::optional<bool> fade_handle_at(const Session& session, float left, const Rect& lane, const Clip& clip, float px,
                                   float py) noexcept;
// The fade-in (true) or fade-out (false) curve handle within an 11-point square.
std::optional<bool> fade_curve_handle_at(const Session& session, float left, const Rect& lane, const Clip& clip,
                                         float px, float py) noexcept;

struct FadeMark {
  davud_model::ClipId clip;
  bool fade_in = true;
  float distance = 0.0F;
};
// The nearest fade mark within 4 points of px with `clearance` points of
// clip on both of its sides.
std::optional<FadeMark> fade_mark_at(const Track& track, const Session& session, float left, float clearance,
                                     float px) noexcept;
// True when any of the clips shows a fade curve handle under the pointer.
bool fade_mark_handle(const Session& session, float left, const Rect& lane, std::span<const Clip* const> clips,
                      float px, float py) noexcept;
// Positions where one clip ends exactly where the next starts, with no fade
// handle within 14 points of the seam; ascending.
std::vector<std::int64_t> seam_crossfade(std::span<const Clip* const> clips, const Session& session, float left);
// The position, snapped to the grid in the grid modes or with "edit.snap_to_grid".
std::int64_t snap(const Session& session, std::int64_t position);
// The level icon at the lower left of an audio clip, when it shows.
std::optional<Rect> clip_level_icon(const Session& session, float left, const Rect& lane, const Clip& clip) noexcept;

// The clips of the track's active clip set as pointers, in stored order.
std::vector<const Clip*> lane_clips(const Track& track);

}  // namespace davud_ui::edit_window::input
