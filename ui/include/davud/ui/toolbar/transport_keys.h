#pragma once
// The five transport keys (Return to Zero, Go to End, Stop, Play, Record),
// drawn in the toolbar's transport box or in the loose transport strip.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/toolbar/acrylic_key.h"
#include "davud/ui/toolbar/strip.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

// One key of the row, in order from left to right.
struct TransportKey {
  KeyArt::Key key;
  std::string_view click;      // command of a click
  std::string_view secondary;  // command of a secondary click; empty for none
  std::string_view flash;      // the keyboard command that flashes it
  float loop_ring = 0.0F;      // ring radius while its loop flag is on; 0 for none
};
const std::array<TransportKey, 5>& transport_key_table();
// The hover text of a key under a key-map flavour.
std::string transport_tooltip(KeyArt::Key key, keymap::Keymap flavour);

// Paints one loop ring centred at (cx, cy) with radius r.
void loop_ring_of(ImDrawList& painter, float cx, float cy, float r);
// The first point of the ring's arc.
std::pair<float, float> loop_ring_start(float cx, float cy, float r);

// Draws and runs the row inside the current region; `panel` is the caller's
// 276 x 64 panel. Takes the key flash of `bar` (leaving it empty).
void transport_keys(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Rect& panel);

}  // namespace davud_ui::toolbar
