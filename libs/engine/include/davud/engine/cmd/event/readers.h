#pragma once
// The readers the timing and MIDI edit commands share: a time range in
// samples and ticks, a note length or grid value in ticks, the MIDI track a
// command writes to and the MIDI clips it works on. Their refusals are
// bad parameters of the command id they are given.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::event_more {

using Params = nlohmann::ordered_json;

// A range of the timeline in samples and in ticks, start_tick < end_tick.
struct TickRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t start_tick = 0;
  std::int64_t end_tick = 0;
};

// "start", "end", "length" or the edit selection: "select a range on the
// timeline" when empty, "the selection is too short" when it spans no tick.
std::expected<TickRange, EngineError> selection_ticks(const Engine& engine, const Params& params, std::string_view id);

// The ticks of a note value's name ("1/8", "1/4t", "bar" ..., white space
// around it ignored); none for any other text.
std::optional<std::int64_t> named_note_value(std::string_view text);

// A note value ("1/8", "1/4t", "bar" ...) or a number of ticks (clamped to
// 1..61440); anything else the default. `value` may be null for an absent key.
std::int64_t note_ticks(const nlohmann::ordered_json* value, std::int64_t fallback);

// "track" when it names a MIDI or instrument track, else the first such
// selected track.
std::expected<davud_model::TrackId, EngineError> midi_target(const Engine& engine, const Params& params,
                                                             std::string_view id);

// The clips the parameters or the selection name that hold MIDI in an active
// clip set, with their tracks, in the order named.
std::vector<std::pair<davud_model::TrackId, davud_model::ClipId>> midi_clip_ids(const Engine& engine,
                                                                                const Params& params);

}  // namespace davud_engine::cmd::event_more
