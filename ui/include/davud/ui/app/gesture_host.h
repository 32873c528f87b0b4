#pragma once
// What the edit window's gestures and clicks need of the application: its
// engine, its command path (which reports a failure in the status line
// itself), the place-at dialog, and playback for scrubbing. The application
// implements it over `SoundApp`; tests implement it over a bare engine.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"

namespace davud_ui::edit_window {

// A placement the place-at dialog would ask about: a move of clips or a trim
// of one clip edge.
struct MovePlacement {
  std::vector<davud_model::ClipId> clips;  // the movable ones, in the order given
  bool to_another_track = false;
  davud_model::TrackId track;
  std::int64_t delta = 0;
};
struct TrimPlacement {
  davud_model::ClipId clip;
  bool start_side = true;
  std::int64_t start = 0;   // the new start
  std::int64_t length = 1;  // the new length
};

class GestureHost {
 public:
  virtual ~GestureHost() = default;
  virtual davud_engine::Engine& engine() = 0;
  // The application's command path; an error has already been shown.
  virtual std::expected<nlohmann::ordered_json, std::string> run(std::string_view id,
                                                                 const nlohmann::ordered_json& params) = 0;
  // Place-at edit mode: the dialog takes the placement (replacing a pending one).
  virtual void open_place_at(const MovePlacement& placement) = 0;
  virtual void open_place_at(const TrimPlacement& placement) = 0;
  virtual bool dialog_open() const = 0;
  // Playback for scrubbing.
  virtual void start_play(std::int64_t from, std::optional<std::int64_t> end) = 0;
  virtual void stop_play() = 0;
  // The player's shared scrub speed in thousandths; nothing without a player.
  virtual void set_scrub_speed(std::uint32_t permille) = 0;
  // The next frame should be drawn even without input.
  virtual void repaint() = 0;
};

}  // namespace davud_ui::edit_window
