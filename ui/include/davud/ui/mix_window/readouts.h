#pragma once
// The console's numeric readouts: a value shown as text that turns into a
// one-line text field on a click and hands back what its parser reads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "davud/ui/mix_window/typed_values.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window::sends {

struct Readout {
  std::string label;    // the text field's accessible name
  std::string shown;    // the text while not editing
  std::string editing;  // what the field starts with
  std::function<std::optional<float>(std::string_view)> parser;
  float reset = 0.0F;  // handed back on an Alt-click
};

struct ReadoutResult {
  // Present in a frame that began showing the text.
  std::optional<davud_kit::ui::Response> response;
  // A committed typed value or the reset value of an Alt-click.
  std::optional<float> value;
};

ReadoutResult editable_readout(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout);

}  // namespace davud_ui::mix_window::sends
