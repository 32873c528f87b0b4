#pragma once
// One large console-style transport key: lit while pressed, flashing for a
// moment when its command ran from the keyboard, fading out afterwards.

#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_ui::toolbar {

// Which key, and for Play and Record whether the face of the active state is wanted.
struct KeyArt {
  enum class Key : std::uint8_t { ReturnToZero, End, Stop, Play, Record };
  Key key = Key::Stop;
  bool active = false;
  friend bool operator==(const KeyArt&, const KeyArt&) = default;
};
// "rtz", "end", "stop", "play", "record".
std::string_view icon_of(KeyArt::Key key);

inline constexpr double kFlashSeconds = 0.13;
inline constexpr double kFadeSeconds = 0.45;

// The two times a key keeps (input-clock seconds): its last tap, and the last
// moment it was held lit.
struct LampTimes {
  std::optional<double> tap;
  std::optional<double> lamp;
  friend bool operator==(const LampTimes&, const LampTimes&) = default;
};
struct Lamp {
  float level = 0.0F;   // 0 dark .. 1 fully lit
  bool held = false;    // flashing or pressed by the pointer
  bool repaint = false; // another frame is needed for the flash to end or the lamp to fade
};
// One frame of a key's lamp at time `now`.
Lamp lamp_step(LampTimes& times, double now, bool tap, bool pointer_held);

struct KeyOutcome {
  davud_kit::ui::Response response;
  bool wants_frame = false;
};
// Draws one 48 x 48 key at the layout cursor of the current region. `lit`
// (the key's function is running) selects the lit face and the selected
// accessibility state; `hover` is English (shown translated, named as is);
// `tap` is true on the frame the key's command ran from the keyboard. The
// key takes its click beneath a popup that lets clicks through, leaving it open.
KeyOutcome acrylic_key(davud_kit::ui::Context& kit, KeyArt art, bool lit, std::string_view hover, bool tap);

}  // namespace davud_ui::toolbar
