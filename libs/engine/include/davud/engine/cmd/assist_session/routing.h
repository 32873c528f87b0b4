#pragma once
// Instant routing (`assist.routing`): a stereo bus with its Aux fader and a
// group for each family of two or more tracks among drums, guitars, keys
// and vocals, and one plate reverb fed by sends from the tracks whose role
// takes reverb. Also the track families, the playing tracks and the track
// move that the session commands share.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/assist/role.h"
#include "davud/engine/cmd/command.h"
#include "davud/model/color.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::assist_session {

struct Family {
  enum Value : std::uint8_t { Drums, Bass, Guitars, Keys, Vocals, Effects, Other };
  static constexpr std::size_t kCount = 7;
  Value value = Other;

  static Family of(assist::Role role) noexcept;
  std::string_view name() const noexcept;
  davud_model::Rgb color() const noexcept;
  friend bool operator==(Family, Family) = default;
};

// The level of the reverb send a track of that role gets, or none.
std::optional<float> reverb_send_db(assist::Role role) noexcept;

// Active Audio and Instrument tracks with their roles, in session order.
std::vector<std::pair<davud_model::TrackId, assist::Role>> players(const davud_model::session::Session& session);

// Moves `track` to just after `after` (to the end when `after` is missing);
// nothing happens when `track` is missing.
void move_after(davud_model::session::Session& session, davud_model::TrackId track, davud_model::TrackId after);

CommandResult routing(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::assist_session
