#pragma once
// Handler of importing the tracks of another project.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::setup_more {

// file.import_session_data {path, tracks?: [names]}: copies the named tracks
// (all but the master tracks without `tracks`) of another project file with
// their audio (decoded again at this project's rate), movies, buses, naming
// schemes and groups, every id fresh. Answers {"groups", "missing", "sources", "tracks"}.
CommandResult import_session_data(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::setup_more
