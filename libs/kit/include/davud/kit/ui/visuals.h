#pragma once
// The toolkit's visual settings that kit widgets derive their looks from,
// as plain values (no toolkit types), so styles can be computed and tested
// without a toolkit context.

#include <cstdint>
#include <optional>

namespace davud_kit::ui {

// 8-bit premultiplied RGBA.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
  friend bool operator==(const Color&, const Color&) = default;
};

struct Stroke {
  float width = 0.0F;
  Color color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Visuals {
  Stroke noninteractive_bg_stroke{1.0F, {60, 60, 60, 255}};
  Stroke window_stroke{1.0F, {60, 60, 60, 255}};
  Color panel_fill{27, 27, 27, 255};
  Color extreme_bg{10, 10, 10, 255};
  Color active_bg_fill{55, 55, 55, 255};
  std::optional<Color> override_text;
  Color noninteractive_fg{140, 140, 140, 255};
  std::optional<Color> weak_text;
  float weak_text_alpha = 0.6F;
  Color selection_stroke{192, 222, 255, 255};
  Color window_fill{27, 27, 27, 255};
};

// Each channel times `factor`, plus 0.5, clamped to 0..255 and truncated.
Color scaled(Color c, float factor);

}  // namespace davud_kit::ui
