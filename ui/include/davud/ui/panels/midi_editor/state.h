#pragma once
// What the NoteGrid and the other MIDI windows keep between frames: plain
// records owned by the application object, reset with the document.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/kit/layout/rect.h"
#include "davud/model/ids.h"

namespace davud_ui::panels::midi_editor {

// The preview note that sounds now.
struct Audition {
  davud_model::TrackId track;
  double started = 0.0;  // input-clock seconds
  std::uint8_t pitch = 0;
};

// The running note drag.
struct NoteDrag {
  std::size_t grabbed = 0;
  std::pair<float, float> origin{0.0F, 0.0F};
  std::int64_t delta_ticks = 0;
  std::int64_t delta_semitones = 0;
  bool resize = false;
};

enum class LaneKind : std::uint8_t { Velocity = 0, PitchBend = 1, Pressure = 2, Controller = 3 };

// What the lane under the notes shows.
struct Lane {
  LaneKind kind = LaneKind::Velocity;
  std::uint8_t number = 0;  // the controller's number for Controller
  friend bool operator==(const Lane&, const Lane&) = default;
};

// The last point the running lane stroke wrote.
struct LanePoint {
  std::int64_t tick = 0;
  std::int32_t value = 0;
};

// One control as it was drawn last, in window points, for the control
// server's report.
struct DrawnControl {
  std::string label;
  davud_kit::layout::Rect rect;
};

// The Articulations window's working copy: open while `rows` holds a list.
struct ArticulationDraft {
  davud_model::TrackId track;
  std::optional<std::vector<std::pair<std::string, std::uint8_t>>> rows;
  // Its controls in the last frame it was shown (row controls numbered from 1).
  std::vector<DrawnControl> drawn;
};

struct MidiEditorState {
  std::optional<davud_model::ClipId> clip;
  std::optional<Audition> audition;
  std::optional<LanePoint> last_point;
  std::vector<std::size_t> selected;
  ArticulationDraft articulations;
  // The MIDI Keyboard window's own fields; the NoteGrid leaves them alone.
  std::optional<std::string> keyboard_text;
  std::uint32_t keyboard_value = 0;
  std::uint8_t keyboard_low = 0;
  std::uint8_t keyboard_high = 0;
  std::uint8_t keyboard_velocity = 100;
  std::optional<NoteDrag> drag;
  std::optional<std::pair<float, float>> marquee;
  float scroll_y = 0.0F;  // points, from the top of pitch 127's row
  float zoom = 0.0F;      // 0 reads as 1
  float scroll_x = 0.0F;  // ticks from the clip's start
  Lane lane;
  // Where the editor was drawn last and at how many points per tick, for the
  // control server's report.
  std::optional<davud_kit::layout::Rect> drawn;
  double drawn_ppt = 0.0;
  // The note grid's rectangle and the toolkit frame it was last drawn in: the
  // keys it takes for itself (Cmd+A over it) are left alone by the shortcuts.
  std::optional<davud_kit::layout::Rect> grid_drawn;
  int grid_frame = -1;
  // The toolbar's articulation button and its menu's items, as last drawn.
  std::vector<DrawnControl> toolbar_drawn;
};

}  // namespace davud_ui::panels::midi_editor
