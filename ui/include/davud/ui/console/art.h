#pragma once
// The console's pictures, drawn at build time by make_console_art.py and
// compiled in as PNG bytes (straight alpha).

#include <span>
#include <string_view>

namespace davud_ui::console::art {

// A knob sheet of 8 x 7 cells: art 0, 1 and 2 (the low, mid and high EQ
// knobs, 488 x 504) and 3 (every other knob, 624 x 672).
std::span<const unsigned char> knob_sheet(int art);
// A key picture, 192 x 192: kinds 0 to 2 have one picture, kinds 3 and 4 an
// unlit and a lit one; empty for any other kind.
std::span<const unsigned char> key(int kind, bool lit);
// Brushed metal, 512 x 1024, repeating seamlessly both ways.
std::span<const unsigned char> plate();
// The maker's emblem, 108 x 48, white on clear (painted tinted).
std::span<const unsigned char> emblem();
// A Zenk6 picture by name: "zenk6-panel" (512 x 512, repeating), "zenk6-key"
// (280 x 140), "zenk6-lamp-amber", "-white" and "-off" (156 x 156),
// "zenk6-knob" and "zenk6-pointer" (192 x 192); empty for any other name.
std::span<const unsigned char> zenk6(std::string_view name);

}  // namespace davud_ui::console::art
