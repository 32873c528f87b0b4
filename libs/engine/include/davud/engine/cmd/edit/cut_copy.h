#pragma once
// Cut, Copy and Clear of a time range on tracks. Cut and Copy replace the
// engine's clipboard whole: the clips in the range with their automation,
// markers and naming schemes, or, when every addressed track shows an
// automation lane, that lane alone. Cut then removes what it copied; Clear
// removes without copying and leaves the clipboard alone.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::edit {

// `edit.cut` (cut true) and `edit.copy` (cut false); `id` names the command in
// its errors. Answers {"clips", "length"}, or {"points", "length",
// "automation": true} in automation view.
CommandResult cut_copy(Engine& engine, const nlohmann::ordered_json& params, bool cut, std::string_view id);
// The rows `edit.cut` and `edit.copy`.
CommandResult cut(Engine& engine, const nlohmann::ordered_json& params);
CommandResult copy(Engine& engine, const nlohmann::ordered_json& params);

// `edit.clear`: {"removed"}, or {"removed": 0, "points_removed"} in automation view.
CommandResult clear(Engine& engine, const nlohmann::ordered_json& params);

// Takes [start, end) out of one track (its automation too when asked); with
// ripple what follows closes the gap. A missing track is left alone.
void cut_track(davud_model::session::Session& session, davud_model::TrackId track, std::int64_t start,
               std::int64_t end, bool ripple, bool with_automation);

}  // namespace davud_engine::cmd::edit
