#pragma once
// The assistant page's small kit: titled sections with a rule under the
// title, action rows (title, one-line description, keycap at the right),
// labelled rows, hints and thin dividers. Immediate-mode, no state of their
// own; texts are English and translated before they are drawn.

#include <cstdint>
#include <functional>
#include <string_view>

#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::pro {

using widgets::Kit;
using widgets::Rect;
using widgets::Response;
using widgets::Rgba;

enum class KeyKind : std::uint8_t { ToggleOff = 0, ToggleOn = 1, Plain = 2, Primary = 3, Toggle = 4 };

// The page's colours in the theme in force.
struct Palette {
  Rgba text, dim, line, face, face_hovered, face_pressed, face_lit, lit_text, edge;
};
Palette palette();

// How a key is painted in one state.
struct KeyLook {
  Rgba face;
  Rgba edge;
  Rgba text;
  bool bold = false;
};
// A disabled key is every channel of its colours times 0.4.
KeyLook key_look(KeyKind kind, bool enabled, bool hovered, bool pressed);
// The key's width for `width` (0 or less: its text at size 11 plus 22).
float key_width(float width, std::string_view translated_text);
// The action row's text block width in `available` points.
float action_text_width(float available);

// `header` draws into the right half of the title strip (the rectangle given).
void group(Kit& kit, std::string_view title, const std::function<void(const Rect&)>& header,
           const std::function<void()>& body);
void row(Kit& kit, std::string_view label, const std::function<void()>& content);
Response key(Kit& kit, float width, std::string_view text, KeyKind kind);
void hint(Kit& kit, std::string_view text);
// True in the frame its key was clicked.
bool action(Kit& kit, std::string_view title, std::string_view description, std::string_view key_text, KeyKind kind);
void divider(Kit& kit);

}  // namespace davud_ui::pro
