#pragma once
// The Mackie Control (and extender) wire format: the decoder of what a
// surface sends and the encoders of what goes back. Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "davud/ui/surface/key.h"

namespace davud_ui::surface::mcu {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t model_main = 0x14;
inline constexpr std::uint8_t model_extender = 0x15;

// One whole message (any channel) to its event; nothing for what is not one.
std::optional<SurfaceEvent> decode(std::span<const std::uint8_t> message);

// The note of a button and of its LED; nothing for HUI-only keys and for
// strip keys of strip 8 or more.
std::optional<std::uint8_t> note_of(Key key);

// LCD text at a position (0..111; 56 starts the lower row).
Bytes display(std::uint8_t model, std::uint32_t offset, std::string_view text);
// The 14-bit fader value of a 0..1 position.
std::uint16_t fourteen(float value);
Bytes fader(std::uint32_t strip, float value);
Bytes ring(std::uint32_t strip, RingStyle style, float value);
// The meter step 0..12 of a level in dB.
std::uint8_t meter_step(float db);
Bytes meter(std::uint32_t strip, std::uint8_t step);
// One timecode digit (position 0..9).
Bytes digit(std::uint32_t position, char character, bool dot);
// The two-character assignment display.
Bytes assignment(char first, char second);

// The 7-segment code of a character (shared with the assignment display).
std::uint8_t char_code(char character);

}  // namespace davud_ui::surface::mcu
