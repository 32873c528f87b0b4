#pragma once
// How the kit's widgets meet the toolkit: the id of the region they are laid
// out in, allocating a rectangle at the layout cursor with interaction, the
// keyboard modifiers, and the record of accessible names and roles.

#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_ui::widgets {

using Kit = davud_kit::ui::Context;
using Response = davud_kit::ui::Response;
using Sense = davud_kit::ui::Sense;
using Id = davud_kit::ui::Id;
using Rect = davud_kit::layout::Rect;

// The id of the current UI region (the top of the toolkit's id stack).
Id region_id();
// An id made from the region's id and a text.
Id region_id(std::string_view salt);

// Senses a rectangle like the kit's interact, with a double-click reported
// on the release that completes it (together with that click), so a widget
// that tests double-click first never also acts on its closing click.
Response sense(Kit& kit, const davud_kit::layout::Rect& rect, Id id, Sense sense);

// Takes w x h at the layout cursor of the current region and senses it.
Response allocate(Kit& kit, float w, float h, Id id, Sense sense);

// The current region's clip rectangle.
davud_kit::layout::Rect region_clip();
// Whether the current region takes input (not inside a disabled block).
bool region_enabled();

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;  // Ctrl here, the Mac Command key there
};
Modifiers modifiers();

// Announces a widget to the per-pass accessibility record.
void announce(Kit& kit, Id id, davud_kit::ui::Role role, std::string_view label, const davud_kit::layout::Rect& rect,
              std::string_view value = {}, bool selected = false, bool checked = false);

// Shows a tooltip with the text while the response is hovered; the chords it
// names show the keys of the system the program runs on.
void tooltip(const Response& response, std::string_view text);
// The same, and remembers the text shown for the window's report.
void tooltip(Kit& kit, const Response& response, std::string_view text);
// A tooltip shown below a point, pointer or not, as long as it is called each
// pass (what a field says about the text it refused); remembered like the others.
void tooltip_below(Kit& kit, float x, float y, std::string_view text);
// The text of the tooltip shown in this pass or the one before, if any.
std::optional<std::string> tooltip_shown(Kit& kit);

}  // namespace davud_ui::widgets
