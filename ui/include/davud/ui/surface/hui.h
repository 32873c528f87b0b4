#pragma once
// The HUI wire format: a reader that keeps the little state HUI spreads over
// two messages (zone selection, fader high bytes), and the encoders of what
// goes back to the surface.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/surface/key.h"

namespace davud_ui::surface::hui {

using Bytes = std::vector<std::uint8_t>;

class Reader {
public:
  std::optional<SurfaceEvent> read(std::span<const std::uint8_t> message);

  friend bool operator==(const Reader&, const Reader&) = default;

private:
  std::array<std::uint8_t, 8> high_{};
  std::uint8_t zone_ = 0;
};

struct Place {
  std::uint8_t zone = 0;
  std::uint8_t port = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// The LED and button address of a key; nothing for keys HUI does not have.
std::optional<Place> place_of(Key key);

// Four characters of a strip's name.
Bytes strip_name(std::uint32_t strip, std::string_view text);
// Ten characters of the main display in one zone.
Bytes main_display(std::uint32_t zone, std::string_view text);
// The timecode display: (digit, dot) pairs, first first.
Bytes counter(std::span<const std::pair<std::uint8_t, bool>> digits);
Bytes ring(std::uint32_t strip, RingStyle style, float value);
Bytes fader(std::uint32_t strip, float value);
Bytes meter(std::uint32_t strip, std::uint8_t left, std::uint8_t right);

}  // namespace davud_ui::surface::hui
