#pragma once
// The interactive strip behind every resizable boundary of the docking view:
// pointer drags, arrow keys while focused, and accessibility steps become a
// signed movement along the handle's axis.

#include <optional>
#include <string>
#include <utility>

#include "davud/kit/layout/geometry.h"
#include "davud/kit/ui/kit.h"

namespace davud_kit::layout::resize {

using geometry::SplitAxis;

struct ValueRange {
  float value = 0.0F;
  float lo = 0.0F;
  float hi = 0.0F;
};

// An accessibility request addressed to a handle this pass.
struct AccessAction {
  enum class Kind : std::uint8_t { Increment, Decrement, SetValue, Other };
  Kind kind = Kind::Other;
  std::optional<float> number;
};

struct ResizeHandle {
  Rect rect;
  std::string label;
  std::optional<ValueRange> value;
  ui::Id id = 0;
  ui::Color hover_color;
  ui::Color drag_color;
  ui::Color focus_color;
  float grab = 3.0F;
  float step = 8.0F;
  SplitAxis axis = SplitAxis::Horizontal;
  bool invert = false;

  // The response and the movement asked for this pass (0 when nothing).
  std::pair<ui::Response, float> show(ui::Context& kit, const std::vector<AccessAction>& requests = {}) const;
  bool usable() const;
};

// Lends keyboard focus to a widget while the pointer drags it; a widget that
// had focus before the drag keeps it afterwards.
void drag_focus(ui::Context& kit, const ui::Response& response);

}  // namespace davud_kit::layout::resize
