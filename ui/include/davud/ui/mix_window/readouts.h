#pragma once
// The console's numeric readouts: a value shown as text that turns into a
// one-line text field on a click, and the two parsers of typed levels and
// pan positions behind them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window::sends {

// A typed level in dB: "-6", "-6,5 dB", "+3dB", "off", "-inf"; clamped to
// -144..+12 dB. None for anything that is not a finite decimal number.
std::optional<float> parse_db(std::string_view text);
// A typed pan: "L30", "<30", "30>", "R30", "-30", "0.5"; a number with a
// decimal point and at most 1 is a fraction, anything else a percentage.
// Clamped to -1..1; none when the text is no pan.
std::optional<float> parse_pan(std::string_view text);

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
