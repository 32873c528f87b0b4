#pragma once
// What the MIDI toolbar's articulation menu lists and sends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/clip.h"
#include "davud/model/track_articulation.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui::panels::midi_editor {

// The articulation's name, three spaces and its key's note name.
std::string articulation_label(const davud_model::track::Articulation& articulation);

// The edit cursor's distance in ticks from the clip's start, the cursor held
// inside the clip first; 0 when not positive.
std::int64_t cursor_ticks_in(const davud_model::session::Session& session, const davud_model::clip::Clip& clip);

// midi.articulation's parameters: the selected notes when there are any,
// else the cursor's place; `articulation` none for "None From Here".
nlohmann::ordered_json articulation_params(const davud_model::session::Session& session,
                                           const davud_model::clip::Clip& clip, std::uint64_t clip_id,
                                           std::optional<std::size_t> articulation,
                                           const std::vector<std::size_t>& selected);

}  // namespace davud_ui::panels::midi_editor
