#pragma once
// Whether a menu item can be picked now and whether it shows a check mark,
// answered from the engine's own availability tests, the application state,
// the UI settings and the project's edit state. Reads and changes nothing.

#include <optional>
#include <string_view>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::menus {

struct ItemState {
  bool enabled = false;
  bool checked = false;
  bool operator==(const ItemState&) const = default;
};

// While Preferences are open or an export or a MIDI-to-audio conversion
// runs, every item is disabled.
bool busy(const SoundApp& app);

// An item without a command is neither enabled nor checked.
ItemState item_state(const SoundApp& app, std::string_view path, std::optional<std::string_view> id);

}  // namespace davud_ui::menus
