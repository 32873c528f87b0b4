#pragma once
// The one door through which the interface runs a named command
// (`SoundApp::run`): the fixed id sets it tests, the edit window's layout it
// reads, and the parameter and follow-up rules around the engine call.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/state/edit_layout.h"

namespace davud_ui {

// The edit window's layout, which the runner and the control server read:
// the timeline's width, whether the view stops following the playhead, the
// row scroll a zoom toggle returns to.
using EditLayout = edit_window::layout::EditLayout;

}  // namespace davud_ui

namespace davud_ui::app::commands {

// Ids that replace the open document.
bool switches_session(std::string_view id);
// The saves of the document: Save, Save As, Save a Copy, Save As Template.
bool saves_document(std::string_view id);
// Ids whose result must carry the live plug-in states: the commands that say
// they take them (saves, bounces, exports of tracks, track presets).
bool captures_plugin_states(std::string_view id);
// View commands that need to know how wide the timeline is.
bool needs_timeline_width(std::string_view id);

// The parameters with "width_px" added when the command needs it, the caller
// gave none and the timeline is wider than 100 points.
nlohmann::ordered_json with_timeline_width(std::string_view id, nlohmann::ordered_json params, float width);

// Where "transport.go_to_end" scrolls: the content's end at nine tenths of
// the visible width, never before 0.
std::int64_t end_scroll_target(std::int64_t content_end, float width, double samples_per_px);

}  // namespace davud_ui::app::commands
