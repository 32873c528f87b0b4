#pragma once
// The popup menu of a track, opened from its header: track commands, folder
// moves, the track height and the track colour. The items a track gets and
// what they run are plain data built from the session; the drawing runs them
// through the application. Items act on the selected tracks when the clicked
// track is among them, else on it alone.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/look/theme.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::tracks {

// The selected tracks when t is selected, else t alone.
std::vector<davud_model::TrackId> menu_targets(const davud_model::session::Session& session, davud_model::TrackId t);

// One plain item of the menu: a command with its parameters, or the
// in-place rename of the clicked track's name plate.
struct TrackMenuItem {
  std::string label;  // English, translated when drawn
  std::string command;  // empty for "Rename..."
  nlohmann::ordered_json params;
  bool select_first = false;  // the targets are selected before it runs
  bool separator_after = false;
};
// The plain items in their order, those the track does not get left out.
std::vector<TrackMenuItem> track_menu_items(const davud_model::session::Session& session, davud_model::TrackId t);

// The folders the targets may move into: (folder id, name), in session order.
std::vector<std::pair<davud_model::TrackId, std::string>> folder_choices(const davud_model::session::Session& session,
                                                                        davud_model::TrackId t);

// The preset size (1..7) nearest the track's height, ties to the smaller; none without the track.
std::optional<int> current_size(const davud_model::session::Session& session, davud_model::TrackId t);

// The sixteen colours of the track palette.
const std::array<theme::TrackColour, 16>& menu_palette();

// The menu's contents, drawn inside an open popup every frame it is open.
void track_context_menu(AppCore& core, davud_model::TrackId t);

// Asks the track's name plate to start renaming on the next frame, and takes that request.
void request_rename(AppCore& core, davud_model::TrackId t);
bool take_rename_request(AppCore& core, davud_model::TrackId t);

}  // namespace davud_ui::edit_window::tracks
