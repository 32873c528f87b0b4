#pragma once
// Whether a menu item can be picked now and whether it shows a check mark,
// answered from the engine's own availability tests, the application state,
// the UI settings and the project's edit state. Reads and changes nothing.

#include <optional>
#include <string_view>

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::jobs {
struct LongJobs;
}
namespace davud_ui::ui_commands {
struct Requests;
}

namespace davud_ui::menus {

struct ItemState {
  bool enabled = false;
  bool checked = false;
  bool operator==(const ItemState&) const = default;
};

// What the answers read of the application besides its core: the flags the
// UI commands leave for the windows, and the long jobs, which disable every item.
struct ItemSources {
  const ui_commands::Requests& requests;
  const jobs::LongJobs& jobs;
};

// While Preferences are open or an export or a MIDI-to-audio conversion
// runs, every item is disabled.
bool busy(const AppCore& core, const jobs::LongJobs& jobs);

// An item without a command is neither enabled nor checked.
ItemState item_state(const AppCore& core, const ItemSources& sources, std::string_view path,
                     std::optional<std::string_view> id);

}  // namespace davud_ui::menus
