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

// What a readout says when Return finds a text its parser does not read.
inline constexpr std::string_view kLevelRefusal = "Type a level in dB, such as -6 or -inf";
inline constexpr std::string_view kPanRefusal = "Type a pan position, such as L30, 0 or R30";

struct Readout {
  std::string label;    // the text field's accessible name
  std::string shown;    // the text while not editing
  std::string editing;  // what the field starts with
  std::function<std::optional<float>(std::string_view)> parser;
  float reset = 0.0F;  // handed back on an Alt-click
  std::string_view refusal = kLevelRefusal;  // English; shown translated
};

struct ReadoutResult {
  // Present in a frame that began showing the text.
  std::optional<davud_kit::ui::Response> response;
  // A committed typed value or the reset value of an Alt-click.
  std::optional<float> value;
};

ReadoutResult editable_readout(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout);

// The same field for a value that opens it some other way (a double-click on
// a track header's readout): `open` starts it with `readout.editing`; it is
// shown, taking the keys, until Return, Escape or a click elsewhere.
ReadoutResult readout_field(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout,
                            bool open);
bool readout_field_open(widgets::Kit& kit, widgets::Id id);

}  // namespace davud_ui::mix_window::sends
