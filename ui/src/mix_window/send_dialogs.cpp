// The two small dialogs the send menus open: a name for a new bus that a
// send slot then feeds, and a new name for the aux track behind a send's
// bus. Each asks once; Enter or its button confirms, Escape or Cancel drops it.

#include <string>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::mix_window::sends {

namespace send_dialogs_detail {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// What the open dialog asks for: a new bus for a slot, or a rename of a track.
struct Asked {
  bool new_bus = true;
  davud_model::TrackId track;
  std::size_t slot = 0;
  bool was_empty = false;
  std::string text;
  bool fresh = true;
};

ui::Id asked_id() { return ui::derive(0, "send-dialog"); }

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Runs what the dialog asked for; true when it went through.
bool confirm(SoundApp& app, const Asked& asked) {
  if (!asked.new_bus) {
    return app.run("track.rename", Json{{"track", asked.track.value}, {"name", asked.text}}).has_value();
  }
  const auto made = app.run("mix.new_bus", Json{{"name", asked.text}});
  if (!made) return false;
  // The send names the bus as the session stored it.
  std::string name = asked.text;
  if (made->is_object() && made->contains("bus") && (*made)["bus"].is_number_unsigned()) {
    const auto id = (*made)["bus"].get<std::uint64_t>();
    for (const auto& bus : app.engine.session().busses) {
      if (bus.id.value == id) name = bus.name;
    }
  }
  const auto sent = app.run("mix.send", Json{{"track", asked.track.value}, {"slot", asked.slot}, {"bus", name}});
  if (sent && asked.was_empty) {
    app.state.open_send = WindowKey{asked.track.value, asked.slot};
    app.state.open_send_in_console = app.state.window == state::MainWindow::Mix || app.state.mix_separate;
  }
  return true;
}

}  // namespace send_dialogs_detail

void open_new_bus(widgets::Kit& kit, davud_model::TrackId track, std::size_t slot, bool was_empty) {
  using namespace send_dialogs_detail;
  kit.memory().insert(asked_id(), Asked{true, track, slot, was_empty, "Bus", true});
}

void open_rename(widgets::Kit& kit, davud_model::TrackId track, std::string name) {
  using namespace send_dialogs_detail;
  kit.memory().insert(asked_id(), Asked{false, track, 0, false, std::move(name), true});
}

void send_dialogs(SoundApp& app, widgets::Kit& kit) {
  using namespace send_dialogs_detail;
  auto asked = kit.memory().get<Asked>(asked_id());
  if (!asked) return;
  const char* title = asked->new_bus ? "New Bus###send-dialog" : "Rename Bus###send-dialog";
  if (asked->fresh) {
    ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5F, 0.5F));
  }
  bool done = false;
  if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    if (asked->fresh) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(220.0F);
    const bool entered = ImGui::InputText("##name", &asked->text, ImGuiInputTextFlags_EnterReturnsTrue);
    const char* field = asked->new_bus ? "Bus name" : "Track name";
    widgets::announce(kit, ImGui::GetItemID(), ui::Role::TextField, field,
                      {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y},
                      asked->text);
    ImGui::BeginDisabled(blank(asked->text));
    const std::string ok(i18n::tr(asked->new_bus ? "Create" : "Rename"));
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
      done = confirm(app, *asked);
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
