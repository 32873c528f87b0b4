/*
 * Passes edit-window gesture requests on to the host, its core and its dialogs. Both open_place_at
 * overloads fill the one pending dialog slot that dialog_open reads.
 */
#include "davud/ui/edit_window/app_gesture_host.h"

#include "davud/time/saturating.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/place_clip.h"

namespace davud_ui::edit_window {

davud_engine::Engine& AppGestureHost::engine() { return host_.core().engine; }

std::expected<nlohmann::ordered_json, std::string> AppGestureHost::run(std::string_view id,
                                                                       const nlohmann::ordered_json& params) {
  return host_.core().run(id, params);
}

void AppGestureHost::open_place_at(const MovePlacement& placement) {
  // A move within the same track passes no track, so only the delta describes it.
  const std::optional<davud_model::TrackId> track =
      placement.to_another_track ? std::optional(placement.track) : std::nullopt;
  if (auto state =
          dialogs::place_at::PlaceAt::clips(host_.core().engine.session(), placement.clips, track, placement.delta)) {
    // Runs only when a dialog state could be built; otherwise whatever was pending stays.
    host_.dialogs.pending = std::move(*state);
  }
}

void AppGestureHost::open_place_at(const TrimPlacement& placement) {
  // The edge being trimmed: start 1000 and length 500 give 1000 on the start side, 1500 on the
  // other, saturating on overflow.
  const std::int64_t edge =
      placement.start_side ? placement.start : davud_time::sat_add(placement.start, placement.length);
  if (auto state =
          dialogs::place_at::PlaceAt::trim(host_.core().engine.session(), placement.clip, placement.start_side, edge)) {
    host_.dialogs.pending = std::move(*state);
  }
}

bool AppGestureHost::dialog_open() const { return host_.dialogs.pending.has_value(); }

void AppGestureHost::start_play(std::int64_t from, std::optional<std::int64_t> end) { host_.start_play(from, end); }

void AppGestureHost::stop_play() { host_.stop_play(); }

void AppGestureHost::set_scrub_speed(std::uint32_t permille) {
  // Without a player the speed is dropped, not kept for later.
  if (host_.core().player) host_.core().player->set_speed(permille);
}

void AppGestureHost::repaint() { host_.core().repaint_wanted = true; }

}  // namespace davud_ui::edit_window
