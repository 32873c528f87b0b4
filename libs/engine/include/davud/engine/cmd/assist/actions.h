#pragma once
// The assistant's actions that change the mix: gain staging, smart mix and
// smart master, each usable on the engine's session (the commands) or on a
// job's private copy (the `_in` forms), and the way the assistant builds
// and places built-in inserts.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/error.h"
#include "davud/model/insert.h"

namespace davud_engine::cmd::assist {

using ParamValues = std::span<const std::pair<std::string_view, float>>;

// The tracks named by "tracks" or "track" (tracks_param's errors for
// command `id`), else the assistant's default set.
std::expected<std::vector<davud_model::TrackId>, EngineError> working_set(const Engine& engine,
                                                                          std::string_view id, const Json& params);

// ---- gain staging ----
inline constexpr float kDefaultStageLufs = -20.0F;
inline constexpr float kStagePeakLimit = -3.0F;

// Sets the trims of the tracks so that each, soloed at unity, reaches
// `target`; answers the report entries, or "cancelled".
std::expected<std::vector<Json>, std::string> stage(davud_model::session::Session& session,
                                                    std::span<const davud_model::TrackId> tracks, float target,
                                                    Progress& progress);
Report gain_stage_in(davud_model::session::Session& session, std::span<const davud_model::TrackId> tracks,
                     const Json& params, Progress& progress);
CommandResult gain_stage(Engine& engine, const Json& params);

// ---- inserts ----
// A built-in processor at its defaults with `values` set (clamped; unknown
// keys ignored, non-finite values give the default); none for another id.
std::optional<davud_model::mixer::Insert> make_insert(std::string_view plugin, ParamValues values);
// Replaces the first insert of the same processor, else fills the first
// empty slot; false when nothing was placed.
bool put_insert(std::vector<std::optional<davud_model::mixer::Insert>>& slots, std::string_view plugin,
                ParamValues values);

// ---- smart mix ----
Report smart_mix_in(davud_model::session::Session& session, std::span<const davud_model::TrackId> tracks,
                    Progress& progress);
CommandResult smart_mix(Engine& engine, const Json& params);

// ---- smart master ----
struct MasterTarget {
  std::string_view label;
  float lufs = -14.0F;
  float ceiling = -1.0F;
  friend bool operator==(const MasterTarget&, const MasterTarget&) = default;
};
// The delivery target named `name` (folded and trimmed), or none.
std::optional<MasterTarget> master_target(std::string_view name);
// EQ, glue compressor, tape and limiter on the Master, its fader at 0 dB.
void master_chain(davud_model::session::Session& session, davud_model::TrackId master, float ceiling, float drive);
Report master_in(davud_model::session::Session& session, const Json& params, Progress& progress);
CommandResult master(Engine& engine, const Json& params);

}  // namespace davud_engine::cmd::assist
