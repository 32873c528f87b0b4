// The commands that show, hide or bring forward the tool windows and panels,
// switch the main window between the timeline and the console, and open the
// Settings window at a page. They change settings fields only; the windows
// read them on the next frame.

#include <array>

#include "davud/ui/docking/commands.h"
#include "davud/ui/operations/ops_windows.h"
#include "davud/ui/settings/window.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/ui_command_runner.h"

namespace davud_ui::ui_commands {

namespace {

// Pairs a command id with a pointer to the UiState member it turns, so window_command can handle
// all these flags with one loop. Two ids may share a member: window.clip_list and
// window.clip_list_view flip the same flag. The array's size has to match its rows, since a spare
// row would hold an empty id and a null member pointer.
struct FlagRow {
  std::string_view id;
  bool UiState::*field;
};

// The set-or-toggle commands and the flag each one turns.
constexpr std::array<FlagRow, 37> kFlags = {{
    {"window.about", &UiState::show_about},
    {"window.ai_session", &UiState::show_band},
    {"window.assist", &UiState::show_assist},
    {"window.audio_health", &UiState::show_audio_health},
    {"window.automation", &UiState::show_automation},
    {"window.beat_analysis", &UiState::show_beat_analysis},
    {"window.big_counter", &UiState::show_big_counter},
    {"window.clip_effects", &UiState::show_clip_effects},
    {"window.clip_effects_dock", &UiState::show_clip_effects},
    {"window.clip_list", &UiState::show_clip_list},
    {"window.clip_list_view", &UiState::show_clip_list},
    {"window.color_palette", &UiState::show_color_palette},
    {"window.configurations", &UiState::show_configurations},
    {"window.disk_usage", &UiState::show_disk_usage},
    {"window.event_list", &UiState::show_event_list},
    {"window.loudness", &UiState::show_loudness},
    {"window.marker_list", &UiState::show_marker_list},
    {"window.metadata", &UiState::show_metadata},
    {"window.midi_editor", &UiState::show_midi_editor},
    {"window.midi_keyboard", &UiState::show_midi_keyboard},
    {"window.midi_ops", &UiState::show_midi_ops},
    {"window.minimap", &UiState::show_minimap},
    {"window.narrow_mix", &UiState::narrow_mix},
    {"window.playback_engine", &UiState::show_playback_engine},
    {"window.rtp", &UiState::show_rtp},
    {"window.score", &UiState::show_score},
    {"window.search", &UiState::show_search},
    {"window.session_info", &UiState::show_session_info},
    {"window.stems", &UiState::show_stems},
    {"window.system_usage", &UiState::show_system_usage},
    {"window.task_manager", &UiState::show_task_manager},
    {"window.tempo_ops", &UiState::show_tempo_ops},
    {"window.time_ops", &UiState::show_time_ops},
    {"window.undo_history", &UiState::show_undo_history},
    {"window.video", &UiState::show_video},
    {"window.video_minimap", &UiState::show_video_minimap},
    {"setup.preferences", &UiState::show_preferences},
}};

Json window_word(state::MainWindow window) { return window == state::MainWindow::Mix ? "Mix" : "Edit"; }

// Switches between timeline and console. When the console has a window of its own (mix_separate),
// showing it also means asking for its focus.
Outcome main_window(SoundApp& app, std::string_view id) {
  auto& state = app.state;
  if (id == "window.mix") {
    state.window = state::MainWindow::Mix;
    // Assigned and not merely set: with a single window this also clears a focus request that is
    // still waiting.
    app.ui_requests.console_focus = state.mix_separate;
    return Json{{"window", "mix"}};
  }
  if (id == "window.edit") {
    state.window = state::MainWindow::Edit;
    return Json{{"window", "edit"}};
  }
  if (id == "window.toggle_mix_edit") {
    // With a separate console there is nothing to swap, so state.window stays as it is and only
    // focus is requested. The answer then repeats the unchanged window, for instance "Edit".
    if (state.mix_separate) {
      app.ui_requests.console_focus = true;
    } else {
      state.window = state.window == state::MainWindow::Mix ? state::MainWindow::Edit : state::MainWindow::Mix;
    }
    return Json{{"window", window_word(state.window)}};
  }
  return std::nullopt;
}

// These commands take no parameters and do not toggle, so running one twice leaves the same state
// as running it once. window.midi_front and window.midi_back write the flag that
// window.midi_editor toggles.
Outcome set_or_clear(SoundApp& app, std::string_view id) {
  auto& state = app.state;
  if (id == "window.midi_front") {
    state.show_midi_editor = true;
    return Json{{"value", true}};
  }
  if (id == "window.midi_back") {
    state.show_midi_editor = false;
    return Json::object();
  }
  // The four ids have the same effect: the workspace is shown.
  if (id == "window.workspace" || id == "window.workspace_front" || id == "window.workspace_sounds" ||
      id == "window.workspace_presets") {
    state.show_workspace = true;
    return Json{{"value", true}};
  }
  if (id == "window.workspace_close") {
    state.show_workspace = false;
    return Json{{"value", false}};
  }
  if (id == "window.splash") {
    state.splash_request = true;
    return Json::object();
  }
  // Hides a fixed group of windows, named here by their flags, and also drops the open plug-in
  // windows and render_fx. Flags outside the list, such as show_loudness, are left alone, so a new
  // window that should close with these has to be added.
  if (id == "window.close" || id == "window.hide_floating") {
    for (bool UiState::*field : {&UiState::show_preferences, &UiState::show_automation, &UiState::show_marker_list,
                                 &UiState::show_big_counter, &UiState::show_undo_history, &UiState::show_session_info,
                                 &UiState::show_audio_health}) {
      state.*field = false;
    }
    state.plugin_windows.clear();
    state.render_fx.reset();
    return Json::object();
  }
  return std::nullopt;
}

// Handles the panels that do not fit the flag table, as their state is more than one bool or their
// command goes to docking or settings.
Outcome panels(SoundApp& app, std::string_view id, const Json& params) {
  auto& state = app.state;
  if (id == "window.transport") {
    // The transport's optional place doubles as its flag: holding a value means shown. Asking for
    // true while it is already shown changes nothing, which keeps the place it has.
    const bool shown = state.transport_out.has_value();
    const bool next = flag_param(params).value_or(!shown);
    if (!next) {
      state.transport_out.reset();
    } else if (!shown) {
      // Not placed yet: the strip chooses its own place.
      state.transport_out = FloatPair{-1.0f, -1.0f};
    }
    return Json{{"value", next}};
  }
  if (id == "window.track_list") {
    // An explicit value is stored directly. Without one, docking::tracks_key decides, and its
    // result is the answer.
    if (auto value = flag_param(params)) {
      state.show_tracks_list = *value;
      return Json{{"value", *value}};
    }
    return Json{{"value", docking::tracks_key(app.core)}};
  }
  if (id == "window.settings") return settings_window(app, params);
  // From here on the page is fixed by the id, and the caller's params are not used.
  if (id == "window.shortcuts") return settings_window(app, Json{{"tab", "shortcuts"}});
  if (id == "window.audio_interface") return settings_window(app, Json{{"tab", "audio"}});
  if (id == "window.io_setup") return settings_window(app, Json{{"tab", "routing"}});
  return std::nullopt;
}

}  // namespace

// Tries the flag table, then the separate-console switch, then the three helpers; an id unknown to
// all of them comes back as an empty Outcome. The operation's form is chosen before the flag is
// turned, and the result of that choice is dropped, so the window command goes ahead whatever it
// was.
Outcome window_command(SoundApp& app, std::string_view id, const Json& params) {
  // Opened for one of its commands (the palette's "Cut Time..."), the
  // window shows that command's form.
  if ((id == "window.time_ops" || id == "window.midi_ops") && params.is_object() && params.contains("command") &&
      params["command"].is_string() && app.ops) {
    (void)dialogs::ops_windows::choose_operation_of(*app.ops, params["command"].get<std::string>());
  }
  for (const auto& row : kFlags) {
    if (row.id != id) continue;
    // Clears the pending audio-health request whether the window is being shown or hidden.
    if (id == "window.audio_health") app.ui_requests.audio_health.reset();
    // row.field is read first and then applied to app.state, giving set_or_toggle a reference to
    // the real flag.
    return set_or_toggle(app.state.*row.field, params);
  }
  // Kept out of kFlags because focus follows the flag: splitting the console off asks for its
  // focus, and joining it again withdraws the request.
  if (id == "window.mix_separate") {
    Json result = set_or_toggle(app.state.mix_separate, params);
    app.ui_requests.console_focus = app.state.mix_separate;
    return result;
  }
  if (auto answered = main_window(app, id)) return answered;
  if (auto answered = set_or_clear(app, id)) return answered;
  return panels(app, id, params);
}

// The single way from these commands into the Settings window; extra_windows in the runner uses it
// too, with the "appearance" tab.
Json settings_window(SoundApp& app, const Json& params) { return settings::command(app.core, params); }

}  // namespace davud_ui::ui_commands
