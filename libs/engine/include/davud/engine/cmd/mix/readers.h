#pragma once
// The readers that the mixer commands share: the track and slot a command
// addresses, a slot written as 0..9 or a..j, the tracks that follow an edit
// through their mix groups and the bend of an automation line. None of them
// changes the session.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_model::markers {
struct Group;
}

namespace davud_engine::cmd::mix {

using Params = nlohmann::ordered_json;

// "`slot` must be 0..9 or a..j"
inline constexpr std::string_view kSlotMessage = "`slot` must be 0..9 or a..j";

// The slot under `key`: an integer 0..9, or a text holding a letter a..j
// (any case) or an unsigned decimal below 10 (a leading "+" allowed),
// trimmed of white space. Anything else, or a missing key, is no slot.
std::optional<std::size_t> slot_of(const Params& params, std::string_view key);

// The text without the Unicode white space around it.
std::string_view trim_space(std::string_view text);

// The first target track (tracks_required under `id`) and the required
// "slot". Whether the slot holds anything is left to the caller.
std::expected<std::pair<davud_model::TrackId, std::size_t>, EngineError> track_slot(const Engine& engine,
                                                                                    const Params& params,
                                                                                    std::string_view id);

// The first target track (tracks_required under `id`) and the "slot" when
// one is given (null is none); a slot given that is no slot fails.
std::expected<std::pair<davud_model::TrackId, std::optional<std::size_t>>, EngineError> track_slot_if_given(
    const Engine& engine, const Params& params, std::string_view id);

// What a move command ({track?, from, to, to_track?, copy?}) addresses: the
// slot `from` of the first target track (tracks_required under `id`) and the
// slot `to` of `to_track`, the same track when none is given; with `copy` the
// source keeps its own. Whether the slots hold anything is left to the caller.
struct SlotMove {
  davud_model::TrackId source;
  std::size_t from = 0;
  davud_model::TrackId destination;
  std::size_t to = 0;
  bool copy = false;

  // The slot moved onto itself.
  bool in_place() const { return destination == source && to == from; }
};
std::expected<SlotMove, EngineError> slot_move(const Engine& engine, const Params& params, std::string_view id);

// `track` first, then the members of every active mix group that holds the
// track and links `attribute`, in group and member order, each once.
std::vector<davud_model::TrackId> grouped_ids(std::span<const davud_model::markers::Group> groups,
                                              davud_model::TrackId track, std::string_view attribute);

// The optional "curve" of an automation point: a number within -1..1, or
// none when absent or null; anything else fails (as automation.set_point).
std::expected<std::optional<float>, EngineError> curve_param(const Params& params);

}  // namespace davud_engine::cmd::mix
