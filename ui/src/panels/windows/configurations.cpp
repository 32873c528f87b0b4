// The Layouts window and the recall of a stored configuration.

#include "davud/ui/panels/windows/configurations.h"

#include <algorithm>

#include <imgui.h>

#include "davud/ui/docking/layouts.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::windows {

// Overwrites the parts of a decoded snapshot that must survive a recall. It reads the live state,
// so it has to run before that state is replaced. Without the first line the list of
// configurations would revert to whatever the snapshot held when it was stored.
void carry_over(const UiState& current, UiState& next) {
  next.configurations = current.configurations;
  next.theme = current.theme;
  next.show_preferences = current.show_preferences;
  next.preferences_page = current.preferences_page;
  next.preferences_window_pos = current.preferences_window_pos;
  next.reduce_visual_effects = current.reduce_visual_effects;
  // Keeps the undo depth within 1 to 64: 0 becomes 1 and 200 becomes 64. The recall passes this
  // limited value on to the engine.
  next.undo_levels = std::clamp<std::uint64_t>(current.undo_levels, 1, 64);
  // The snapshot may have been taken with the Layouts window closed. Forcing the flag keeps the
  // window open in which the recall was clicked.
  next.show_configurations = true;
  // What belongs to the machine and the user, not to a window layout: an old
  // snapshot must not bring back forgotten projects, dropped keys, stale scan
  // results, lifted plug-in blocks, or other devices.
  next.recent_sessions = current.recent_sessions;
  next.own_keys = current.own_keys;
  next.vst3_effects = current.vst3_effects;
  next.vst3_found = current.vst3_found;
  next.vst3_guarded = current.vst3_guarded;
  next.guardian_blocked = current.guardian_blocked;
  next.vst3_empty = current.vst3_empty;
  next.au_known = current.au_known;
  next.updates = current.updates;
  next.midi_in = current.midi_in;
  next.controllers = current.controllers;
  next.audio = current.audio;
}

// Works in two phases. Decoding and both workspace checks come first and return an error with the
// live state untouched; only then are the carried-over values, the engine's history limit and the
// state itself changed. Any new check that can fail belongs in the first phase.
std::expected<void, std::string> recall_configuration(AppCore& core, bool& prefs_save_requested, const Json& snapshot) {
  // The old-layout reset edits the JSON in place, so it gets a copy and the stored configuration
  // stays as it was.
  Json copy = snapshot;
  docking::reset_old_layouts(copy);
  auto read = from_json_value(copy);
  if (!read) return std::unexpected(read.error());
  UiState next = std::move(*read);
  // Both workspaces are checked, edit first and then mix, each with its own validator. One bad
  // workspace rejects the whole snapshot, so a recall is never half applied.
  for (const bool edit : {true, false}) {
    auto workspace = docking::workspace_of(next, edit);
    if (!workspace) return std::unexpected(workspace.error());
    auto check = edit ? docking::layouts::validate(*workspace) : docking::layouts::validate_mix(*workspace);
    if (!check) return std::unexpected(check.error());
  }
  carry_over(core.state, next);
  // Called while core.state still holds the old state, so both the state going out and the one
  // coming in can be seen.
  docking::cancel_replaced_state(core, next);
  core.engine.set_history_limit(next.undo_levels);
  // The runtime-only members describe this run, not the snapshot.
  const UiState& live = core.state;
  // This group is copied by hand from the live state. A new runtime-only member needs a line here
  // too, otherwise a recall puts in whatever the decoded snapshot holds for it.
  next.audio_editor_clip = live.audio_editor_clip;
  next.cut_notice = live.cut_notice;
  next.cut_noticed = live.cut_noticed;
  next.surface_row = live.surface_row;
  next.open_send = live.open_send;
  next.open_send_in_console = live.open_send_in_console;
  next.apply_offers = live.apply_offers;
  next.small_windows = live.small_windows;
  next.track_notes_open = live.track_notes_open;
  next.assist_queue = live.assist_queue;
  next.guardian_revision = live.guardian_revision;
  next.guarded_revision = live.guarded_revision;
  next.show_vst3_scan = live.show_vst3_scan;
  next.effect_tail = live.effect_tail;
  next.audio_editor_loop = live.audio_editor_loop;
  next.splash_request = live.splash_request;
  next.show_midi_inputs = live.show_midi_inputs;
  // The reference to the live state points at this same object, so everything taken from it has to
  // be copied above this line.
  core.state = std::move(next);
  prefs_save_requested = true;
  return {};
}

void configurations(AppCore& core, bool& prefs_save_requested, widgets::Kit& kit) {
  // The same snapshot rule as the command of the Window menu.
  if (ImGui::Button(std::string(i18n::tr("New Configuration…")).c_str())) {
    (void)core.run("window.config_new", Json::object());
  }
  ImGui::Separator();
  // A copy, not a reference: a recall inside the loop replaces core.state, which would otherwise
  // pull the list and the snapshot being read out from under the iteration.
  const auto list = core.state.configurations;
  std::optional<std::size_t> removed;
  for (std::size_t i = 0; i < list.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const std::string label = std::to_string(i + 1) + "  " + list[i].first;
    if (ImGui::Button(label.c_str())) {
      if (auto recalled = recall_configuration(core, prefs_save_requested, list[i].second); !recalled) {
        core.warn("Window configuration could not be restored: " + recalled.error());
      }
    }
    ImGui::SameLine();
    // The index is kept and the entry erased after the loop. It is then tested against the live
    // list, because the loop walked the copy.
    if (widgets::close_button(kit, "Remove configuration").clicked) removed = i;
    ImGui::PopID();
  }
  if (removed && *removed < core.state.configurations.size()) {
    core.state.configurations.erase(core.state.configurations.begin() + static_cast<std::ptrdiff_t>(*removed));
  }
}

}  // namespace davud_ui::panels::windows
