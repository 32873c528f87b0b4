#pragma once
// Fades over a clip's body: the fades as a running drag or bend would leave
// them, the points of a fade's curve, where its handle sits, where a
// crossfade's handle sits, and whether a fade is one side of a crossfade.
// A gain g maps to y = bottom - (bottom - top) * g of the clip's content.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/track.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/state/edit_scroll.h"

namespace davud_ui::edit_window::clips {

using Point = scroll::Point;
using FadePair = std::pair<davud_model::clip::Fade, davud_model::clip::Fade>;  // (fade-in, fade-out)

// The pointer gestures that change a fade before their command runs.
struct FadeDrag {
  davud_model::ClipId clip;
  std::int64_t position = 0;  // the pointer, session samples
  bool fade_in = true;

  friend bool operator==(const FadeDrag&, const FadeDrag&) = default;
};
struct FadeBend {
  davud_model::ClipId clip;
  float curvature = 0.0F;
  bool fade_in = true;

  friend bool operator==(const FadeBend&, const FadeBend&) = default;
};
struct CrossfadeBend {
  davud_model::ClipId incoming;
  davud_model::ClipId outgoing;
  float fade_in = 0.0F;   // the incoming fade-in's curvature
  float fade_out = 0.0F;  // the outgoing fade-out's curvature

  friend bool operator==(const CrossfadeBend&, const CrossfadeBend&) = default;
};
using FadeGesture = std::variant<FadeDrag, FadeBend, CrossfadeBend>;

// The clip's fades as the running gesture would leave them.
FadePair clip_preview_fades(const davud_model::clip::Clip& clip, const std::optional<FadeGesture>& gesture);

// About four segments per device pixel of the width, 3 to 4097 points,
// always an even number of segments.
std::uint32_t curve_segments(float width, float content_height, float pixels_per_point) noexcept;
// The n + 1 points of a fade's curve from x_start to x_end over the rect.
std::vector<Point> fade_curve_points(std::uint32_t n, float x_start, float x_end, const layout::Rect& rect,
                                     const davud_model::clip::Fade& fade, bool fade_in);
// The handle at the middle of the span, at the curve's midpoint gain, kept
// 7 points inside the rect.
Point fade_control_position(const davud_model::clip::Fade& fade, float x_start, float x_end, const layout::Rect& rect);
// The crossfade's handle: where the incoming and outgoing curves cross.
Point crossfade_centre(float x_start, float x_end, const layout::Rect& rect, const davud_model::clip::Fade& fade_in,
                       const davud_model::clip::Fade& fade_out);

// The clip's neighbours in the first clip set of the track that holds it.
struct Neighbours {
  const davud_model::clip::Clip* predecessor = nullptr;
  const davud_model::clip::Clip* successor = nullptr;
  bool found = false;
};
Neighbours neighbours(const davud_model::track::Track& track, const davud_model::clip::Clip& clip);
// Whether the clip's stored fade on that side is one side of a crossfade.
bool in_crossfade(const davud_model::track::Track& track, const davud_model::clip::Clip& clip, bool fade_in_side);

}  // namespace davud_ui::edit_window::clips
