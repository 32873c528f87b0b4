#pragma once
// Trimming clips by command: one clip's edges (like the Trim tool), every clip
// cut by the insertion point, every clip cut to the edit selection, and audio
// clips opened out to their file or to fill the edit selection.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// How far an audio clip may open out: its file's length and the edges of the
// neighbours that start before and after it.
struct TrimLimits {
  std::int64_t frames = 0;          // the source's frame count
  std::int64_t earliest_start = 0;  // min(start, latest end of the clips starting before it)
  std::int64_t latest_end = 0;      // max(end, earliest start of the clips starting after it)

  friend bool operator==(const TrimLimits&, const TrimLimits&) = default;
};

// None for a missing clip, a clip without audio content or an unknown source.
std::optional<TrimLimits> trim_limits(const davud_model::session::Session& session, davud_model::ClipId clip);

// edit.trim_clip {clip, start?, end?, grouped?} -> {"start", "end", "with"}.
CommandResult trim_clip(Engine& engine, const nlohmann::ordered_json& params);
// edit.trim_start_to_insertion (start) and edit.trim_end_to_insertion {tracks?, at?} -> {"trimmed"}.
CommandResult trim_edge(Engine& engine, const nlohmann::ordered_json& params, bool start);
CommandResult trim_start_to_insertion(Engine& engine, const nlohmann::ordered_json& params);
CommandResult trim_end_to_insertion(Engine& engine, const nlohmann::ordered_json& params);
// edit.trim_to_selection {tracks?, start?, end?, length?} -> {"trimmed"}.
CommandResult trim_to_selection(Engine& engine, const nlohmann::ordered_json& params);
// edit.trim_to_file_boundaries {clips?} -> {"trimmed"}.
CommandResult trim_to_file(Engine& engine, const nlohmann::ordered_json& params);
// edit.trim_to_fill_selection {start?, end?, length?, clips?} -> {"trimmed"}.
CommandResult trim_to_fill(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
