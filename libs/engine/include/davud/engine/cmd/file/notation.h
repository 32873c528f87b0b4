#pragma once
// Handlers of the score export, send, print and setup rows.

#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {

// Menu paths of the notation rows.
inline constexpr std::string_view kNotationMenuExport[] = {"File", "Export"};
inline constexpr std::string_view kNotationMenuSendTo[] = {"File", "Send To..."};
inline constexpr std::string_view kNotationMenuFile[] = {"File"};

// The body of the three writing rows: lays out the MIDI and instrument tracks
// (`tracks`/`track`, else all of them), writes MusicXML or an SVG page to
// `path` or, without one, to "<title>.musicxml" / "<title>.svg" in the
// system's temporary folder, and answers {"measures", "parts", "path"}.
CommandResult write_score(Engine& engine, const nlohmann::ordered_json& params, std::string_view id, bool as_svg);

CommandResult export_notation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult send_to_notation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult print_score(Engine& engine, const nlohmann::ordered_json& params);
// Changes the given score options (title, composer, bars_per_system,
// show_track_names) and answers the whole setup.
CommandResult score_setup(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::file
