#pragma once
// The selective pastes that merge instead of replacing: copied MIDI notes
// into the MIDI clips already under their paste position, and copied markers
// at the insertion point, skipping those already there.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit_more {

// `edit.paste_merge_midi`: {"merged", "placed"}.
CommandResult paste_merge_midi(Engine& engine, const nlohmann::ordered_json& params);

// `edit.paste_merge_markers`: {"added"}.
CommandResult paste_merge_markers(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
