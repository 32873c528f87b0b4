#include "davud/ui/edit_window/app_gesture_host.h"

#include "davud/ui/app/playback.h"
#include "davud/ui/edit_window/drag_commit.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::edit_window {

davud_engine::Engine& AppGestureHost::engine() { return app_.engine; }

std::expected<nlohmann::ordered_json, std::string> AppGestureHost::run(std::string_view id,
                                                                       const nlohmann::ordered_json& params) {
  return app_.run(id, params);
}

void AppGestureHost::open_place_at(const MovePlacement& placement) {
  if (const auto call = drag::placement_command(placement, app_.engine.session())) {
    (void)app_.run(call->first, call->second);
  }
}

void AppGestureHost::open_place_at(const TrimPlacement& placement) {
  if (const auto call = drag::placement_command(placement, app_.engine.session())) {
    (void)app_.run(call->first, call->second);
  }
}

void AppGestureHost::start_play(std::int64_t from, std::optional<std::int64_t> end) {
  app::playback::start_play(app_, from, end, std::nullopt);
}

void AppGestureHost::stop_play() { app::playback::stop_play(app_); }

void AppGestureHost::set_scrub_speed(std::uint32_t permille) {
  if (app_.player) app_.player->set_speed(permille);
}

void AppGestureHost::repaint() { app_.repaint_wanted = true; }

}  // namespace davud_ui::edit_window
