#pragma once
// Handlers of the MIDI file, project text and selected-tracks-as-project export rows.

#include <string_view>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file

namespace davud_engine::cmd::file {

// The menu of these export rows.
inline constexpr std::string_view kExportTextRowsMenu[] = {"File", "Export"};

// file.export_midi: the MIDI and instrument tracks as a Standard MIDI File.
CommandResult export_midi(Engine& engine, const nlohmann::ordered_json& params);
// file.export_session_text: the plain-text project summary, written when a path is given.
CommandResult export_session_text(Engine& engine, const nlohmann::ordered_json& params);
// file.export_selected_tracks_as_session: chosen tracks, with the master, saved as a new project.
CommandResult export_selected_tracks_as_session(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::file
