#pragma once
// The main window's background, painted by the frame's clear. The window
// covers the whole screen, so its background is one more full-screen layer
// for the rasteriser to fill; cleared to that colour instead, only its
// rounded corners are painted, over the old clear colour, as they were. When
// anything lies under the window (a loose strip's shadow), the background is
// painted over it as the toolkit would have, and the clear stays as it was.

#include <array>
#include <cstdint>
#include <optional>

struct ImGuiViewport;

namespace davud_ui::look {

struct Backdrop {
  std::array<float, 4> rect{};  // the window's left, top, right, bottom
  float rounding = 0.0F;        // its corners
  std::uint32_t fill = 0;       // its background colour, packed as the toolkit packs it
};

// The background of the current window, begun with a clear one
// (SetNextWindowBgAlpha(0)); none when the toolkit paints it anyway or would
// not have painted it.
std::optional<Backdrop> backdrop_of_current_window();

// Paints `backdrop` under every window of the viewport, and answers the
// colour the frame is to be cleared to (`clear` unless the clear paints it).
std::array<float, 4> paint_backdrop(ImGuiViewport& viewport, const Backdrop& backdrop, std::array<float, 4> clear);

}  // namespace davud_ui::look
