/*
 * Holds the list of actions a control surface can trigger and answers questions about them by key.
 * Keys that begin with "menu:" are not in the list; they carry a menu path and share one
 * stand-alone row. The other lookups work on plain keys, and the default for an unassigned surface
 * key is itself an action in the list.
 */
#include "davud/ui/records/surface/actions.h"

#include <array>

#include "davud/ui/i18n/translate.h"

namespace davud_ui::surface::actions {

namespace {

using K = ActionKind;

// The flag at the end is true for exactly the rows in the "Track" group. The kind steers
// guess_reads() in learn.cpp, so changing it changes how a newly learned control is read. The
// array size is written out and has to grow with each new row.
constexpr std::array<Action, 43> rows{{
    {"play", "Play", "Transport", K::Press, false},
    {"stop", "Stop", "Transport", K::Press, false},
    {"play_stop", "Play / Stop", "Transport", K::Press, false},
    {"record", "Record", "Transport", K::Press, false},
    {"rewind", "Rewind", "Transport", K::Press, false},
    {"forward", "Fast Forward", "Transport", K::Press, false},
    {"start", "Go to Start", "Transport", K::Press, false},
    {"end", "Go to End", "Transport", K::Press, false},
    {"loop", "Loop Play", "Transport", K::Switch, false},
    {"click", "Click", "Transport", K::Switch, false},
    {"countin", "Count-In", "Transport", K::Switch, false},
    {"jog", "Move the Cursor", "Transport", K::Jog, false},
    {"marker_add", "New Marker", "Transport", K::Press, false},
    {"marker_next", "Go to Next Marker", "Transport", K::Press, false},
    {"marker_previous", "Go to Previous Marker", "Transport", K::Press, false},
    {"volume", "Volume", "Track", K::Level, true},
    {"pan", "Pan", "Track", K::Level, true},
    {"send", "Send Level", "Track", K::Level, true},
    {"trim", "Input Trim", "Track", K::Level, true},
    {"mute", "Mute", "Track", K::Switch, true},
    {"solo", "Solo", "Track", K::Switch, true},
    {"arm", "Record Enable", "Track", K::Switch, true},
    {"monitor", "Input Monitoring", "Track", K::Switch, true},
    {"select", "Select Track", "Track", K::Press, true},
    {"auto_read", "Automation Read", "Track", K::Press, true},
    {"auto_touch", "Automation Touch", "Track", K::Press, true},
    {"auto_latch", "Automation Latch", "Track", K::Press, true},
    {"auto_write", "Automation Write", "Track", K::Press, true},
    {"auto_trim", "Automation Trim", "Track", K::Press, true},
    {"auto_off", "Automation Off", "Track", K::Press, true},
    {"track_next", "Select Next Track", "Navigation", K::Press, false},
    {"track_previous", "Select Previous Track", "Navigation", K::Press, false},
    {"bank_left", "Previous Bank", "Navigation", K::Press, false},
    {"bank_right", "Next Bank", "Navigation", K::Press, false},
    {"clear_solos", "Clear All Solos", "Navigation", K::Press, false},
    {"clear_mutes", "Clear All Mutes", "Navigation", K::Press, false},
    {"undo", "Undo", "Edit", K::Press, false},
    {"redo", "Redo", "Edit", K::Press, false},
    {"save", "Save Project", "Edit", K::Press, false},
    {"zoom_in", "Zoom In", "Edit", K::Press, false},
    {"zoom_out", "Zoom Out", "Edit", K::Press, false},
    {"window", "Timeline / Console", "Edit", K::Press, false},
    {"nothing", "Nothing", "Edit", K::Press, false},
}};

// Stands for every menu key. It is kept out of the rows, so table() doesn't offer it.
constexpr Action menu_row{"menu", "Menu Item", "Menu", K::Press, false};
constexpr std::string_view menu_prefix = "menu:";

struct KeyDefault {
  std::string_view name;
  std::string_view action;
};
// Each action named here must be a key in the rows above, or find() would give nullopt for it.
constexpr std::array<KeyDefault, 12> key_defaults{{
    {"f1", "marker_previous"}, {"f2", "marker_next"}, {"f3", "marker_add"}, {"f4", "loop"},
    {"f5", "click"},           {"f6", "countin"},     {"f7", "undo"},       {"f8", "save"},
    {"foot1", "play_stop"},    {"foot2", "record"},   {"cancel", "redo"},   {"enter", "window"},
}};

}  // namespace

std::span<const Action> table() { return rows; }

std::optional<Action> find(std::string_view key) {
  // The path after the prefix isn't checked, and the row returned has the key "menu", so a caller
  // that needs the path must keep its own key.
  if (key.starts_with(menu_prefix)) return menu_row;
  for (const auto& row : rows) {
    if (row.key == key) return row;
  }
  return std::nullopt;
}

// "menu:File > Save" becomes "File › Save", with the path left untranslated. Other keys give their
// translated label, and an unknown key comes back as it is.
std::string name_of(std::string_view key) {
  if (key.starts_with(menu_prefix)) {
    std::string_view path = key.substr(menu_prefix.size());
    std::string out;
    constexpr std::string_view separator = " > ";
    for (;;) {
      const auto at = path.find(separator);
      // With no separator left, at is npos and substr() takes the whole remainder, so the last
      // piece is added before the loop ends.
      out += path.substr(0, at);
      if (at == std::string_view::npos) break;
      out += " \u203A ";
      path.remove_prefix(at + separator.size());
    }
    return out;
  }
  for (const auto& row : rows) {
    if (row.key == key) return std::string(i18n::tr(row.label));
  }
  return std::string(key);
}

// These numbers are not row positions: off is 0 here but the last automation row in the list, and
// 4 is not given to any key. Actions that don't set an automation mode give nullopt.
std::optional<std::uint8_t> mode_of(std::string_view key) {
  if (key == "auto_off") return 0;
  if (key == "auto_read") return 1;
  if (key == "auto_touch") return 2;
  if (key == "auto_latch") return 3;
  if (key == "auto_write") return 5;
  if (key == "auto_trim") return 6;
  return std::nullopt;
}

std::string_view default_key_action(std::string_view key_name) {
  for (const auto& row : key_defaults) {
    if (row.name == key_name) return row.action;
  }
  // A real row, so the result can be passed to find() like the others.
  return "nothing";
}

}  // namespace davud_ui::surface::actions
