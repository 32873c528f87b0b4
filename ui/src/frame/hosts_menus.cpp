#include "davud/ui/frame/hosts_menus.h"

#include "davud/plugin_guard/guardian.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

menus::Host menus_host(SoundApp& app) {
  return {*app.menus,
          app.guardian,
          app.guard_next_look,
          app.guard_found_unnamed,
          app.guard_found_said,
          app.guard_seen_on,
          app.guard_told_open,
          app.guard_told_overrun,
          app.guard_told_growth,
          [&app](const std::filesystem::path& folder, std::vector<davud_plugin_guard::BlockedPlugin> saved) {
            return app.start_guardian(folder, std::move(saved));
          },
          [&app] { return app.instance_side(); },
          [&app] { app.publish_now(); }};
}

menus::ItemSources item_sources(const SoundApp& app) { return {app.ui_requests, *app.long_jobs}; }

}  // namespace davud_ui::frame
