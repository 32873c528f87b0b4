#pragma once
// Note edits on MIDI clips: quantize, transpose, velocity, duration,
// humanize and duplicate removal over a list of clips (named, selected or
// under the edit selection), and one note added to one clip. Ids of clips
// that are not found among the active versions or are not MIDI are skipped.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event {

// The quantize grid in ticks a "grid" value asks for: note-value texts, or
// ticks held to 1..15360; 240 (a sixteenth) for anything else.
std::int64_t quantize_grid(const nlohmann::ordered_json& grid);

// Each answers {"notes": notes in the edited clips afterwards}.
CommandResult quantize(Engine& engine, const nlohmann::ordered_json& params);
CommandResult transpose(Engine& engine, const nlohmann::ordered_json& params);
CommandResult velocity(Engine& engine, const nlohmann::ordered_json& params);
CommandResult duration(Engine& engine, const nlohmann::ordered_json& params);
CommandResult humanize(Engine& engine, const nlohmann::ordered_json& params);
// Answers {"removed": notes and controller events removed}.
CommandResult remove_duplicate_notes(Engine& engine, const nlohmann::ordered_json& params);
// {clip, pitch?, start_ticks?, length_ticks?, velocity?, channel?}: answers {"notes"}.
CommandResult add_note(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
