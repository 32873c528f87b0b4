/*
 * Shows, hides or toggles the settings window from JSON parameters by changing two fields of the
 * shared state, then reports both back.
 */
#include <string>

#include "davud/ui/app_core.h"
#include "davud/ui/settings/window.h"

namespace davud_ui::settings {

std::optional<Page> page(std::string_view key) {
  for (const Page& p : kPages)
    if (p.key == key) return p;
  return std::nullopt;
}

void open(AppCore& core, std::optional<std::string_view> key) {
  // An unknown key keeps the current tab, yet the window still opens.
  if (key && page(*key)) core.state.settings_tab = std::string(*key);
  core.state.show_settings = true;
}

nlohmann::ordered_json command(AppCore& core, const nlohmann::ordered_json& params) {
  auto& state = core.state;
  std::optional<std::string> tab;
  std::optional<bool> value;
  bool value_present = false;
  const bool usable = params.is_object() && !params.empty();
  if (usable) {
    if (auto t = params.find("tab"); t != params.end() && t->is_string()) tab = t->get<std::string>();
    if (auto v = params.find("value"); v != params.end()) {
      value_present = true;
      if (v->is_boolean()) value = v->get<bool>();
    }
  }
  // Null, a non-object and an empty object all toggle.
  if (!usable) {
    state.show_settings = !state.show_settings;
  } else if (value == false) {
    state.show_settings = false;
  } else if (value == true) {
    open(core, tab);
  } else if (!tab) {
    // Reached with no "tab" and no boolean "value", such as {"value": 1}.
    state.show_settings = !state.show_settings;
  } else if (!value_present && state.show_settings && state.settings_tab == *tab) {
    // Asking again for the tab on show closes it; a "value" of the wrong type prevents that.
    state.show_settings = false;
  } else {
    open(core, tab);
  }
  return nlohmann::ordered_json{{"tab", state.settings_tab}, {"value", state.show_settings}};
}

}  // namespace davud_ui::settings
