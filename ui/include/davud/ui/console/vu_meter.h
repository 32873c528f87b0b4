#pragma once
// The Kestra VU meter: a backlit amber face, a curved scale from -20 to +3
// VU linear in amplitude, a red zone above 0 and a needle with a 75 ms lag
// kept between frames in the kit's memory. It only paints.

#include <array>
#include <string_view>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::console {

// VU decibels of a linear level: -18 dBFS reads 0 VU; 0.000001 or less -80.
float vu_db(float level);
// The scale position of a VU value: linear in amplitude, +3 at 1, at most
// 1.06; a value that is not finite sits at 0.
float vu_position(float vu);
// One frame of the needle: from `from` towards `target` with a 75 ms time
// constant over `dt` seconds (clamped to 0..0.1); snaps when within 0.0005.
float vu_needle(float from, float target, float dt);

struct VuMark {
  float vu;
  std::string_view text;
  bool major;
};
inline constexpr std::array<VuMark, 11> kVuMarks{{{-20, "20", true},
                                                   {-10, "10", true},
                                                   {-7, "7", false},
                                                   {-5, "5", true},
                                                   {-3, "3", true},
                                                   {-2, "2", false},
                                                   {-1, "1", false},
                                                   {0, "0", true},
                                                   {1, "1", false},
                                                   {2, "2", false},
                                                   {3, "3", true}}};
// Whether a mark's text is printed on a face `width` wide.
bool vu_mark_text_shown(const VuMark& mark, float width);

// The face's geometry for a meter rectangle.
struct VuFace {
  widgets::Rect face;
  float rho = 0.0F;      // scale radius
  float pivot_x = 0.0F;
  float pivot_y = 0.0F;
  float theta = 0.0F;    // half the sweep, radians
  float line = 0.0F;     // line width
  // The angle from straight up (positive right) of a scale position.
  float angle(float position) const { return 2.0F * theta * position - theta; }
};
VuFace vu_face(const widgets::Rect& rect);

// Moves the needle kept under `id` one frame (the toolkit's frame time)
// towards `level`; true while it still swings. A strip scrolled out of view
// calls only this, so its needle is where it belongs when it comes back.
bool vu_needle_advance(widgets::Kit& kit, widgets::Id id, float level);

// Paints one meter; `level` is linear amplitude, `label` may be empty. True
// while the needle still swings: the caller asks for another frame then, so
// an idle console stops repainting once its needles settle.
bool vu_meter(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, widgets::Id id, float level,
              std::string_view label);

}  // namespace davud_ui::console
