#pragma once
// The controls row of the audio editor: the volume key with its floating
// gain fader, and the Fade In and Fade Out keys that fade on a click or are
// dragged into the waveform to shape a fade. Each commit is one
// "clip.edit_audio" step.

#include <cstdint>
#include <optional>
#include <string>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/audio_editor/view.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::audio_editor {

using KeyRect = davud_kit::layout::Rect;

// A fade being dragged out of its key.
struct FadeShape {
  std::int64_t start = 0;
  std::int64_t end = 0;
  float bend = 0.0F;

  friend bool operator==(const FadeShape&, const FadeShape&) = default;
};

// Memory keys shared by every clip.
davud_kit::ui::Id volume_open_id() noexcept;
davud_kit::ui::Id volume_db_id() noexcept;
davud_kit::ui::Id fade_shape_id(bool is_fade_in) noexcept;

// The fader's value after a vertical drag of `dy` points: +24 dB over 70
// points upward, a tenth of that with Ctrl, within ±24 dB.
float fader_after_drag(float db, float dy, bool ctrl) noexcept;
// "Volume +3.0 dB".
std::string volume_message(float db);
// The fade a drag shapes with the pointer at `pointer` (its sample kept in
// the clip) and height y, over a waveform area with vertical middle `middle`
// and half height `half`: above the middle bends towards a full curve.
FadeShape fade_shape(bool is_fade_in, std::int64_t pointer, ClipSpan span, float y, float middle, float half) noexcept;
// Prints a gain change into the selection within the clip (the whole clip
// without one); nothing below 0.05 dB. The status line says what happened.
void commit_gain(AppCore& core, float db);

// The gain fader: 60 × 174 points at the layout cursor. True when the value
// is to be committed (its drag ended or it was double-clicked).
bool gain_fader(davud_kit::ui::Context& kit, float& db);

// Where the fade keys find the waveform: the area and the clip's view.
struct WaveGeometry {
  KeyRect area;
  View view;
};

void volume_key(AppCore& core, davud_kit::ui::Context& kit, const KeyRect& rect);
void fade_key(AppCore& core, davud_kit::ui::Context& kit, const KeyRect& rect, bool is_fade_in,
              const WaveGeometry& wave);

}  // namespace davud_ui::audio_editor
