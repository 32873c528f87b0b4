// What the application hands the mixer: its core and the members the
// mixer's passes read and write, and the calls that need the whole
// application (the keys of a window of its own, the New Bus dialog, the
// VST3 scanner, a sampler's drop place, storing plug-in states).

#include "davud/ui/frame/hosts_mix_window.h"

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/frame/hosts_console.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/shortcut_keys.h"
#include "davud/ui/state/drop_targets.h"
#include "davud/ui/surface/desk.h"

namespace davud_ui::frame {

mix_window::Host mix_window_host(SoundApp& app) {
  return {
      .core = app.core,
      .console = console_host(app),
      .repaint_within = app.repaint_within,
      .menus = *app.menus,
      .ui_requests = app.ui_requests,
      .middle_hand = app.middle_hand,
      .loose_faders = app.desk->loose_faders,
      .instance_side = [&app] { return app.instance_side(); },
      .capture_plugin_states = [&app] { app.capture_plugin_states(); },
      .handle_away = [&app](davud_kit::ui::Context& kit) { shortcuts::handle_away(app, kit); },
      .open_new_bus = [&app](const dialogs::NewBusFor& target) { app.dialogs->open_new_bus(app.core, target); },
      .scanner = [&app]() -> menus::Vst3Scanner& { return menus::scanner(*app.menus); },
      .drop_target =
          [&app](const widgets::Rect& rect, davud_model::TrackId track) {
            return panels::sampler_window::drop_target(app.drop_targets, app.file_hover, rect, track);
          },
  };
}

}  // namespace davud_ui::frame
