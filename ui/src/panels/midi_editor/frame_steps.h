#pragma once
// The NoteGrid frame's shared facts and the steps `show` runs in order:
// drawing, the grid and key gestures, the keyboard and the lane.

#include <cstdint>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/track_articulation.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/view.h"
#include "davud/ui/widgets/colours.h"

namespace davud_midi::sequence {
struct Sequence;
}

namespace davud_ui::panels::midi_editor {

// What one frame of the editor settled before drawing and handling input.
struct Frame {
  Layout layout;
  davud_model::clip::Clip clip;  // a copy taken at the frame's start
  const davud_midi::sequence::Sequence* sequence = nullptr;  // the copy's notes and events
  davud_model::TrackId track;
  bool track_found = false;
  bool track_selected = false;
  bool mpe = false;
  std::vector<davud_model::track::Articulation> articulations;
  widgets::Rgba track_colour;
  std::int64_t start_ticks = 0;
  std::int64_t length_ticks = 1;
  std::int64_t step = 240;
  double ppt = 1.0;
  float scroll_x = 0.0F;
  float scroll_y = 0.0F;
};

// The colours both themes give (light, dark) and the fixed ones.
namespace colours {
widgets::Rgba panel();
widgets::Rgba header();
widgets::Rgba title();
widgets::Rgba secondary();
widgets::Rgba accent();
widgets::Rgba playhead();
}  // namespace colours

// A note's hit rectangle: its start to its end but at least 3 points wide, its whole row.
davud_kit::layout::Rect hit_rect(const Frame& frame, std::int64_t start, std::int64_t length, int pitch);
// The topmost note whose hit rectangle holds (x, y), edges included.
std::optional<std::size_t> note_under(const Frame& frame, float x, float y);

// Rows, keys, grid lines, notes with the drag preview, cursors and articulation flags.
void draw_grid(const Host& host, const Frame& frame);
// Hover, press, drag, rubber band and click on the grid.
void note_pointer(const Host& host, davud_kit::ui::Context& kit, const Frame& frame);
// The key column: auditions and the sounding key.
void piano_keys(const Host& host, davud_kit::ui::Context& kit, const Frame& frame);
// Select all, the arrows and Delete.
void note_keys(const Host& host, const Frame& frame);
// The lane under the notes and its picker.
void lane(const Host& host, davud_kit::ui::Context& kit, const Frame& frame);

}  // namespace davud_ui::panels::midi_editor
