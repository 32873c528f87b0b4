#pragma once
// The Score Editor: the MIDI clip the edit selection points at, shown as
// notes on a grand staff. It only shows; notes are edited in the NoteGrid.
// The geometry rules are pure functions shared with the tests.

#include <cstdint>
#include <string_view>
#include <vector>

#include "davud/kit/ui/kit.h"

struct ImFont;

namespace davud_time::tempo {
class TempoMap;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::score_editor {

inline constexpr float kPointsPerTick = 0.07F;
inline constexpr float kNotationHeight = 230.0F;
inline constexpr float kMiddleC = 115.0F;  // from the notation's top
inline constexpr float kStepHeight = 6.0F;
inline constexpr std::size_t kMostBarLines = 2000;

// The diatonic step of a pitch from middle C (C4 = 60 is 0, D 1, the next C 7)
// and whether it is written as the sharp of that step.
struct Diatonic {
  int step = 0;
  bool sharp = false;
  friend bool operator==(const Diatonic&, const Diatonic&) = default;
};
Diatonic diatonic(int pitch);

// The steps that get a ledger line for a head on step s.
std::vector<int> ledger_steps(int step);
// Whether a head on step s has its stem up.
bool stem_up(int step);

// How a note of `length` ticks is drawn.
struct NoteShape {
  bool open_head = false;
  bool stem = false;
  int flags = 0;
  friend bool operator==(const NoteShape&, const NoteShape&) = default;
};
NoteShape shape_of(std::int64_t length);

// One bar line: its place from the clip's start in ticks and the song's bar number there.
struct BarLine {
  std::int64_t at = 0;
  std::int64_t bar = 1;
  friend bool operator==(const BarLine&, const BarLine&) = default;
};
// The bar lines of a clip that starts at `clip_start_tick` and is `length`
// ticks long: from its own start, one meter's bar apart, through its end
// (at most 2000).
std::vector<BarLine> bar_lines(const davud_time::tempo::TempoMap& tempo, std::int64_t clip_start_tick,
                               std::int64_t length);

// The treble clef, U+1D11E (beyond the first 65,536 code points), drawn at
// 36 points from the font family "music" when a face holds it.
inline constexpr char32_t kTrebleClefCode = 0x1D11E;
inline constexpr std::string_view kTrebleClef = "\U0001D11E";
inline constexpr float kClefSize = 36.0F;
// The face that draws the clef at `size` and the middle and size of its inked
// box from the pen's top-left corner; no font when no face holds it.
struct ClefGlyph {
  ImFont* font = nullptr;
  float centre_x = 0.0F;
  float centre_y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
};
ClefGlyph treble_clef_glyph(float size);

// Draws the window when it is open; its close button closes it.
void show(AppCore& core, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels::score_editor
