#pragma once
// The brand pictures built into the program (PNG bytes, drawn at build time
// by make_brand_art.py).

#include <span>

namespace davud_ui::brand::art {

std::span<const unsigned char> splash_art();      // 1280 x 800, RGB
std::span<const unsigned char> about_art();       // 1440 x 900, RGB
std::span<const unsigned char> brask_logo();      // 1261 x 83, RGBA
std::span<const unsigned char> quist_logo();      // 397 x 128, RGBA, white
std::span<const unsigned char> quist_logo_ink();  // 397 x 128, RGBA, dark ink
// The product mark: rendition 0 is 64, 1 is 160 and 2 is 512 pixels square.
std::span<const unsigned char> mark(int rendition);

}  // namespace davud_ui::brand::art
