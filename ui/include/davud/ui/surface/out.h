#pragma once
// Feedback to the surfaces: what each strip, light and the counter show, and
// the writer that sends it, only what changed since it was last sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/surface/act.h"
#include "davud/ui/surface/key.h"

namespace davud_ui::surface::out {

struct Strip {
  std::optional<TrackId> track;
  std::string name;
  std::string text;
  RingStyle ring = 2;
  float knob = 0;
  float meter_left = -144;
  float meter_right = -144;
  float fader = 0;
  bool armed = false;
  bool soloed = false;
  bool muted = false;
  bool selected = false;
  bool not_read = false;
};

enum class Lit : std::uint8_t { Off, On, Blink };

struct CounterText {
  std::array<char, 10> chars{};  // index 0 the rightmost character
  std::array<bool, 10> dots{};
};

Strip strip(const Scene& scene, std::optional<std::size_t> device, std::uint32_t index, bool held);
std::vector<std::pair<Key, Lit>> lights(const Scene& scene);
CounterText counter_text(const Scene& scene);
// Display text: printable ASCII kept, Latin-1 letters folded to their base
// letter, control characters dropped, anything else a space.
std::string fold(std::string_view utf8);

// The feedback pass: sends to every surface what changed, and the answers of
// learned bindings. True when changes are left for the next frame.
bool send(Scene& scene);

}  // namespace davud_ui::surface::out
