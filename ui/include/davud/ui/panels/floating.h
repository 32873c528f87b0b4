#pragma once
// The rules by which a processor slot's window is named, placed and, for a
// hosted plug-in, handed to the plug-in's own editor.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "davud/ui/plugins/editor_opening.h"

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

// The steps of a hosted plug-in's editor, with the editor's opening.
using app::editor_opening::EditorStep;
using app::editor_opening::editor_step;

}  // namespace davud_ui::panels
