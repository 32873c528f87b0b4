/*
 * Draws the bodies of the MIDI pages from the desk's port list and log, the session and the
 * preferences kept as JSON in the UI state. A page copies the ports, turns them into rows with the
 * stored preferences, and hands the rows to the cards. Preferences are decoded anew at each read
 * and written back whole by a rename, so the JSON stays the one source of truth. A wish to search
 * for devices travels the other way, as a flag set on the desk.
 */
#include "davud/ui/midi_setup/pages.h"

#include <algorithm>

#include <imgui.h>

#include "davud/json/value_codec.h"
#include "davud/ui/midi_setup/cards.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/app_core.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/ui_state.h"

namespace davud_ui::midi_in {

namespace {

davud_kit::ui::Id looked_id() { return davud_kit::ui::derive(0, "midi_settings_looked"); }

// The live path's port list as this frame sees it.
std::vector<std::string> ports_now(const surface::Desk& desk) { return desk.inputs; }

void look_again_row(surface::Desk& desk, davud_kit::ui::Context& ui) {
  look_again(desk, ui);
  ImGui::Dummy(ImVec2(0, 4.0F));
}

}  // namespace

// Null and JSON that does not decode both give default preferences, so callers need no error path.
Prefs stored_prefs(const UiState& state) {
  if (state.midi_in.is_null()) return {};
  auto prefs = davud_json::from_value<Prefs>(state.midi_in);
  return prefs ? std::move(*prefs) : Prefs{};
}

void rename(AppCore& core, std::string_view port, std::string_view text) {
  Prefs prefs = stored_prefs(core.state);
  prefs.rename(port, text);
  core.state.midi_in = davud_json::to_value(prefs);
}

std::vector<std::string> played_track_names(const davud_model::session::Session& session) {
  std::vector<std::string> names;
  for (const auto& id : played_tracks(session)) {
    const auto it = std::find_if(session.tracks.begin(), session.tracks.end(), [&](const auto& t) { return t.id == id; });
    // An id with no matching track is dropped, so the result can be shorter than the id list; the
    // order stays that of the ids.
    if (it != session.tracks.end()) names.push_back(it->name);
  }
  return names;
}

bool cards_shown(const UiState& state) {
  // A stored "midi" tab does not count while the settings are closed.
  return state.show_midi_inputs || (state.show_settings && state.settings_tab == "midi");
}

nlohmann::ordered_json cards_report(const surface::Desk& desk) {
  const auto frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  // The report holds for the frame that drew the cards and the one after: drawn in frame 10, it is
  // still given in frame 11 and is null from frame 12. Zero counts as not drawn yet.
  if (desk.cards_frame == 0 || desk.cards_frame + 1 < frame) return nullptr;
  return desk.cards_drawn;
}

void look_again(surface::Desk& desk, davud_kit::ui::Context& ui) {
  if (settings::key(ui, "Look for devices again", false).clicked) desk.look_again = true;
}

void settings_section(AppCore& core, surface::Desk& desk, bool midi_ports, davud_kit::ui::Context& ui) {
  if (!midi_ports) {
    no_interface_card(ui);
    return;
  }
  // The mark in the UI memory makes the section ask for devices by itself on its first drawing and
  // not again. It is set after the check for an interface, so a drawing without one does not use
  // it up.
  if (!ui.memory().get<bool>(looked_id()).value_or(false)) {
    ui.memory().insert(looked_id(), true);
    desk.look_again = true;
  }
  const double now = desk.now;
  const std::vector<std::string> ports = ports_now(desk);
  const Prefs prefs = stored_prefs(core.state);
  if (ports.empty()) {
    nothing_connected(ui);
  } else {
    midi_devices_card(core, desk, ui, port_rows(ports, prefs, desk.log, now, Wording::MidiDevices));
  }
  recording_card(ui, played_track_names(core.engine.session()));
  // The preferences are read again here, because the devices card above gets the core and can
  // change them within this frame.
  monitor_card(desk, ui, monitor_rows(stored_prefs(core.state), desk.log, now, kSettingsMonitorRows));
  look_again_row(desk, ui);
}

void setup_page(AppCore& core, surface::Desk& desk, davud_kit::ui::Context& ui) {
  const double now = desk.now;
  const std::vector<std::string> ports = ports_now(desk);
  if (ports.empty()) {
    nothing_connected(ui);
  } else {
    studio_names_card(core, ui, ports);
  }
  monitor_card(desk, ui, monitor_rows(stored_prefs(core.state), desk.log, now, kWindowMonitorRows));
  look_again_row(desk, ui);
}

void inputs_page(AppCore& core, surface::Desk& desk, davud_kit::ui::Context& ui) {
  const double now = desk.now;
  const std::vector<std::string> ports = ports_now(desk);
  if (ports.empty()) {
    nothing_connected(ui);
  } else {
    input_devices_card(core, desk, ui,
                       port_rows(ports, stored_prefs(core.state), desk.log, now, Wording::InputDevices));
  }
  const auto& session = core.engine.session();
  // The flag's presence is what counts; no value is read.
  plays_card(core, ui, played_track_names(session), session.edit.flags.count("options.midi_thru") != 0);
  look_again_row(desk, ui);
}

}  // namespace davud_ui::midi_in
