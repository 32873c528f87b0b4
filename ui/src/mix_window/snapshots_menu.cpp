// The console snapshots block of the sections menu: save the mix as it
// stands, recall a stored one (the one the console matches shows selected)
// and delete one, each one command and one undo step.

#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/snapshots/snapshots.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/console_menus.h"

namespace davud_ui::mix_window {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// Reads ImGui's record of the last submitted item, so it must run straight after that item and
// before another one replaces it.
ui::Rect item_rect() {
  return {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};
}

bool row(widgets::Kit& kit, const std::string& label, bool selected, std::string_view tip) {
  const bool clicked = ImGui::Selectable(label.c_str(), selected);
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, label, item_rect(), {}, selected);
  // The tip is copied because a string_view need not end in a null, and it goes through "%s" so
  // that a percent sign in a translation is not read as a format.
  if (!tip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(tip).c_str());
  return clicked;
}

}  // namespace

// Replaces the first %N in the pattern with the result's name. A result without a string name puts
// nothing in its place, and a pattern without %N comes back unchanged.
std::string saved_message(std::string_view pattern, const nlohmann::ordered_json& result) {
  std::string name;
  if (result.is_object() && result.contains("name") && result["name"].is_string()) {
    name = result["name"].get<std::string>();
  }
  std::string text(pattern);
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

void snapshots_menu(const Host& host, widgets::Kit& kit) {
  // Held to the end of the function: the list below still refers to these snapshots after a
  // command has run.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& stored = held->mix_snapshots;
  const auto current = davud_engine::cmd::snapshots::current(*held);
  if (row(kit, std::string(i18n::tr("Save Console Snapshot")), false,
          i18n::tr("Keeps the whole mix as it stands, to come back to"))) {
    // The snapshot keeps the plug-ins as they sound now.
    if (host.instance_side()) host.capture_plugin_states();
    const auto saved = host.core.run("mix.snapshot_save", Json::object());
    if (saved) host.core.status = saved_message(i18n::tr("Saved %N"), *saved);
    ImGui::CloseCurrentPopup();
  }
  if (stored.empty()) return;
  ImGui::Separator();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // The index serves as the ID, so two snapshots with the same name stay separate rows.
    ImGui::PushID(static_cast<int>(i));
    const bool picked = row(kit, stored[i].name, current == i, i18n::tr("Recall this snapshot"));
    ImGui::PopID();
    if (picked) {
      (void)host.core.run("mix.snapshot_recall", Json{{"index", i}});
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::Separator();
  const std::string label(i18n::tr("Delete Snapshot"));
  const bool open = ImGui::BeginMenu(label.c_str());
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, label, item_rect());
  if (!open) return;
  // The choice is only noted inside the loop. The command runs after EndMenu, when the submenu has
  // been closed off and the whole list drawn, and its index is the position in the held list.
  std::optional<std::size_t> doomed;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const std::string name = stored[i].name;
    if (ImGui::Selectable(name.c_str(), false)) doomed = i;
    widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, "Delete " + name, item_rect());
    ImGui::PopID();
  }
  ImGui::EndMenu();
  if (doomed) {
    (void)host.core.run("mix.snapshot_delete", Json{{"index", *doomed}});
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace davud_ui::mix_window
