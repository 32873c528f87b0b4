#pragma once
// The marks painted over a clip after its content: the level line of the
// clip gain and its envelope, the level handle with its dB text, and the
// badges (rating stars, snap point, time label, effects mark, overlap
// shadows, lock, and the stretch snail with its ratio). `paint_clip` draws
// them through `draw_level` and `draw_badges`.

#include <optional>
#include <string>
#include <vector>

#include "davud/ui/edit_window/clips.h"

namespace davud_ui::edit_window::clips {

// ---- level line and handle ----

// -36 dB 3 points above the content's bottom, +36 dB 3 points below its top.
float level_y(const layout::Rect& content, float db) noexcept;
// The level line's points, or none when it is not drawn.
std::optional<std::vector<scroll::Point>> level_line(const ClipPaint& context, const davud_model::clip::Clip& clip,
                                                     const ClipGeometry& geometry);
// The level handle (9 x 13 points at the visible left + 4, lane bottom - 16)
// of an audio clip at least 48 points wide in view, on a lane at least 30
// high, with a gain or "view.clip.level_info".
std::optional<layout::Rect> clip_level_icon(const davud_model::session::Session& session,
                                            const layout::Rect& timeline, const layout::Rect& lane,
                                            const davud_model::clip::Clip& clip);
// "+1.5 dB"
std::string gain_text(float db);
void draw_level(const ClipPaint& context, const davud_model::clip::Clip& clip, const ClipGeometry& geometry,
                const ClipLook& look, bool automation_shown);

// ---- badges ----

// The text of the time label chosen by the "view.clip.time." flags, if any.
std::optional<std::string> time_label(const davud_model::session::Session& session,
                                      const davud_model::clip::Clip& clip);
// Whether an edit value names an effect of the clip ("clip_fx.<id>.").
bool has_effects(const davud_model::session::Session& session, davud_model::ClipId clip);
// The clip plays re-timed audio whose warp changes some segment's length.
bool re_timed(const davud_model::clip::Clip& clip);

// The stretch badge: shown or not, its centre, and the ratio text when there is one.
struct StretchBadge {
  float x = 0.0F;
  float y = 0.0F;
  std::optional<std::string> text;
};
std::optional<StretchBadge> stretch_badge(const davud_model::session::Session& session,
                                          const davud_model::clip::Clip& clip, const layout::Rect& body,
                                          const layout::Rect& lane);
// Dark on a light background (luma above 90), light on a dark one.
widgets::Rgba stretch_ink(const davud_model::Rgb& colour, widgets::Rgba background);
void snail(ImDrawList& painter, float x, float y, float radius, widgets::Rgba colour);

void draw_badges(const ClipPaint& context, const davud_model::clip::Clip& clip, const ClipGeometry& geometry,
                 const ClipLook& look);

}  // namespace davud_ui::edit_window::clips
