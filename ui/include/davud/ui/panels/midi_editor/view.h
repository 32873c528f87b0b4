#pragma once
// The NoteGrid's arithmetic: grid steps in ticks, the panel's layout, the
// view's zoom and scroll, the rows and ticks under a point, and the length a
// resize drag gives. Pure functions; the editor and its tests share them.

#include <cstdint>
#include <optional>
#include <string>

#include "davud/kit/layout/rect.h"
#include "davud/time/grid.h"

namespace davud_ui::panels::midi_editor {

inline constexpr std::int64_t kTicksPerQuarter = 960;
inline constexpr std::int64_t kTicksPerBar = 3840;
inline constexpr float kRowHeight = 9.0F;
inline constexpr float kHeaderHeight = 22.0F;
inline constexpr float kKeyColumn = 48.0F;
inline constexpr float kKeyWidth = 46.0F;
inline constexpr float kKeyboardHeight = 128.0F * kRowHeight;
inline constexpr float kMinZoom = 1.0F;
inline constexpr float kMaxZoom = 64.0F;
// The narrowest a note is drawn and hit, however far out the view is.
inline constexpr float kNoteMinWidth = 3.0F;

// The editor's grid step: a note value's length (dotted adds half, a triplet
// takes two thirds with the remainder dropped); 240 for any other grid.
std::int64_t grid_step_ticks(const davud_time::grid::GridValue& grid);
// The toolbar's Quantize step: as above, the triplet's two thirds taken as
// (2t x 21846) >> 16.
std::int64_t quantize_step_ticks(const davud_time::grid::GridValue& grid);

// The length a resize drag commits and shows: never below the smaller of the
// note's own length and one grid step, never below 1 tick.
std::int64_t resized_length(std::int64_t length, std::int64_t delta_ticks, std::int64_t step);

// "C3" for 60, "C-2" for 0, "G8" for 127; black keys as sharps.
std::string note_name(int pitch);

// Where the parts of the panel lie, in points.
struct Layout {
  davud_kit::layout::Rect panel;

  float grid_left() const { return panel.left + kKeyColumn; }
  float grid_right() const { return panel.right - 4.0F; }
  float grid_top() const { return panel.top + kHeaderHeight; }
  float grid_bottom() const { return panel.bottom - 68.0F; }
  float grid_width() const { return grid_right() - grid_left(); }
  float grid_height() const { return grid_bottom() - grid_top(); }
  float lane_top() const { return panel.bottom - 64.0F; }
  float lane_bottom() const { return panel.bottom - 2.0F; }
  // Whole rows that fit into the grid.
  int rows() const;
  // The top of the row of `pitch` with the view scrolled by `scroll_y`.
  float row_top(int pitch, float scroll_y) const;
};

// The view as stored between frames and as used in one frame.
struct View {
  float zoom = 1.0F;
  float scroll_x = 0.0F;  // ticks
  float scroll_y = 0.0F;  // points
};

// Points per tick: at zoom 1 the clip fills the grid's width.
double points_per_tick(float zoom, float grid_width, std::int64_t length_ticks);

// The vertical scroll that brings the middle of the notes (48..72 without
// notes) to the middle of the grid.
float centred_scroll_y(int rows, int lowest, int highest);

// What the toolkit gave this frame for the view, while the pointer was over
// the grid or the lane.
struct ViewInput {
  float pointer_x = 0.0F;
  float dx = 0.0F;
  float dy = 0.0F;
  float zoom_factor = 1.0F;
};

// The frame's view from the stored one: zoom clamped to 1..64, the scroll and
// zoom of `input` applied (the tick under the pointer kept in place), then
// both scrolls clamped into the clip and the keyboard.
View settle_view(View stored, const Layout& layout, std::int64_t length_ticks, const std::optional<ViewInput>& input);

// The pitch whose row holds y (0..127).
int pitch_at(const Layout& layout, float y, float scroll_y);
// The tick (from the clip's start) under x, floored, 0 when negative.
std::int64_t tick_at(const Layout& layout, float x, double ppt, float scroll_x);
// The x of tick t.
float x_of(const Layout& layout, double t, double ppt, float scroll_x);

}  // namespace davud_ui::panels::midi_editor
