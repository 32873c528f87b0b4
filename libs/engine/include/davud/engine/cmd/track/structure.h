#pragma once
// Commands that add, reshape or remove whole tracks: duplication, the split
// of a multichannel audio track into mono tracks, a new channel format, and
// deletion that keeps folders, routes, groups and side-chains consistent.

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/channel_format.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// At most this many samples of channel audio are copied by one mono split.
inline constexpr std::uint64_t kMaxSplitSamples = std::uint64_t{1} << 30;

// track.duplicate {tracks?, clipsets?, automation?, inserts?, sends?} -> {"tracks": [new ids]}.
CommandResult duplicate(Engine& engine, const nlohmann::ordered_json& params);
// track.split_into_mono {tracks?} -> {"tracks": [new ids]}.
CommandResult split_mono(Engine& engine, const nlohmann::ordered_json& params);
// track.change_width {tracks?, format} -> {"format"}.
CommandResult change_width(Engine& engine, const nlohmann::ordered_json& params);
// track.delete {tracks?} -> {"deleted": n}.
CommandResult delete_tracks(Engine& engine, const nlohmann::ordered_json& params);

// The width a hardware input's name gives: "In 3" Mono, "In 3-4" Stereo,
// anything else none.
std::optional<davud_model::mixer::ChannelFormat> input_width(std::string_view name);

}  // namespace davud_engine::cmd::track
