/*
 * Hands the guard the player, the held instances and the guard_ members of app, which outlast a
 * single host.
 */
#include "davud/ui/frame/hosts_guard.h"

#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

guard::Host guard_host(SoundApp& app) {
  // Class names are looked up when the guard asks, so the lookup uses the scanner as it is at that
  // moment.
  return {.guardian = app.guardian,
          .player = app.player,
          .held_instances = app.held_instances,
          .vst3_names = [&app](std::string_view id) { return menus::scanner(*app.menus).class_name(id); },
          .next_look = app.guard_next_look,
          .found_unnamed = app.guard_found_unnamed,
          .found_said = app.guard_found_said,
          .seen_on = app.guard_seen_on,
          .told_open = app.guard_told_open,
          .told_overrun = app.guard_told_overrun,
          .told_stuck = app.guard_told_stuck,
          .told_stuck_at = app.guard_told_stuck_at,
          .told_growth = app.guard_told_growth};
}

}  // namespace davud_ui::frame
