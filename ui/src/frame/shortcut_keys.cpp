#include "davud/ui/frame/shortcut_keys.h"

#include <imgui.h>

#include <algorithm>
#include <map>
#include <vector>
#include <utility>

#include "davud/kit/imgui/input.h"
#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/viewports.h"
#include "davud/kit/imgui/windows.h"
#include "davud/kit/layout/rect.h"
#include "davud/ui/audio_editor/window.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/docking/content.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/frame/escape_key.h"
#include "davud/ui/frame/hosts.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/frame/fixed_keys.h"
#include "davud/ui/widgets/forwarding.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/ui_command_pickers.h"
#include "davud/ui/welcome.h"

namespace davud_ui::shortcuts {

namespace {

using Json = nlohmann::ordered_json;

bool inside(const davud_kit::layout::Rect& rect, ImVec2 p) {
  return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

bool text_field_focused() {
  return ImGui::GetIO().WantTextInput || davud_kit::imgui::text_field_active();
}

// A press belongs to the zooms while the key is held.
void repeated(SoundApp& app, const Press& press, bool apple) {
  const Modifiers& m = press.modifiers;
  std::optional<std::string> id;
  if (keymap::active() == keymap::Keymap::Reaper) {
    if ((press.key == Key::Equals || press.key == Key::Plus) && !m.alt && !m.ctrl && !m.command) {
      id = "view.zoom_in";
    } else if (press.key == Key::Minus && !m.alt && !m.ctrl && !m.shift && !m.command) {
      id = "view.zoom_out";
    }
  }
  if (!id) id = command_for(press.key, m, apple);
  if (id && (*id == "view.zoom_in" || *id == "view.zoom_out" || *id == "view.waveform_zoom")) {
    (void)app.run(*id, Json::object());
  }
}

// This frame's key presses of the window, in event order. The toolkit holds
// no repeat events: a held key that it reports pressed again is a repeat.
std::vector<Press> window_presses() {
  const Modifiers modifiers = modifiers_of(static_cast<int>(ImGui::GetIO().KeyMods));
  std::vector<Press> presses;
  std::vector<ImGuiKey> fresh;
  for (const ImGuiKey down : davud_kit::imgui::keys_gone_down()) {
    const auto key = from_imgui(down);
    if (!key || is_modifier_key(*key)) continue;
    fresh.push_back(down);
    presses.push_back(Press{*key, modifiers, false});
  }
  for (int raw = ImGuiKey_NamedKey_BEGIN; raw < ImGuiKey_GamepadStart; ++raw) {
    const auto imgui_key = static_cast<ImGuiKey>(raw);
    if (std::find(fresh.begin(), fresh.end(), imgui_key) != fresh.end()) continue;
    if (!ImGui::IsKeyDown(imgui_key) || !ImGui::IsKeyPressed(imgui_key, true)) continue;
    const auto key = from_imgui(imgui_key);
    if (key && !is_modifier_key(*key)) presses.push_back(Press{*key, modifiers, true});
  }
  return presses;
}

bool select_all_press(const Press& press) {
  const Modifiers& m = press.modifiers;
  return press.key == Key::A && m.command && !m.alt && !m.shift;
}

}  // namespace

bool piano_roll_has_pointer(const SoundApp& app) {
  if (!app.state.show_midi_editor || !app.gui_context) return false;
  auto& memory = app.gui_context->memory();
  if (auto body = memory.get<davud_kit::layout::Rect>(docking::midi_body_id())) {
    if (ImGui::GetCurrentContext() && inside(*body, ImGui::GetIO().MousePos)) return true;
  }
  return memory.get<bool>(roll_focus_id()).value_or(false);
}

bool roll_takes_delete(const SoundApp& app) {
  if (!app.state.show_midi_editor || !app.gui_context) return false;
  auto& memory = app.gui_context->memory();
  if (!memory.get<davud_kit::layout::Rect>(docking::midi_body_id())) return false;
  // With no note selected the edit window keeps Delete for its own selection.
  if (app.midi_editor->selected.empty()) return false;
  return memory.get<bool>(roll_focus_id()).value_or(false);
}

bool keys_held_back(const SoundApp& app, davud_kit::ui::Context& kit, bool text_focused) {
  return text_focused || app.dialogs->pending.has_value() || app.state.show_preferences || app.welcome->showing ||
         taking_key(kit).has_value();
}

bool handle_press(SoundApp& app, const Press& press, bool apple) {
  if (press.repeat) {
    repeated(app, press, apple);
    return true;
  }
  // The open audio editor takes its keys before the user's chords.
  if (audio_editor::take_key(app.core, frame::audio_editor_host(app), press.key, press.modifiers)) return true;
  for (const auto& [id, chord] : keymap::own_keys()) {
    if (!matches(chord, press.key, press.modifiers, apple)) continue;
    if (menus::invoke_shortcut_dialog(app, id)) return true;
    if (auto done = app.run(id, Json::object()); !done) app.status = done.error();
    return true;
  }
  // The other key maps' fixed keys are not built yet: their chords still work.
  if (keymap::active() == keymap::Keymap::Reaper && fixed(app, press.key, press.modifiers, apple)) return true;
  if (auto id = command_for(press.key, press.modifiers, apple)) {
    if (!menus::invoke_shortcut_dialog(app, *id)) (void)app.run(*id, Json::object());
    return true;
  }
  if (auto id = ui_command_for(press.key, press.modifiers, apple)) {
    run_ui_key(app.core, *id);
    return true;
  }
  return false;
}

void handle(SoundApp& app, davud_kit::ui::Context& kit) {
  if (!ImGui::GetCurrentContext()) return;
  const ImGuiIO& io = ImGui::GetIO();
  const bool away = AWAY;
  const ImGuiViewport* viewport = davud_kit::imgui::current_window_viewport();
  const ImGuiID self = away && viewport != nullptr ? viewport->ID : ImGui::GetMainViewport()->ID;
  const int frame = ImGui::GetFrameCount();
  if (away) keeps_own_keys(kit, self, frame);
  const ImGuiID focused = davud_kit::imgui::focused_viewport();
  const bool handles_own = focused != 0 && keeps_own_keys_at(kit, focused, frame);
  const bool own = takes_window_presses(away, focused, self, handles_own);

  std::vector<ForwardedKey> forwarded;
  if (!away) {
    // A pointer press decides whether the NoteGrid has the keyboard.
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
      if (!ImGui::IsMouseClicked(button)) continue;
      const auto body = kit.memory().get<davud_kit::layout::Rect>(docking::midi_body_id());
      kit.memory().insert(roll_focus_id(), body.has_value() && inside(*body, io.MousePos));
      break;
    }
    forwarded = take_forwarded(kit);
  }
  if (keys_held_back(app, kit, text_field_focused())) return;

