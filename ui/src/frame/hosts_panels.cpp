/*
 * Builds the hosts through which panels and tool windows reach the application: members of app for
 * state, callbacks for work that needs more than the core. The hosts nest: tool_windows_host
 * carries the audio host, and its callbacks build the studio and MIDI editor hosts when those
 * windows are drawn. Nothing is cached here, so each call builds its host again. The callbacks
 * capture app by reference and must not outlive it.
 */
#include "davud/ui/frame/hosts_panels.h"

#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/assistant/assist_ui.h"
#include "davud/ui/assistant/loudness_ui.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs_files.h"
#include "davud/ui/jobs/stems_launch.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/menus/invoke.h"
#include "davud/ui/mix_window/instrument_menu.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/studio_windows/window_set.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/frame/shortcut_keys.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/state/drop_targets.h"
#include "davud/ui/video_track/pool.h"

namespace davud_ui::frame {

audio_ui::Host audio_ui_host(SoundApp& app) {
  // Named members have to stay in the order in which the host type declares them, or the
  // initialiser does not compile; the same goes for the hosts below.
  return {
      .core = app.core,
      .watched = app.device_following.newest,
      .apply_config =
          [&app](audio_ui::Json configuration) {
            // The callback owns its configuration, so it is moved on instead of being copied
            // again.
            return app::audio::apply_audio_config(app.stage, std::move(configuration));
          },
      .reconnect = [&app] { app::audio::reconnect_audio(app.stage); },
      .sound_panel = app.services.sound_panel,
  };
}

palette::Host palette_host(SoundApp& app) {
  // The pick host is made inside the callback, so it costs nothing until an entry is invoked.
  return {
      .core = app.core,
      .query = app.palette_query,
      .index = app.palette_index,
      .invoke_menu = [&app](std::string_view id,
                            std::string_view path) { menus::invoke_menu(app.core, pick_host(app), id, path); },
  };
}

panels::midi_editor::Host midi_editor_host(SoundApp& app) {
  // Both questions are answered at the moment of the call, not when the host is built, so a dialog
  // that became pending in between counts.
  return {
      .core = app.core,
      .editor = *app.midi_editor,
      .synthetic = app.synthetic,
      .dialog_pending = [&app] { return app.dialogs->pending.has_value(); },
      .roll_takes_delete = [&app] { return shortcuts::roll_takes_delete(app); },
  };
}

panels::plugins::Host processor_host(SoundApp& app) {
  return {
      .core = app.core,
      .passes = *app.passes,
      .services = app.services,
      .presets_dir = app.presets_dir,
      .apply_effect = [&app](davud_model::TrackId track, std::uint64_t slot) { app.apply_effect(track, slot); },
      .drop_target =
          [&app](const widgets::Rect& rect, davud_model::TrackId track) {
            // The mixer's host makes the same call, so a change to these arguments belongs in both
            // places.
            return panels::sampler_window::drop_target(app.drop_targets, app.file_hover, rect, track);
          },
  };
}

panels::studio_windows::Host studio_host(SoundApp& app) {
  // The instrument choices come from a mixer host made for that one call.
  return {
      .core = app.core,
      .keyboard = *app.keyboard,
      .disk_watch = app.disk_watch,
      .instrument_choices = [&app] { return menus::instrument_choices(frame::mix_window_host(app)); },
  };
}

panels::extra_windows::Host extra_windows_host(SoundApp& app) {
  // update_layout runs its command with an empty object and discards the result.
  return {
      .core = app.core,
      .applied = *app.extra_applied,
      .requests = app.ui_requests,
      .ui_scale = app.ui_scale,
      .passes = *app.passes,
      .update_layout = [&app] { (void)app.run_ui_command("window.config_update", nlohmann::ordered_json::object()); },
  };
}

panels::video_window::Host video_host(SoundApp& app) {
  // write_roots carries the control roots only while app.control is set and is null otherwise, so
  // the window has to expect null.
  return {
      .core = app.core,
      .video = *app.video,
      .picture_px = app.video_window_px,
      .write_roots = app.control ? app.control_roots : nullptr,
  };
}

panels::windows::Host tool_windows_host(SoundApp& app) {
  return {
      .core = app.core,
      .devices = audio_ui_host(app),
      .health_report = app.ui_requests.audio_health,
      .frame_ms = app.frame_ms,
      .prefs_save_requested = app.prefs_save_requested,
      .open_path = [&app](const std::filesystem::path& path) { frame::open_path(app, path); },
      .studio_windows = [&app](widgets::Kit& kit) { panels::studio_windows::show(studio_host(app), kit); },
      // The Loudness window, the assistant's window with its progress card, and last the stems window.
      .assistant_windows =
          [&app](widgets::Kit& kit) {
            loudness_ui::window(app.core, kit);
            assist_ui::window(app.core, app.repaint_within, kit);
            stems_ui::window(app.core, kit);
          },
      .articulations_window =
          [&app](widgets::Kit& kit) { panels::midi_editor::articulations_window(midi_editor_host(app), kit); },
  };
}

}  // namespace davud_ui::frame
