#pragma once
// The automation commands of the mix family: breakpoints with a pencil
// stroke behind them, the bend of one line, flat ranges, clearing, reducing
// points, writing the strip's present settings, copying the fader to a send,
// and the strip's automation mode. Also the ranges of a track that an insert
// would be printed into, which the plug-in panels ask for.

#include <expected>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/automation_param.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"

namespace davud_model::mixer {
struct Mixer;
}
namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::mix {

// The lane a command names with `param`: the volume lane when absent or not a
// text, else the parsed text; an unknown text is refused for `id`.
std::expected<davud_model::automation::AutoParam, EngineError> lane_param(const nlohmann::ordered_json& params,
                                                                         std::string_view id);
// The strip's own value of a parameter; -144 for a send level it lacks, else 0.
float current_value(const davud_model::mixer::Mixer& mixer, const davud_model::automation::AutoParam& param);
// The half-open ranges of the track that an insert would be printed into:
// the edit selection when the track takes part and has audio under it, else
// (no time selected) the spans of its selected audio clips. Never fails.
std::vector<davud_time::Range> apply_ranges(const davud_model::session::Session& session,
                                            davud_model::TrackId track);

// The rows' handlers.
CommandResult set_point(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bend(Engine& engine, const nlohmann::ordered_json& params);
CommandResult write_range(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clear_lane(Engine& engine, const nlohmann::ordered_json& params);
CommandResult thin(Engine& engine, const nlohmann::ordered_json& params, bool all);
CommandResult thin_selected(Engine& engine, const nlohmann::ordered_json& params);
CommandResult thin_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult write_current(Engine& engine, const nlohmann::ordered_json& params, bool all);
CommandResult write_to_current(Engine& engine, const nlohmann::ordered_json& params);
CommandResult write_to_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult copy_to_send(Engine& engine, const nlohmann::ordered_json& params);
CommandResult automation_mode(Engine& engine, const nlohmann::ordered_json& params);

// The mix family's rows these handlers serve (`mix.automation_mode` and the
// `automation.` rows), in the family's table order, for the family's table.
CommandTable automation_rows();

}  // namespace davud_engine::cmd::mix
