/*
 * Wires the docking panels and the audio editor to the application by handing out closures over
 * it. program_views returns the one function that draws a given panel; the views that need more
 * than the core and the dialogs get a host built anew on each call. audio_editor_host supplies
 * playback as a callback. The closures hold app by reference, so it must outlive them.
 */
#include "davud/ui/frame/hosts.h"

#include "davud/ui/edit_window/frame.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/mix_window/content.h"
#include "davud/ui/panels/lists.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/sound_app/playback.h"

namespace davud_ui::frame {

docking::PanelViews program_views(SoundApp& app) {
  using docking::Panel;
  return [&app](Panel panel, bool edit) {
    switch (panel) {
      case Panel::canvas:
        // The edit flag matters only here, where it chooses between the edit window and the mixer.
        if (edit) {
          edit_window::main_area(frame::edit_window_host(app));
        } else {
          mix_window::content(frame::mix_window_host(app));
        }
        break;
      case Panel::tracks:
        panels::tracks::tracks_and_groups(app.core);
        break;
      case Panel::clips:
        panels::clips::clip_list(app.core, *app.dialogs);
        break;
      case Panel::midi:
        panels::midi_editor::show(midi_editor_host(app));
        break;
      case Panel::memory:
        panels::marker_list::marker_list(app.core);
        break;
      case Panel::history:
        panels::history::undo_history(app.core);
        break;
    }
  };
}

audio_editor::Host audio_editor_host(SoundApp& app) {
  return {app.synthetic, [&app](std::int64_t start, davud_time::Range loop) {
            // No end is given; the loop range goes along instead.
            app::playback::start_play(app.stage, start, std::nullopt, loop);
          }};
}

}  // namespace davud_ui::frame
