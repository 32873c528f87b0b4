#pragma once
// Handlers of the clip group import and export rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {

// file.export_clip_groups {path, clips?}: {"clips": clips written, "path": as passed}.
CommandResult export_clip_groups(Engine& engine, const nlohmann::ordered_json& params);

// file.import_clip_groups {path, track?, at?}: {"clips": the new clip ids}; they become the clip selection.
CommandResult import_clip_groups(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::file
