#include "davud/ui/frame/hosts_brand.h"

#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

brand::LaunchHost launch_host(SoundApp& app) {
  return {app.splash, app.glyphs_afresh, [&app] { return menus::launch_scan_state(app); }};
}

}  // namespace davud_ui::frame
