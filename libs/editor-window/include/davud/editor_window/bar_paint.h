#pragma once
// Drawing of the preset bar and its menu into a plain pixel buffer, with the
// bar font (DejaVu Sans, 12 pixels, through FreeType). The window copies the
// buffer to the screen; tests read it directly.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/editor_window/bar.h"

namespace davud_editor_window::bar_paint {

// 0x00RRGGBB colours.
inline constexpr std::uint32_t face_colour = 0xF0F0F0;
inline constexpr std::uint32_t button_colour = 0xE1E1E1;
inline constexpr std::uint32_t border_colour = 0xADADAD;
inline constexpr std::uint32_t checked_colour = 0xCCE4F7;
inline constexpr std::uint32_t checked_border_colour = 0x005499;
inline constexpr std::uint32_t pressed_colour = 0xC4C4C4;
inline constexpr std::uint32_t text_colour = 0x000000;
inline constexpr std::uint32_t disabled_text_colour = 0x838383;
inline constexpr std::uint32_t menu_colour = 0xFFFFFF;

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, width * height
  Canvas(int w, int h, std::uint32_t fill);
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void fill(int x, int y, int w, int h, std::uint32_t colour);  // clipped
};

// The bar font, loaded once per process on first use and kept; false when
// no font file could be loaded (the window then draws with the server's font).
bool font_loaded();
// Width in pixels of a UTF-8 text in the bar font (an estimate without it).
int text_width(std::string_view text);
// Draws a text with its left edge at x, vertically centred in y..y+h.
void draw_text(Canvas& canvas, int x, int y, int h, std::string_view text, std::uint32_t colour);

// The bar strip, its controls drawn; `pressed` is the control under a held button.
void paint_bar(Canvas& canvas, const std::vector<bar::Control>& controls, std::optional<int> pressed);
// The preset menu; `hover` is the row under the pointer.
void paint_menu(Canvas& canvas, const std::vector<bar::MenuRow>& rows, std::optional<std::size_t> hover);

}  // namespace davud_editor_window::bar_paint
