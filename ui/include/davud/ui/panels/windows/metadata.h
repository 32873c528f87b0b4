#pragma once
// The Metadata window: the main facts of the open project and its notes.
// Typing in the notes is one undo step per edit run of the field, so undoing
// another command never drops what was typed.

#include <cstdint>
#include <string>
#include <string_view>

#include "davud/time/timecode.h"
#include "davud/ui/widgets/region.h"

namespace davud_engine {
class Engine;
}
namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

inline constexpr std::string_view kNotesStep = "Project Notes";

std::string_view frame_rate_label(davud_time::timecode::FrameRate rate);
// Clips of the active clip sets, over all tracks.
std::size_t active_clip_count(const davud_model::session::Session& session);

// Writes the notes as part of an edit run: the first change of a run is a new
// undo step; later ones fold into it while it is still the newest step.
// `run` is the undo depth the run's step left, 0 when no run is open.
void write_notes(davud_engine::Engine& engine, std::string text, std::size_t& run);

void metadata(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
