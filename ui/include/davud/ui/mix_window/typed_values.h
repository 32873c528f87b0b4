#pragma once
// The console's parsers of typed levels and pan positions.

#include <optional>
#include <string_view>

namespace davud_ui::mix_window::sends {

// A typed level in dB: "-6", "-6,5 dB", "+3dB", "off", "-inf"; clamped to
// -144..+12 dB. None for anything that is not a finite decimal number.
std::optional<float> parse_db(std::string_view text);
// A typed pan: "L30", "<30", "30>", "R30", "-30", "0.5"; a number with a
// decimal point and at most 1 is a fraction, anything else a percentage.
// Clamped to -1..1; none when the text is no pan.
std::optional<float> parse_pan(std::string_view text);

}  // namespace davud_ui::mix_window::sends
