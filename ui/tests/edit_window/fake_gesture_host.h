#pragma once
// The application side of the gestures over a real engine: commands run
// through Engine::execute and are recorded (failures too, with the status
// text the application would show); the place-at dialog and playback are
// recorded instead of shown or played.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/app/gesture_host.h"

namespace fake_gesture_host {

class FakeHost : public davud_ui::edit_window::GestureHost {
 public:
  explicit FakeHost(davud_model::session::Session session) : engine_(std::move(session)) {}

  davud_engine::Engine& engine() override { return engine_; }
  std::expected<nlohmann::ordered_json, std::string> run(std::string_view id,
                                                         const nlohmann::ordered_json& params) override {
    runs.emplace_back(std::string(id), params);
    auto result = engine_.execute(id, params);
    if (!result) {
      status = result.error().display();
      return std::unexpected(status);
    }
    return *result;
  }
  void open_place_at(const davud_ui::edit_window::MovePlacement& placement) override { place_at_move = placement; }
  void open_place_at(const davud_ui::edit_window::TrimPlacement& placement) override { place_at_trim = placement; }
  bool dialog_open() const override { return place_at_move.has_value() || place_at_trim.has_value(); }
  void start_play(std::int64_t from, std::optional<std::int64_t> end) override { plays.emplace_back(from, end); }
  void stop_play() override { ++stops; }
  void set_scrub_speed(std::uint32_t permille) override { speeds.push_back(permille); }
  void repaint() override { ++repaints; }

  // The ids of the commands run through the command path, in order.
  std::vector<std::string> run_ids() const {
    std::vector<std::string> out;
    for (const auto& [id, params] : runs) out.push_back(id);
    return out;
  }

  std::vector<std::pair<std::string, nlohmann::ordered_json>> runs;
  std::string status;
  std::optional<davud_ui::edit_window::MovePlacement> place_at_move;
  std::optional<davud_ui::edit_window::TrimPlacement> place_at_trim;
  std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> plays;
  std::vector<std::uint32_t> speeds;
  int stops = 0;
  int repaints = 0;

 private:
  davud_engine::Engine engine_;
};

}  // namespace fake_gesture_host
