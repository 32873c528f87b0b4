#pragma once
// Moving level changes between a track's volume automation and the level of
// its clips over the edit selection, keeping the sound the same: the track's
// level at a position is the volume there plus the clip's gain and its
// envelope gain, and each conversion keeps that sum at every point it writes.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/clip.h"

namespace davud_engine::cmd::mix {

// The gain of a clip envelope at an offset, by binary search over the running
// maximum of the offsets (so out-of-order offsets cannot break the search).
class EnvLookup {
 public:
  explicit EnvLookup(std::vector<davud_model::clip::GainPoint> env);
  // dB: 0 for an empty envelope, the first gain before the first point, the
  // last after the last, straight lines in between (at a step of two points
  // with one offset, the earlier point holds at that offset).
  float db(std::int64_t offset) const noexcept;

 private:
  std::vector<davud_model::clip::GainPoint> env_;
  std::vector<std::int64_t> keys_;
};

// `automation.clip_level_to_volume` and `automation.volume_to_clip_level`;
// both answer {}.
CommandResult clip_level_to_vol(Engine& engine, const nlohmann::ordered_json& params);
CommandResult vol_to_clip_level(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::mix
