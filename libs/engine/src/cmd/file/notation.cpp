/*
 * Turns the session's tracks into a written score and keeps the settings that shape it. The
 * commands that write a score share one path: tracks are picked, laid out into parts, rendered as
 * MusicXML or SVG text and written to a file, and the reply gives the path and size of the result.
 * The setup command writes no score. It stores title, composer and layout choices in the session,
 * and the next score reads them from there.
 */
#include "davud/engine/cmd/file/notation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/private_temp.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/score/layout.h"
#include "davud/engine/score/musicxml.h"
#include "davud/engine/score/setup.h"
#include "davud/engine/score/svg.h"

namespace davud_engine::cmd::file {

namespace {

using Json = nlohmann::ordered_json;

// A true answer means `params.at(key)` can follow without throwing, which the setup command relies
// on.
bool has_key(const Json& params, std::string_view key) {
  return params.is_object() && params.contains(std::string(key));
}

}  // namespace

// Layout and rendering both finish before a file is touched, so a refusal from either leaves an
// existing file at the target as it was.
CommandResult write_score(Engine& engine, const nlohmann::ordered_json& params, std::string_view id, bool as_svg) {
  // Stays empty when neither key is given, which leaves the choice of tracks to the layout.
  std::vector<davud_model::TrackId> tracks;
  if (has_key(params, "tracks") || has_key(params, "track")) {
    auto listed = tracks_param(engine, id, params);
    if (!listed) return std::unexpected(std::move(listed.error()));
    tracks = std::move(*listed);
  }
  const auto& session = engine.session();
  const auto parts = score::layout(session, tracks);
  if (parts.empty()) return std::unexpected(bad(id, "no MIDI or instrument tracks to notate"));
  const auto setup = score::ScoreSetup::from_session(session);
  auto text = as_svg ? score::svg(parts, setup) : score::musicxml(parts, setup);
  if (!text) return std::unexpected(bad(id, std::move(text.error())));

  std::filesystem::path target;
  if (auto given = str_param(params, "path")) {
    target = *given;
    if (auto written = io::write_whole_file(target, *text); !written) return std::unexpected(written.error());
  } else {
    // Without a path the score goes to the program's own private folder in
    // the shared temporary folder, never to a name there others could take.
    auto written = io::private_temp::write(io::render::sanitize_name(setup.title) + (as_svg ? ".svg" : ".musicxml"), *text);
    if (!written) return std::unexpected(written.error());
    target = std::move(*written);
  }

  // Parts can differ in length, so the longest one counts: parts of 12 and 16 measures answer 16.
  std::size_t measures = 0;
  for (const auto& part : parts) measures = std::max(measures, part.measures.size());
  Json out = Json::object();
  out["measures"] = measures;
  out["parts"] = parts.size();
  out["path"] = target.string();
  return out;
}

CommandResult export_notation(Engine& engine, const nlohmann::ordered_json& params) {
  return write_score(engine, params, "file.export_notation", false);
}

CommandResult send_to_notation(Engine& engine, const nlohmann::ordered_json& params) {
  // Differs from the export only in the command id its errors carry.
  return write_score(engine, params, "file.send_to_notation", false);
}

CommandResult print_score(Engine& engine, const nlohmann::ordered_json& params) {
  return write_score(engine, params, "file.print_score", true);
}

// Starts from the stored setup and overwrites only the fields that are given, so the others keep
// their values.
CommandResult score_setup(Engine& engine, const nlohmann::ordered_json& params) {
  auto setup = score::ScoreSetup::from_session(engine.session());
  if (auto title = str_param(params, "title")) setup.title = std::move(*title);
  if (auto composer = str_param(params, "composer")) setup.composer = std::move(*composer);
  if (has_key(params, "bars_per_system")) {
    const auto& bars = params.at("bars_per_system");
    if (bars.is_number()) {
      // The clamp runs on the double, before the cast, because converting a double that does not
      // fit 32 bits is undefined. The cast then drops the fraction: 4.9 within the limits becomes
      // 4.
      const double clamped = std::clamp(bars.get<double>(), double{score::kMinBarsPerSystem},
                                        double{score::kMaxBarsPerSystem});
      setup.bars_per_system = static_cast<std::uint32_t>(clamped);
    }
  }
  if (has_key(params, "show_track_names") && params.at("show_track_names").is_boolean()) {
    setup.show_track_names = params.at("show_track_names").get<bool>();
  }
  score::ScoreSetup::store(setup, engine.session_mut().edit);
  // The reply shows what was kept: the title and composer as the store
  // cleaned and cut them, so what is seen is what the project holds.
  setup = score::ScoreSetup::from_session(engine.session());
  Json out = Json::object();
  out["bars_per_system"] = setup.bars_per_system;
  out["composer"] = setup.composer;
  out["show_track_names"] = setup.show_track_names;
  out["title"] = setup.title;
  return out;
}

}  // namespace davud_engine::cmd::file
