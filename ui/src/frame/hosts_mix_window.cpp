// What the application hands the mixer: its core and the members the
// mixer's passes read and write, and the calls that need the whole
// application (the keys of a window of its own, the New Bus dialog, the
// VST3 scanner, a sampler's drop place, storing plug-in states).

#include "davud/ui/sound_app.h"

#include "davud/ui/console/host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/shortcuts/handle.h"
#include "davud/ui/state/drop_targets.h"
#include "davud/ui/surface/desk.h"

namespace davud_ui {

SoundApp::operator mix_window::Host() {
  return {
      .core = core,
      .console = *this,
      .engine = engine,
      .state = state,
      .player = player,
      .status = status,
      .gui_context = gui_context,
      .repaint_wanted = repaint_wanted,
      .run = core.run,
      .repaint_within = repaint_within,
      .passes = passes,
      .menus = menus,
      .ui_requests = ui_requests,
      .middle_hand = middle_hand,
      .loose_faders = desk->loose_faders,
      .instance_side = [this] { return instance_side(); },
      .capture_plugin_states = [this] { capture_plugin_states(); },
      .handle_away = [this](davud_kit::ui::Context& kit) { shortcuts::handle_away(*this, kit); },
      .open_new_bus = [this](const dialogs::NewBusFor& target) { dialogs->open_new_bus(*this, target); },
      .scanner = [this]() -> menus::Vst3Scanner& { return menus::scanner(*menus); },
      .drop_target =
          [this](const widgets::Rect& rect, davud_model::TrackId track) {
            return panels::sampler_window::drop_target(*this, rect, track);
          },
  };
}

}  // namespace davud_ui
