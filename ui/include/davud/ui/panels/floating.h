#pragma once
// The pass that draws the main window's floating windows each frame, in a
// fixed order: the Large Time Display, the loose transport, About and
// Project Info; and the rules by which a processor slot's window is named,
// placed and, for a hosted plug-in, handed to the plug-in's own editor.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels {

// The slot numbers beyond the inserts: the instrument and the track's curve EQ.
inline constexpr std::uint64_t kInstrumentSlot = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t kCurveEqSlot = kInstrumentSlot - 1;

// 0 for the instrument; 22 points a slot up to slot 12 (264 points).
float cascade_offset(std::uint64_t slot);
// "Vox · insert 3", "Vox · instrument", "Vox · curve EQ".
std::string short_title(std::string_view track_name, std::uint64_t slot);
// The short title, " · " and the processor's name.
std::string full_title(std::string_view track_name, std::uint64_t slot, std::string_view processor);
// The key under which an OS window keeps its place: "plugin-<track>-<slot>".
std::string window_key(std::uint64_t track, std::uint64_t slot);
// Hosted plug-ins' ids begin with "clap:", "vst3:" or "au:".
bool hosted(std::string_view processor_id);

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

void floating(SoundApp& app, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels
