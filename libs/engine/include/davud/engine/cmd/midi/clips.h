#pragma once
// Making MIDI clips on a track: an empty one over a range, and one from a
// recorded take (played notes and controller messages at sample positions),
// which replaces what lies under it or, with "merge", absorbs the MIDI clips
// there.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::midi {

// `midi.new_clip`: {"clip", "start", "end"}.
CommandResult new_clip(Engine& engine, const nlohmann::ordered_json& params);
// `midi.record_take`: {"clip", "start", "end", "notes", "played", "moved"}.
CommandResult record_take(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::midi
