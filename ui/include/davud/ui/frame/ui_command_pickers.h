#pragma once
// The file pickers of opening a project and importing session data, and the
// step a keyboard shortcut goes through before its command runs: the picker
// the command needs, or the question to save first.

#include <string_view>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::menus {

// False (doing nothing) without a file dialog; otherwise true, chosen or not.
bool browse_to_open(SoundApp& app);
bool browse_to_import(SoundApp& app);
// True when it took care of the command (a picker, a dialog or the save question);
// false when the caller runs the command itself.
bool invoke_shortcut_dialog(SoundApp& app, std::string_view id);

}  // namespace davud_ui::menus
