/*
 * Draws the loudness, assist and stems windows in that order, handing the same app and kit to each
 * of them.
 */
#include "davud/ui/assistant/windows.h"

#include "davud/ui/assistant/assist_ui.h"
#include "davud/ui/assistant/loudness_ui.h"
#include "davud/ui/jobs/stems_launch.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::assistant {

void windows(SoundApp& app, widgets::Kit& kit) {
  loudness_ui::window(app, kit);
  assist_ui::window(app, kit);
  stems_ui::window(app, kit);
}

}  // namespace davud_ui::assistant
