// The small dialog the send options open: a new name for the aux track behind
// a send's bus. It asks once; Enter or its button confirms, Escape or Cancel
// drops it. (A new bus for a send is named in the dialog layer's own dialog.)

#include <string>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/sends.h"

namespace davud_ui::mix_window::sends {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// The track whose name the open dialog edits.
struct Asked {
  davud_model::TrackId track;
  std::string text;
  bool fresh = true;
};

ui::Id asked_id() { return ui::derive(0, "send-dialog"); }

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Runs the rename; true when it went through.
bool confirm(AppCore& core, const Asked& asked) {
  return core.run("track.rename", Json{{"track", asked.track.value}, {"name", asked.text}}).has_value();
}

}  // namespace

void open_rename(widgets::Kit& kit, davud_model::TrackId track, std::string name) {
  kit.memory().insert(asked_id(), Asked{track, std::move(name), true});
}

void send_dialogs(AppCore& core, widgets::Kit& kit) {
  auto asked = kit.memory().get<Asked>(asked_id());
  if (!asked) return;
  const char* title = "Rename Bus###send-dialog";
  if (asked->fresh) {
    ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5F, 0.5F));
  }
  bool done = false;
  if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    if (asked->fresh) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(220.0F);
    const bool entered = ImGui::InputText("##name", &asked->text, ImGuiInputTextFlags_EnterReturnsTrue);
    const char* field = "Track name";
    widgets::announce(kit, ImGui::GetItemID(), ui::Role::TextField, field,
                      {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y},
                      asked->text);
    ImGui::BeginDisabled(blank(asked->text));
    const std::string ok(i18n::tr("Rename"));
    const bool clicked = ImGui::Button(ok.c_str());
    widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, ok,
                      {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y});
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ImGui::Button(std::string(i18n::tr("Cancel")).c_str()) ||
                        ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    if ((entered || clicked) && !blank(asked->text)) {
      // A refused name keeps the dialog open; the status line tells why.
      done = confirm(core, *asked);
    }
    if (cancel) done = true;
    if (done) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else if (!asked->fresh) {
    done = true;
  }
  asked->fresh = false;
  if (done) {
    kit.memory().remove<Asked>(asked_id());
  } else {
    kit.memory().insert(asked_id(), *asked);
  }
}

}  // namespace davud_ui::mix_window::sends
