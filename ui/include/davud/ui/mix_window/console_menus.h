#pragma once
// The menus of the console's captions and group boxes: the sections menu
// that shows and hides strip sections for every strip at once, the console
// snapshots block at its end (save, recall, delete), and the group menu
// that makes, joins and leaves track groups.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::mix_window {

// The rows of the sections menu: label and the section key each toggles.
struct SectionRow {
  std::string_view label;
  std::string_view key;
};
extern const std::array<SectionRow, 5> section_rows;

// The one caption menu of the console: opened by a right click on any
// section caption, drawn once a frame after the strips.
void open_caption_menu();
void caption_menu(const Host& host, widgets::Kit& kit);
void sections_menu(const Host& host, widgets::Kit& kit);
void snapshots_menu(const Host& host, widgets::Kit& kit);
// "Saved %N" with the saved snapshot's name; empty name when the result has none.
std::string saved_message(std::string_view pattern, const nlohmann::ordered_json& result);

// ---- groups ----

// The group being put together in the "New Group" submenu.
struct PendingGroup {
  std::string name;
  std::vector<davud_model::TrackId> ticked;
};
// The tracks a new group may take with `track`: every other shown track but
// video and master ones, the selected first; `selected_count` of them are.
struct Candidates {
  std::vector<davud_model::TrackId> tracks;
  std::size_t selected_count = 0;
};
Candidates group_candidates(const davud_model::session::Session& session, davud_model::TrackId track);
// "Group N" for the smallest N no group is named, with the selected candidates ticked.
PendingGroup fresh_group(const davud_model::session::Session& session, const Candidates& candidates);
// The command that takes `track` out of group `group`: `track.group_modify`
// with the members left, or `track.ungroup` when at most one would remain.
struct GroupCommand {
  std::string id;
  nlohmann::ordered_json params;
};
GroupCommand leave_group(const davud_model::session::Session& session, std::uint64_t group, davud_model::TrackId track);

void group_menu(AppCore& core, widgets::Kit& kit, davud_model::TrackId track);

}  // namespace davud_ui::mix_window
