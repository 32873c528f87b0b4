#include "davud/ui/menus.h"

#include <utility>

#include "davud/ui/menus/effects.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::menus {

void guardian_start(SoundApp& app, const std::filesystem::path& folder) { app.start_guardian(folder); }

void set_vst3_effects(SoundApp& app, std::optional<nlohmann::ordered_json> effects) {
  set_vst3_effects(effects ? fx_entries(*effects) : std::nullopt);
  app.menus.vst3_effects = std::move(effects);
  app.menus.changed = true;
}

// There is no plug-in scanner in this build: the scans are counted so the
// start-up and focus rules can be seen to ask for them.
void scan_at_launch(SoundApp& app) { ++app.menus.launch_scans; }

void scan_on_return(SoundApp& app) { ++app.menus.return_scans; }

}  // namespace davud_ui::menus
