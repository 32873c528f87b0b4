/*
 * Runs the floating panels once for a frame, passing each the shared kit context and either the
 * app core or a host adapter built from the app.
 */
#include "davud/ui/frame/floating_windows.h"

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/frame/hosts_settings.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/midi_setup/window.h"
#include "davud/ui/panels/about.h"
#include "davud/ui/panels/processor_window/window_frame.h"
#include "davud/ui/panels/transport/big_counter.h"
#include "davud/ui/settings/window.h"
#include "davud/ui/panels/windows/tool_windows.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/toolbar/dock.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/updates/window.h"

namespace davud_ui::frame {

// The toolbar, desk, update_run and dialogs pointers are dereferenced unchecked, so they must be
// set before the first call. The MIDI service may be null: its window is told only whether one
// exists.
void floating_windows(SoundApp& app, davud_kit::ui::Context& kit) {
  panels::plugins::processor_windows(processor_host(app), kit);
  panels::transport::big_counter(app.core, kit);
  toolbar::loose_transport(app.core, kit, *app.toolbar);
  panels::about::about(app.core, kit);
  panels::about::session_info(app.core, kit);
  settings::window(app.core, settings_host(app), kit);
  midi_in::window(app.core, *app.desk, app.services.midi != nullptr, kit);
  panels::windows::show(tool_windows_host(app), kit);
  updates::banner(app.core, *app.update_run, app.dialogs->open_name().has_value(), kit);
}

}  // namespace davud_ui::frame