  // A widget in use (a slider being dragged, a list being stepped) has asked for the keys.
  const bool wants_keyboard = davud_kit::imgui::active_id() != 0;
  constexpr bool kApple = false;
  std::vector<Press> presses;
  if (own) presses = window_presses();
  // An Escape that closed a menu is spent.
  if (escape_taken(kit)) std::erase_if(presses, [](const Press& press) { return press.key == Key::Escape; });
  const std::size_t own_count = presses.size();
  for (const auto& [key, mods] : forwarded) {
    if (auto mapped = from_imgui(static_cast<ImGuiKey>(key))) presses.push_back(Press{*mapped, modifiers_of(mods), false});
  }
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const Press& press = presses[i];
    // A focused widget keeps its keys; Delete and Backspace still reach the shortcuts.
    if (wants_keyboard && i < own_count && press.key != Key::Backspace && press.key != Key::Delete) continue;
    // Over its note grid the NoteGrid selects its own notes: the timeline's Select All is not also run.
    if (i < own_count && !away && select_all_press(press) &&
        panels::midi_editor::takes_select_all(frame::midi_editor_host(app), io.MousePos.x, io.MousePos.y, frame)) {
      continue;
    }
    (void)handle_press(app, press, kApple);
  }
}

void handle_away(SoundApp& app, davud_kit::ui::Context& kit) {
  // Put back also when a command run by a key throws.
  struct Away {
    bool was = std::exchange(AWAY, true);
    Away() = default;
    Away(const Away&) = delete;
    Away& operator=(const Away&) = delete;
    ~Away() { AWAY = was; }
  } away;
  handle(app, kit);
}

void handle_main_window(SoundApp& app) {
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (!current) return;
  if (!app.gui_context || app.gui_context->imgui() != current) {
    app.gui_context = std::make_shared<davud_kit::ui::Context>(current);
  }
  handle(app, *app.gui_context);
}

}  // namespace davud_ui::shortcuts
