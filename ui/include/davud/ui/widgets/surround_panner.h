#pragma once
// The surround panner: a square field with the speakers of a channel format
// and a puck for the source, and rows for divergence and (with height
// speakers) elevation. It reports at most one edit per frame.

#include <span>
#include <string>
#include <variant>

#include "davud/ui/widgets/region.h"

namespace davud_ui::widgets {

struct PannerSpeaker {
  std::string label;
  float x = 0;  // -1 left .. +1 right
  float y = 0;  // -1 rear .. +1 front
  bool height = false;
};

struct PannerEdit {
  struct Position {
    float x = 0, y = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };
  struct Divergence {
    float value = 0;
    friend bool operator==(const Divergence&, const Divergence&) = default;
  };
  struct Elevation {
    float value = 0;
    friend bool operator==(const Elevation&, const Elevation&) = default;
  };
  std::variant<std::monostate, Position, Divergence, Elevation> edit;
  friend bool operator==(const PannerEdit&, const PannerEdit&) = default;
};

// The field's half-width for a panner `size` points square.
inline float panner_half_width(float size) { return 0.5F * size - 6.0F; }

PannerEdit surround_panner(Kit& kit, float size, std::span<const PannerSpeaker> speakers, float x, float y,
                           float divergence, bool show_elevation, float elevation);

}  // namespace davud_ui::widgets
