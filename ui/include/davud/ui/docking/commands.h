#pragma once
// Docking changes that arrive as named commands (menus, shortcuts, control
// requests and the dock area's own menus), how one panel is shown or hidden,
// and the preferences' panel flags that follow the layout. Every change
// works on a copy and replaces the stored workspace only once the copy
// passed the checks; a failure changes nothing and comes back as a message.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/kit/docking/command.h"
#include "davud/kit/docking/dock_model.h"
#include "davud/ui/docking/layouts.h"

namespace davud_ui {
struct AppCore;
class SoundApp;
}

namespace davud_ui::docking {

using DockCommand = davud_kit::docking::command::DockCommand<Panel>;
using Outcome = std::expected<nlohmann::ordered_json, std::string>;

// Runs one docking command id with its JSON parameters on the shown main
// window's workspace; {"docking": the resulting workspace} on success.
Outcome command(AppCore& core, std::string_view id, const nlohmann::ordered_json& params);
// Applies a parsed command to the edit (true) or console (false) workspace.
Outcome command_for(AppCore& core, const DockCommand& command, bool edit);

// Shows or hides one panel in a workspace.
Check set_visible(Workspace& workspace, Panel panel, bool visible);
// Pushes the preferences' panel flags into a workspace, first failure stops.
Check sync(Workspace& workspace, const AppCore& core, bool edit);
// Sets each panel flag to whether the workspace holds that panel.
void flags_from(AppCore& core, const Workspace& workspace, bool edit);

// Makes the track list part of the layout and its column icons or not.
void show_tracks(AppCore& core, bool iconic);
// The track-list toggle; whether the list is shown afterwards.
bool tracks_key(AppCore& core);
// The first panel of the side dock on `side` of a tree.
std::optional<Panel> dock_panel(const Node& node, davud_kit::docking::dock_model::Side side);
// Cascades the floating windows of the shown main window's workspace.
Check arrange(AppCore& core);

// Whether the edit layout is the one shown (the console otherwise).
bool edit_shown(const AppCore& core);

}  // namespace davud_ui::docking
