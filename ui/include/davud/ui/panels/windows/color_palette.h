#pragma once
// The Color Palette window: paints the selected tracks or clips with one of
// the 16 track colours, marks the colour the target already has, and holds
// the timeline's track tint.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/model/color.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

// The colour the paint target has now: the first selected track's, or the
// first selected clip's own colour, else its track's.
std::optional<davud_model::Rgb> current_colour(const davud_model::session::Session& session, bool clips);
// "1 selected", "0 selected", "2 selected".
std::string selected_count_text(std::size_t count);
// The paint command for swatch `index`: ("track.color", {"color": i}) or ("clip.color", {"color": [r, g, b]}).
std::pair<std::string, nlohmann::ordered_json> paint_command(std::size_t index, bool clips);

void color_palette(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
