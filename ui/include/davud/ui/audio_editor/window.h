#pragma once
// The audio editor as the main area of the program window: header with the
// Close key and the effect row, ruler, controls row, waveform canvas, cut
// notice and status line; and the keys it takes before the program's own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "davud/model/session.h"
#include "davud/time/units.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/records/shortcuts/chord.h"
#include "davud/ui/synthetic_input.h"

namespace davud_ui {
struct AppCore;
class Window;
}  // namespace davud_ui

namespace davud_ui::audio_editor {

// The left part of the status line: the selection within the clip, or the
// cursor and the clip's span.
std::string status_text(const davud_model::session::Session& session, const OpenClip& open);
// The cut notice with its remaining whole seconds.
std::string cut_notice_text(double remaining);

// What the editor asks of the application beyond its core: the scripted
// input (its wheel zoom), and playback from `start` looping in `loop`.
struct Host {
  const synthetic::Feed& input;
  std::function<void(std::int64_t start, davud_time::Range loop)> play_looped;
};

// One frame of the editor over the rest of the current window. Closes the
// editor when its clip cannot be edited (drawing nothing), on Close and on Esc.
void show(AppCore& core, const Host& host, Window& window);

// The keys the open editor takes before the program's own: Ctrl+A, C, V, X,
// Delete and Space. False when the editor is closed or does not take the key.
bool take_key(AppCore& core, const Host& host, shortcuts::Key key, const shortcuts::Modifiers& modifiers);

}  // namespace davud_ui::audio_editor
