#pragma once
// The UI-side commands that act on one track or clip through the windows,
// queue assistant actions, refuse the two menu-only dialogs, and put an
// effect from the Effects menu on the target tracks.

#include <string_view>

#include "davud/ui/frame/ui_command_runner.h"

namespace davud_ui::ui_commands {

// Track windows, scrolling a track into view, the audio editor, the
// menu-only dialogs, the assistant actions (the `window.assist_master_`
// family included) and `ui.fx_add`; not handled for any other id.
Outcome track_command(SoundApp& app, std::string_view id, const Json& params);

}  // namespace davud_ui::ui_commands

namespace davud_ui::menus {

// "ui.fx_add": puts `plugin` into the first free insert of each target track
// (the given `track`, the audio editor's track, the selected tracks, else
// the first audio track); {"added": [{"track", "slot"}...]}.
std::expected<ui_commands::Json, std::string> add_effect(SoundApp& app, const ui_commands::Json& params);

}  // namespace davud_ui::menus
