#pragma once
// The small painted widgets the studio windows share (soft buttons, the
// octave stepper, mode rows, chips, captions) and their named colours, each
// with a light and a dark value. Every widget takes its rectangle at the
// layout cursor, paints itself, announces itself by role and label, and
// hands back whether it was clicked; the caller decides what a click does.

#include <cstdint>
#include <string_view>

#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::studio_windows {

// The studio palette; the light value while the light theme is in force.
namespace palette {
widgets::Rgba text();
widgets::Rgba secondary_text();
widgets::Rgba accent();
widgets::Rgba deep_accent();
widgets::Rgba edge();
widgets::Rgba button();
widgets::Rgba button_hover();
widgets::Rgba card();
widgets::Rgba selected_row();
widgets::Rgba keyboard_well();
widgets::Rgba tag_ink();
widgets::Rgba highlight();
widgets::Rgba green();
widgets::Rgba amber();
widgets::Rgba red();
widgets::Rgba purple();
}  // namespace palette

// What a widget saw this frame.
struct Clicked {
  bool clicked = false;
  bool hovered = false;
};

Clicked soft_button(widgets::Kit& kit, std::string_view label, std::string_view hover);
// -1 when minus was clicked, +1 for plus, else 0.
int stepper(widgets::Kit& kit, std::string_view value_text, std::string_view name);
// `kind` 0 to 6: the ring of Off, then green, amber, purple (3, 4), red (5, 6).
Clicked mode_row(widgets::Kit& kit, std::uint8_t kind, std::string_view title, std::string_view subtitle,
                 bool selected);
Clicked chip(widgets::Kit& kit, std::string_view label, bool on, std::string_view hover);
void caption(std::string_view text);

// The dot colour of a mode row's kind; none (the hollow ring) for kind 0.
enum class ModeDot : std::uint8_t { Ring, Green, Amber, Purple, Red };
ModeDot mode_dot(std::uint8_t kind);

}  // namespace davud_ui::panels::studio_windows
