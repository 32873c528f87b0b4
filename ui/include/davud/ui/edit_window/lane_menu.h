#pragma once
// The popup menu of a track lane: the clip operations that fit the clip under
// the pointer when the menu opened (MIDI note edits, re-time, mute, locks, the
// file's folder, rename, delete), or "Paste" alone on an empty spot.
//
//   lane_menu(host, lane_id, track, response, timeline_left);   // every frame, per lane
//
// The items, their states and the commands they run are plain data built from
// one session snapshot each frame, so the menu never shows a stale state; the
// drawing only walks them. Actions go through the application's command path.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/host.h"

namespace davud_ui::edit_window {
class GestureHost;
}

namespace davud_ui::edit_window::input {

// Whether a menu item acts on the clip as part of the edit selection: listed
// among the selected clips, or (with none listed) on a selected track and
// overlapping the time selection.
bool clip_in_selection(const davud_model::session::Session& session, davud_model::ClipId clip);
// The clips the MIDI items act on: the selection's MIDI clips when the clip
// belongs to it, always ending with the clip itself.
std::vector<davud_model::ClipId> midi_targets(const davud_model::session::Session& session, davud_model::ClipId clip);
// How many notes a finished event command reports: "notes", else "removed", else 0.
std::uint64_t result_count(const nlohmann::ordered_json& result);

// One command an item runs.
struct MenuStep {
  std::string command;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
};

enum class ItemKind : std::uint8_t { Button, Submenu, Header, Separator };
// What becomes of the status line after the item ran.
enum class Report : std::uint8_t {
  Nothing,     // results dropped (a failure already shows through the command path)
  ErrorAgain,  // a failure's text is set once more
  Count,       // MIDI items: the error text, or `result_text` with the note count
};
// What an item does beside its commands.
enum class ItemAction : std::uint8_t { None, Reveal, Rename, Humanize };

struct MenuItem {
  std::string label;  // English, translated when drawn (runtime texts are not)
  ItemKind kind = ItemKind::Button;
  bool selected = false;
  bool enabled = true;
  bool button_row = false;    // a button of a horizontal row (velocity rows)
  bool same_line = false;     // drawn beside the item before it
  std::string tooltip;        // hover text; when disabled, the reason
  bool tooltip_literal = false;  // a path: shown as it is
  bool closes = false;
  std::vector<MenuStep> steps;  // run in order
  Report report = Report::Nothing;
  std::string result_text;  // "{n}" stands for the note count
  ItemAction action = ItemAction::None;
  std::string path;  // Reveal: the resolved file; Rename: the name the dialog starts from
  std::vector<MenuItem> children;  // Submenu contents
};

// The menu for one frame. `document` is the path of the project file, none
// for a project never saved.
std::vector<MenuItem> clip_menu_items(const davud_model::session::Session& session, bool has_clip,
                                      davud_model::ClipId clip, const std::optional<std::string>& document);

// Runs an item's commands and answers the new status text (none to leave it).
// `seed` goes into the Humanize items' parameters.
std::optional<std::string> run_menu_item(GestureHost& host, const MenuItem& item, std::uint64_t seed);

// The clip the menu refers to: the topmost clip of the track's active version
// at `at`; none without a pointer sample.
std::optional<davud_model::ClipId> menu_clip_at(const davud_model::track::Track& track, std::optional<std::int64_t> at);
// The stored menu clip while it is still in the track's active version.
std::optional<davud_model::ClipId> menu_clip_still_there(const davud_model::track::Track& track,
                                                         std::optional<davud_model::ClipId> stored);

// The seed of a Humanize click: the bits of the UI clock's time XOR the clip id.
std::uint64_t humanize_seed(double now, davud_model::ClipId clip) noexcept;

// The lane's secondary click remembers the clip under the pointer and opens
// the popup; the popup draws the menu while open.
void lane_menu(const Host& host, davud_kit::ui::Id lane_id, const davud_model::track::Track& track,
               const davud_kit::ui::Response& response, float timeline_left);

}  // namespace davud_ui::edit_window::input
