#pragma once
// An open window of a hosted plug-in is first a request for the plug-in's
// own editor: opened as soon as the plug-in offers one, waited for a little
// while it loads, and the program's generic window when none comes or the
// opening fails. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/ui/memory.h"
#include "davud/ui/plugins/preset_bar.h"

namespace davud_ui::app::editor_opening {

// What the processor window does this frame.
struct Opening {
  bool draw = false;                   // draw the generic window
  bool keep = true;                    // the window stays in the open list
  bool repaint = false;                // ask for another frame (still waiting)
  std::optional<std::string> warning;  // replaces the status text (not counted as a new warning)
};

// What an open window of a hosted plug-in does this frame.
enum class EditorStep : std::uint8_t {
  EditorShowing,  // its own editor is open: the entry goes, nothing is drawn
  OpenEditor,     // open the editor under the guardian's watch
  Wait,           // no editor yet: keep the entry, draw nothing, ask for another frame
  Draw,           // the program's generic window
};
// `has_editor`/`editor_open` are the player's answers (false without a
// player); `waited` the seconds since the editor was first wanted.
EditorStep editor_step(bool has_editor, bool editor_open, double waited);

// The status line's words for a plug-in editor that did not open: the
// plug-in's name, then the reason the host gave in the interface's language.
std::string refused_text(std::string_view name, std::string_view reason);

// One frame for the window of (track, slot) showing plug-in `name` at input
// time `now`: the asked time and the failed flag live in `memory`; `host` is
// the audio side's editors, none without audio.
Opening open_hosted_editor(davud_kit::ui::Memory& memory, preset_bar::EditorHost* host, davud_model::TrackId track,
                           std::size_t slot, std::string_view name, double now);

}  // namespace davud_ui::app::editor_opening
