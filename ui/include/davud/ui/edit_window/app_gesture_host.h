#pragma once
// The edit window's gestures over the running application: commands go
// through the application's command path (a failure lands in the status
// line there), a repaint is asked of the next frame, and scrubbing plays
// through the transport pass.

#include "davud/ui/app/gesture_host.h"
#include "davud/ui/edit_window/host.h"

namespace davud_ui::edit_window {

class AppGestureHost final : public GestureHost {
 public:
  explicit AppGestureHost(const Host& host) : host_(host) {}

  davud_engine::Engine& engine() override;
  std::expected<nlohmann::ordered_json, std::string> run(std::string_view id,
                                                         const nlohmann::ordered_json& params) override;
  // The Place Clip dialog becomes the pending dialog, filled in with the placement.
  void open_place_at(const MovePlacement& placement) override;
  void open_place_at(const TrimPlacement& placement) override;
  bool dialog_open() const override;
  void start_play(std::int64_t from, std::optional<std::int64_t> end) override;
  void stop_play() override;
  void set_scrub_speed(std::uint32_t permille) override;
  void repaint() override;

 private:
  const Host& host_;
};

}  // namespace davud_ui::edit_window
