#pragma once
// Painting the clips of a lane: shadow, body, gradient, selection outline,
// name strip, content (waveform or MIDI notes), the overlapped crossfade's
// waveform, the level line and handle, fades and crossfades, badges, then
// the selection tint. One call paints one clip completely, in that order.
//
// Entry point: `draw_clip` for every clip of the lane that reaches into the
// visible time range, with the lane's `ClipPaint`.

#include <cstdint>
#include <optional>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/crossmix.h"
#include "davud/ui/edit_window/fade_curves.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::edit_window::retime {
struct RetimeFrame;
}

namespace davud_ui::edit_window::clips {

// A trim of clip edges in progress: the grabbed clip, the others trimmed
// with it and the pointer's position.
struct TrimPreview {
  davud_model::ClipId grabbed;
  std::vector<davud_model::ClipId> others;
  std::int64_t pointer = 0;
  bool start_edge = true;  // false: the end edge

  friend bool operator==(const TrimPreview&, const TrimPreview&) = default;
};

// The fade the pointer picked (its handle or body is under the pointer).
struct PickedFade {
  davud_model::ClipId clip;
  bool fade_in = true;
  friend bool operator==(const PickedFade&, const PickedFade&) = default;
};

// The painting context of one lane, handed to every clip of it.
struct ClipPaint {
  ImDrawList* painter = nullptr;
  const davud_model::session::Session* session = nullptr;
  const davud_model::track::Track* track = nullptr;
  layout::Rect timeline;  // its left edge is the x of the view's scroll
  layout::Rect lane;      // already limited to what is visible
  bool clips_in_order = true;

  // ---- what the running gesture and the pointer mean for painting ----
  bool selection_drag = false;
  std::optional<TrimPreview> trim;
  std::optional<FadeGesture> fade_gesture;
  std::optional<PickedFade> picked_fade;
  std::optional<scroll::Point> hover;
  bool alt = false;
  float pixels_per_point = 1.0F;
  crossmix::MixCache* mixes = nullptr;  // none: the program's shared cache
  const retime::RetimeFrame* retime = nullptr;  // none: no re-time drag, range or pick shows
};

// Paints one clip and, when it is selected, its tint.
void draw_clip(const ClipPaint& context, const davud_model::clip::Clip& clip, bool automation_shown);
// Paints one clip; returns its body rectangle.
layout::Rect paint_clip(const ClipPaint& context, const davud_model::clip::Clip& clip, bool automation_shown);

// 13 when the lane is at least 40 points high and "view.clip.name" is set, else 0.
float clip_name_height(const davud_model::session::Session& session, const layout::Rect& lane);
// The colour of the edit selection's edge marks: the clip-selection colour
// when the selection runs exactly over the selected clips, else the
// edit-selection colour.
widgets::Rgba selection_edge(const davud_model::session::Session& session, const theme::Tokens& tokens);

// ---- the pieces, for the painting and its tests ----

// x of a session position.
float x_at(const ClipPaint& context, std::int64_t position) noexcept;

// The clip as a running trim would leave it (only without automation shown).
davud_model::clip::Clip previewed_clip(const ClipPaint& context, const davud_model::clip::Clip& clip,
                                       bool automation_shown);

// Body rectangle R, name strip height H, content C and its visible part Cv.
struct ClipGeometry {
  layout::Rect body;
  float name_height = 0.0F;
  layout::Rect content;
  layout::Rect visible;  // content within the lane; may have no area
};
ClipGeometry clip_geometry(const ClipPaint& context, const davud_model::clip::Clip& clip);

// The colours one clip is painted in.
struct ClipLook {
  davud_model::Rgb base{};
  widgets::Rgba fill;
  widgets::Rgba edge;
  widgets::Rgba wave_ink;
  widgets::Rgba name_base;  // N
};
ClipLook clip_look(const davud_model::session::Session& session, const davud_model::track::Track& track,
                   const davud_model::clip::Clip& clip, bool automation_shown);

// Each stored byte v moved toward 255: v + (255 - v) k, rounded as the kit does.
widgets::Rgba lightened(widgets::Rgba c, float k);
// R, G, B times k; alpha times k plus `alpha_lift`.
widgets::Rgba darkened(widgets::Rgba c, float k, float alpha_lift);
// 0.299 R + 0.587 G + 0.114 B of the stored bytes.
float luma(widgets::Rgba c);
widgets::Rgba rgba_of(theme::Colour c);

// The rectangles of a MIDI clip's notes, in the sequence's order, with the
// colour of each.
struct NoteMark {
  layout::Rect rect;
  widgets::Rgba colour;
};
std::vector<NoteMark> note_marks(const ClipPaint& context, const davud_model::clip::Clip& clip,
                                 const ClipGeometry& geometry, widgets::Rgba wave_ink);

// The clip just before this one in the first clip set that holds it, when it
// ends after this clip's start.
const davud_model::clip::Clip* overlapping_predecessor(const davud_model::track::Track& track,
                                                       const davud_model::clip::Clip& clip);

}  // namespace davud_ui::edit_window::clips
