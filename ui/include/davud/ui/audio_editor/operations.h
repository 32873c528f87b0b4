#pragma once
// What the audio editor does to its clip: select, copy, cut, paste and any
// other sample-level edit, each one engine command run through the
// application so that it is an ordinary undo step. Also the pointer gesture
// that selects on the waveform.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/model/edit_state.h"
#include "davud/time/units.h"
#include "davud/ui/audio_editor/view.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::audio_editor {

// The edit selection within the clip when the clip's track is selected and
// the two overlap; none otherwise.
std::optional<davud_time::Range> selection_on_clip(const davud_model::session::EditState& edit, davud_model::TrackId track,
                                                   ClipSpan span);
// Where a paste lands: the selection's start kept inside the clip when the
// clip's track is selected (an empty selection is the cursor), else the clip start.
std::int64_t paste_position(const davud_model::session::EditState& edit, davud_model::TrackId track, ClipSpan span);

// Runs "clip.edit_audio" with `op` on the selection within the clip (the
// whole clip without one); the entries of `extra` come last and win. An
// error goes to the status line. True when the engine took it.
bool edit(AppCore& core, std::string_view op, const nlohmann::ordered_json& extra);
void select_all(AppCore& core);
void copy(AppCore& core);
// Cuts the selection within the clip; false when there was none to cut
// (nothing ran), true when a cut was tried.
bool cut_selection(AppCore& core);
void paste(AppCore& core);

// Which selection edge a pointer at x takes: the end when within 4 points
// and not farther than the start, else the start when within 4 points.
enum class Edge { None, Start, End };
Edge edge_at(float x, float start_x, float end_x) noexcept;

// The pointer as the selection gesture reads it in one frame.
struct Pointer {
  bool hovered = false;
  bool clicked = false;       // a primary click (or one made by keyboard)
  bool held = false;          // the button is held on the canvas
  bool pressed_now = false;   // the primary button went down this frame
  bool primary_down = false;
  std::optional<float> press_x;
  std::optional<float> latest_x;
  std::optional<float> click_x;
};

// Press, drag and click on the waveform: sets and clears the view's anchor,
// selects and moves the play position. True when the pointer lies on a
// selection edge (the horizontal resize arrow).
bool select_by_hand(AppCore& core, const Pointer& pointer, const OpenClip& open, View& view, float left);

}  // namespace davud_ui::audio_editor
