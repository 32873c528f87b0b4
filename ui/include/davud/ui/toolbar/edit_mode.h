#pragma once
// The edit-mode box's popup: the four mode entries with their keys, "Snap to
// Grid" and "Lock Ripple Out", and the rule that turns a picked entry into
// the mode id sent with `edit.mode`.

#include <string>
#include <string_view>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/model/edit_state.h"
#include "davud/ui/keymap/keymap.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

// One mode entry as the menu shows it.
struct ModeEntry {
  int position = 1;  // counted from 1
  davud_model::session::EditMode mode = davud_model::session::EditMode::Ripple;
  std::string label;
  std::string key;    // "F1" under pro_tools, else "Alt+1"
  std::string hover;  // edit_mode_tooltip(mode, key)
  bool selected = false;

  friend bool operator==(const ModeEntry&, const ModeEntry&) = default;
};

// The four entries for the current mode under a key-map flavour.
std::vector<ModeEntry> mode_entries(davud_model::session::EditMode current, keymap::Keymap flavour);
// The hover text of a mode entry: the text before the key, the key, the text after it.
std::string edit_mode_tooltip(davud_model::session::EditMode mode, std::string_view key);
// The id `edit.mode` gets for a picked entry, from the current mode and the
// flag "edit.relative_grid".
std::string_view mode_id_for(davud_model::session::EditMode picked, davud_model::session::EditMode current,
                             bool relative_grid);
// "Snap to Grid": (ticked, can be changed) in the current mode.
std::pair<bool, bool> snap_checkbox(davud_model::session::EditMode current, bool snap_flag);

// Sends `edit.mode` for a picked entry; the result is dropped.
void mode_click(AppCore& core, davud_model::session::EditMode picked);
// The popup body, run inside the open popup of the mode button.
void edit_mode_menu(AppCore& core);

}  // namespace davud_ui::toolbar
