#pragma once
// The BPM editor row under the pointer: a click on an empty place adds a
// tempo, Alt+click or a double-click on a tempo point removes it, a drag
// from a point moves it and a drag from elsewhere draws a pencil stroke;
// each ends as one "event.tempo_edit" command, one undo step. The stroke in
// progress lives in the id memory under "tempo_stroke".

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "davud/ui/state/edit_layout.h"
#include "davud/ui/edit_window/tempo_graph.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::rulers {

// The parameters of "event.tempo_edit" a click runs, or none: `near` the
// tempo point under the pointer, (tick, bpm) the pointer's place.
std::optional<nlohmann::ordered_json> tempo_click_command(bool double_click, bool alt,
                                                          std::optional<std::int64_t> near, std::int64_t tick,
                                                          double bpm);

// Draws the editor in `row` and handles its clicks and drags.
void tempo_editor(AppCore& core, ImDrawList& painter, const layout::Rect& timeline, const layout::Rect& row);

}  // namespace davud_ui::edit_window::rulers
