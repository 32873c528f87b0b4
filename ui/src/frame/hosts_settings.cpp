/*
 * Builds the settings window's host, with the controllers page nested in it. The device settings
 * are drawn by the audio code, through a callback that makes its own audio host on each call.
 */
#include "davud/ui/frame/hosts_settings.h"

#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

surface::page::Controllers controllers_page(SoundApp& app) {
  // midi_ports tells the page only whether the services have a MIDI object, not which one.
  return {.desk = *app.desk,
          .prefs_save_requested = app.prefs_save_requested,
          .repaint_within = app.repaint_within,
          .set_up = app.surface_set_up,
          .drawn = app.controllers_drawn,
          .drawn_frame = app.controllers_frame,
          .midi_ports = app.services.midi != nullptr};
}

settings::Host settings_host(SoundApp& app) {
  // dialog_open asks when called, so a dialog opened after the host was built counts.
  return {.controllers = controllers_page(app),
          .ui_scale = app.ui_scale,
          .shares = app.shares,
          .update_run = *app.update_run,
          .dialog_open = [&app] { return app.dialogs->open_name().has_value(); },
          .audio_devices = [&app](davud_kit::ui::Context& kit,
                                  bool just_opened) { audio_ui::settings_body(audio_ui_host(app), kit, just_opened); }};
}

}  // namespace davud_ui::frame
