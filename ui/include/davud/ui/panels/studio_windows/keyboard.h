#pragma once
// The MIDI Keyboard window: a 37-key piano played with the pointer. The
// pointer's height on a key sets how hard it plays; dragging across the keys
// plays each key entered. Above the keys: the sound, the octave range, the
// velocity and the switch for writing each key into the edited MIDI clip.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::studio_windows {
struct Host;
}

namespace davud_ui::panels::studio_windows {

struct PianoKey {
  widgets::Rect rect;
  std::uint8_t note = 0;
  bool black = false;
  friend bool operator==(const PianoKey&, const PianoKey&) = default;
};

// 22 white keys across `area` from `lowest` on (36 semitones, at most note
// 127): white keys in ascending order, then the black ones.
std::vector<PianoKey> key_rects(const widgets::Rect& area, std::uint8_t lowest);
// The key under the point, black keys first; edges count as inside.
std::optional<PianoKey> key_at(const std::vector<PianoKey>& keys, float x, float y);

// "C3" for note 60, "C-1" for note 12.
std::string c_name(std::uint8_t note);
// The stepper's text for an octave shift: "C2 - C5" at 0.
std::string octave_text(int octave);
// The lowest key for an octave shift: 48 + 12 * octave, within 0..91.
std::uint8_t lowest_note(int octave);
// A press at `t` (0 top, 1 bottom edge of the key) plays 55 % to 100 % of
// the set velocity, never below 1.
std::uint8_t press_velocity(float t, std::uint8_t set);
// The velocity slider's value for a pointer at x over a slider from `left`, `width` wide.
std::uint8_t slider_velocity(float x, float left, float width);

void paint_keys(const std::vector<PianoKey>& keys, bool pressed, std::optional<std::uint8_t> note);

// The window's content at the given width.
void keyboard(const Host& host, widgets::Kit& kit, float width);

}  // namespace davud_ui::panels::studio_windows
