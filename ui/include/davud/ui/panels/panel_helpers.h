#pragma once
// What the docked list panels share: the title band at the top of a list, a
// slim scroll bar of our own in a strip beside a scroll area, and the hand-over
// of the position it asks for to that area on the next frame.

#include <optional>
#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_ui::panels {

using Rect = davud_kit::layout::Rect;

// What a scroll area reported for this frame, read by the gutter.
struct ScrollOutput {
  unsigned id = 0;           // the area's own identifier
  float offset = 0;          // current vertical offset
  float largest = 0;         // the largest vertical offset the area reported
  float content = 0;         // height of its content
  Rect visible;              // the inner rectangle on the screen
};

// The thumb of one scroll area: none when the list fits.
struct GutterThumb {
  float top = 0;
  float bottom = 0;
  float travel = 0;   // view - thumb
  float largest = 0;  // content - view
  float offset = 0;   // the clamped current offset
};
std::optional<GutterThumb> gutter_thumb(const ScrollOutput& area);

// The new offset for a drag of `dy` points this frame, or for a click at `y`
// (screen) when not dragging; none when nothing changes this frame.
std::optional<float> gutter_target(const ScrollOutput& area, const GutterThumb& thumb, std::optional<float> drag_dy,
                                   std::optional<float> click_y);

// The title band, 22 points high, across the available width.
void panel_header(std::string_view title);

// Draws the thumb of `area` in the strip's horizontal extent and turns
// clicks and drags on it into a pending target for the next frame.
void gutter_scroll(davud_kit::ui::Context& kit, const Rect& strip, const ScrollOutput& area);

// The identifier a child scroll area named `id_text` gets in the current window.
unsigned scroll_area_id(std::string_view id_text);

// Takes the pending target of the area about to be shown under `id_text`
// (if any) and sets it as that area's next vertical offset.
void with_pending_offset(davud_kit::ui::Context& kit, std::string_view id_text);

// The record of the child window currently being drawn (call before EndChild).
ScrollOutput current_scroll_output();

// The key of an area's pending target in the kit's memory.
davud_kit::ui::Id pending_key(unsigned area_id);

}  // namespace davud_ui::panels
