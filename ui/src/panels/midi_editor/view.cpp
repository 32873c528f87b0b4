/*
 * Converts between ticks, pitches and screen points for the note grid and keeps its zoom and
 * scroll within bounds. Horizontal scroll is in ticks and vertical scroll in points, a difference
 * the conversions all rely on. settle_view turns stored values and pointer input into a valid
 * view, while points_per_tick gives the scale that tick_at and x_of need.
 */
#include "davud/ui/panels/midi_editor/view.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace davud_ui::panels::midi_editor {

namespace {

// The plain length of a note value at 960 ticks to the quarter; a bar counts 3840.
std::int64_t plain_ticks(davud_time::grid::NoteValue value) {
  using davud_time::grid::NoteValue;
  switch (value) {
    case NoteValue::Bar:
    case NoteValue::Whole: return 3840;
    case NoteValue::Half: return 1920;
    case NoteValue::Quarter: return 960;
    case NoteValue::Eighth: return 480;
    case NoteValue::Sixteenth: return 240;
    case NoteValue::ThirtySecond: return 120;
    case NoteValue::SixtyFourth: return 60;
  }
  return 240;
}

constexpr std::int64_t kOtherGrid = 240;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// A dotted eighth gives 480 + 240 = 720 ticks and a triplet eighth 480 * 2 / 3 = 320.
std::int64_t grid_step_ticks(const davud_time::grid::GridValue& grid) {
  const auto* note = std::get_if<davud_time::grid::Note>(&grid.payload);
  if (note == nullptr) return kOtherGrid;
  std::int64_t t = plain_ticks(note->value);
  if (note->dotted) t += t / 2;
  if (note->triplet) t = t * 2 / 3;
  return t;
}

std::int64_t quantize_step_ticks(const davud_time::grid::GridValue& grid) {
  const auto* note = std::get_if<davud_time::grid::Note>(&grid.payload);
  if (note == nullptr) return kOtherGrid;
  std::int64_t t = plain_ticks(note->value);
  if (note->dotted) t += t / 2;
  // Takes two thirds in fixed point, as 21846 / 65536 is just over a third. For an eighth, 960 *
  // 21846 >> 16 gives 320; a factor just under a third would cut that to 319.
  if (note->triplet) t = (2 * t * 21846) >> 16;
  return t;
}

std::int64_t resized_length(std::int64_t length, std::int64_t delta_ticks, std::int64_t step) {
  // A note cannot be shrunk below one step, or below its own length if it is already shorter. With
  // a step of 240, a length of 480 less 400 gives 240, and a length of 100 less 50 stays 100.
  return std::max({length + delta_ticks, std::min(length, step), std::int64_t{1}});
}

std::string note_name(int pitch) {
  static constexpr std::array<const char*, 12> kNames = {"C", "C#", "D", "D#", "E", "F",
                                                         "F#", "G", "G#", "A", "A#", "B"};
  const int cls = ((pitch % 12) + 12) % 12;
  // The octave offset makes pitch 60 read C3 and pitch 0 read C-2.
  return std::string(kNames[static_cast<std::size_t>(cls)]) + std::to_string(pitch / 12 - 2);
}

int Layout::rows() const { return std::max(0, static_cast<int>(std::floor(grid_height() / kRowHeight))); }

float Layout::row_top(int pitch, float scroll_y) const {
  // Pitch 127 is the top row, so y grows as pitch falls.
  return grid_top() + kRowHeight * static_cast<float>(127 - pitch) - scroll_y;
}

// Zoom 1 fits the whole length into the grid's width. An empty clip counts as one tick to avoid
// dividing by zero.
double points_per_tick(float zoom, float grid_width, std::int64_t length_ticks) {
  return static_cast<double>(zoom) * (static_cast<double>(grid_width) /
                                      static_cast<double>(std::max<std::int64_t>(length_ticks, 1)));
}

float centred_scroll_y(int rows, int lowest, int highest) {
  // With 20 rows and notes from 60 to 64, it scrolls 127 - 10 - 62 = 55 rows down. The result can
  // lie outside the keyboard; settle_view clamps it.
  return static_cast<float>(127 - rows / 2 - (lowest + highest) / 2) * kRowHeight;
}

// Repairs the stored values first, then applies panning and zooming, and clamps the scroll last,
// because its limits depend on the final zoom.
View settle_view(View stored, const Layout& layout, std::int64_t length_ticks, const std::optional<ViewInput>& input) {
  View view;
  view.zoom = std::clamp(finite_or(stored.zoom, 1.0F), kMinZoom, kMaxZoom);
  view.scroll_x = finite_or(stored.scroll_x, 0.0F);
  view.scroll_y = finite_or(stored.scroll_y, 0.0F);
  const std::int64_t length = std::max<std::int64_t>(length_ticks, 1);
  const float width = layout.grid_width();
  if (input) {
    const double ppt = points_per_tick(view.zoom, width, length);
    view.scroll_y -= input->dy;
    if (ppt > 0.0) view.scroll_x -= static_cast<float>(input->dx / ppt);
    if (std::isfinite(input->zoom_factor) && input->zoom_factor != 1.0F) {
      const float zoomed = std::clamp(view.zoom * input->zoom_factor, kMinZoom, kMaxZoom);
      const double new_ppt = points_per_tick(zoomed, width, length);
      const double d = input->pointer_x - layout.grid_left();
      // Keeps the tick under the pointer in place while zooming. With the pointer 200 points into
      // the grid and the scale going from 0.5 to 1, the scroll moves by 400 - 200 = 200 ticks.
      if (ppt > 0.0 && new_ppt > 0.0) view.scroll_x += static_cast<float>(d / ppt - d / new_ppt);
      view.zoom = zoomed;
    }
  }
  const double ppt = points_per_tick(view.zoom, width, length);
  const double visible = ppt > 0.0 ? width / ppt : static_cast<double>(length);
  // Zero when the whole clip fits in the grid, which pins the view to the start.
  const float max_x = static_cast<float>(std::max(0.0, static_cast<double>(length) - visible));
  // Checked for finiteness again because the input may have spoiled the value, and std::clamp
  // would let a NaN through.
  view.scroll_x = std::clamp(finite_or(view.scroll_x, 0.0F), 0.0F, max_x);
  view.scroll_y = std::clamp(finite_or(view.scroll_y, 0.0F), 0.0F,
                             std::max(0.0F, kKeyboardHeight - layout.grid_height()));
  return view;
}

int pitch_at(const Layout& layout, float y, float scroll_y) {
  // The row is limited before it becomes an int, as converting a float beyond the int range is
  // undefined. A y just above the grid gives row -1, then 128, which is clamped to pitch 127.
  const float row = std::floor((y - layout.grid_top() + scroll_y) / kRowHeight);
  return std::clamp(127 - static_cast<int>(std::clamp(row, -1.0F, 1000.0F)), 0, 127);
}

std::int64_t tick_at(const Layout& layout, float x, double ppt, float scroll_x) {
  if (!(ppt > 0.0)) return 0;
  const double t = std::floor(static_cast<double>(x - layout.grid_left()) / ppt + static_cast<double>(scroll_x));
  if (!std::isfinite(t) || t <= 0.0) return 0;
  // The cap lies a little below the 64-bit maximum, so the cast cannot overflow.
  return t >= 9.0e18 ? std::int64_t{9'000'000'000'000'000'000} : static_cast<std::int64_t>(t);
}

float x_of(const Layout& layout, double t, double ppt, float scroll_x) {
  // The scroll is subtracted in double precision before the narrowing to float, so notes far into
  // a long clip keep their exact place.
  return layout.grid_left() + static_cast<float>(ppt * (t - static_cast<double>(scroll_x)));
}

}  // namespace davud_ui::panels::midi_editor
