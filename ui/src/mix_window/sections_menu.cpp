// The sections menu of a strip caption: one check row per main section,
// toggled for every strip through `view.mix_section`, then the console
// snapshots block.

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/ui/mix_window/console_menus.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window {

// The label is what the menu shows; the key is what is looked up in the state's mix_views and sent
// with the command. The rows appear in this order.
const std::array<SectionRow, 5> section_rows{{
    {"VU", "vu"},
    {"CHANNEL", "channel"},
    {"MODULES", "inserts_ae"},
    {"SENDS", "sends_ae"},
    {"ROUTING", "io"},
}};

namespace {

// Opening and drawing must use the same id, so both take it from here. It is derived from a fixed
// name, independent of ImGui's id stack.
ImGuiID caption_menu_id() { return static_cast<ImGuiID>(davud_kit::ui::derive(0, "mix-caption-menu")); }

}  // namespace

void open_caption_menu() { davud_kit::imgui::open_popup(caption_menu_id()); }

void caption_menu(const Host& host, widgets::Kit& kit) {
  if (davud_kit::imgui::begin_popup(caption_menu_id(),
                          ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                              ImGuiWindowFlags_NoSavedSettings)) {
    sections_menu(host, kit);
    ImGui::EndPopup();
  }
}

void sections_menu(const Host& host, widgets::Kit& kit) {
  ImGui::Dummy(ImVec2(140.0F, 0.0F));
  const auto& views = host.core.state.mix_views;
  for (const auto& row : section_rows) {
    // Read anew from the state on each call. The checkbox changes just this local copy, so the
    // tick lasts only if the command changes mix_views.
    bool shown = std::find(views.begin(), views.end(), row.key) != views.end();
    // Given as a range because the key is not assumed to be null-terminated.
    ImGui::PushID(row.key.data(), row.key.data() + row.key.size());
    const auto response = widgets::checkbox(kit, shown, row.label);
    ImGui::PopID();
    if (response.changed) (void)host.core.run("view.mix_section", nlohmann::ordered_json{{"section", row.key}});
  }
  ImGui::Separator();
  snapshots_menu(host, kit);
}

}  // namespace davud_ui::mix_window
