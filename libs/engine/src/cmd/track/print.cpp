// Print, MIDI to audio, track export and the metronome track. The renders
// belong to the engine's io layer; these handlers choose the targets.

#include "davud/engine/cmd/track/print.h"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/render_track.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::track {

namespace {

using davud_model::TrackId;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Turns track commands into calls to the render and export functions and reports the resulting
// track ids or file paths as JSON. Each rendering command resolves its targets first, passes them
// to the io layer and returns that layer's error as its own. The click command renders nothing: it
// adds a track and sets a flag in the edit state.
Json id_list(const std::vector<TrackId>& ids) {
  Json out = Json::array();
  for (const TrackId id : ids) out.push_back(id.value);
  return out;
}

// The path as text, with bytes that are not UTF-8 replaced.
std::string shown(const std::filesystem::path& path) {
  // The replacing error handler works only while dumping, hence the round trip through JSON text.
  // Under the default handler, dumping a string with invalid UTF-8 throws.
  const std::string escaped = Json(path.string()).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(escaped).get<std::string>();
}

}  // namespace

CommandResult commit(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.commit", params);
  if (!targets) return std::unexpected(targets.error());
  std::vector<TrackId> made;
  for (const TrackId id : *targets) {
    auto printed = io::render::commit_track(engine, id);
    // Two layers are unwrapped: the outer one tells failure, the inner one whether a track was
    // made. Targets that made none are left out, so the answer can be shorter than the target
    // list.
    if (!printed) return std::unexpected(printed.error());
    if (*printed) made.push_back(**printed);
  }
  return Json{{"tracks", id_list(made)}};
}

CommandResult midi_to_audio(Engine& engine, const nlohmann::ordered_json& params) {
  const auto targets = tracks_required(engine, "track.midi_to_audio", params);
  if (!targets) return std::unexpected(targets.error());
  // Tracks named by the caller are passed on unfiltered, so the converter judges them. Without
  // either key the targets are a default choice, and only those that can be converted are kept.
  const bool named = params.is_object() && (params.contains("track") || params.contains("tracks"));
  std::vector<TrackId> chosen;
  for (const TrackId id : *targets) {
    const auto* t = engine.session().track(id);
    if (named || (t != nullptr && io::to_audio::converts_to_audio(*t))) chosen.push_back(id);
  }
  auto made = io::to_audio::midi_to_audio(engine, chosen);
  if (!made) return std::unexpected(made.error());
  return Json{{"tracks", id_list(*made)}};
}

CommandResult bounce(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "track.bounce";
  const auto dir = str_param(params, "dir");
  if (!dir) return std::unexpected(bad(kId, "`dir` required"));
  const auto targets = tracks_required(engine, kId, params);
  if (!targets) return std::unexpected(targets.error());
  std::vector<std::string> notes;
  auto written = io::export_tracks(engine, *targets, *dir, &notes);
  if (!written) return std::unexpected(written.error());
  // Success with no files is turned into an error, so the message and the answer below report at
  // least one file.
  if (written->empty()) return std::unexpected(bad(kId, "nothing to export: the selected tracks hold no clips"));
  engine.message("Exported " + std::to_string(written->size()) + " track(s) to " + *dir);
  Json files = Json::array();
  for (const auto& path : *written) files.push_back(shown(path));
  return Json{{"dir", *dir}, {"files", std::move(files)}, {"written", written->size()}, {"notes", notes}};
}

CommandResult create_click(Engine& engine, const nlohmann::ordered_json&) {
  auto& session = engine.session_mut();
  const TrackId id = session.add_track(TrackKind::Aux, davud_model::mixer::ChannelFormat::mono(), std::string("Click"));
  // The index is dereferenced without a test because the track was added just above. Each call
  // adds another track.
  session.tracks.mut(*session.track_index(id)).comments = "click";
  session.edit.click = true;
  return Json{{"track", id.value}};
}

}  // namespace davud_engine::cmd::track
