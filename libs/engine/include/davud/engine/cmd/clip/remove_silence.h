#pragma once
// The remove-silence scan as a job a thread of its own can run and stop,
// and the preview command that runs it at once.

#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/engine/io/strip.h"

namespace davud_engine::cmd::remove_silence {

// The settings read under "edit.remove_silence_preview", with a shared
// snapshot of the current session and a fresh stop flag. Changes nothing.
std::expected<io::strip::StripScan, EngineError> remove_silence_scan(const Engine& engine,
                                                                     const nlohmann::ordered_json& params);

// `edit.remove_silence_preview`: {"tracks": [{"ranges": [[start, end]...], "track": id}...]}.
CommandResult preview(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::remove_silence
