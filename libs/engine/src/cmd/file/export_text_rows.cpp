// The exports that write a MIDI file, the project summary or a project made
// of chosen tracks. None of them changes the open project.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/file/export_text.h"
#include "davud/engine/cmd/file/session.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"
#include "davud/engine/io/midi.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/whole_file.h"
#include "davud/engine/session_views.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::file {

namespace {

constexpr std::string_view kMidiId = "file.export_midi";
constexpr std::string_view kTextId = "file.export_session_text";
constexpr std::string_view kTracksId = "file.export_selected_tracks_as_session";

}  // namespace

// Builds the whole MIDI file in memory before writing, so a failed conversion never touches the
// path.
CommandResult export_midi(Engine& engine, const Params& params) {
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kMidiId, "`path` required"));
  // Unset means the request named no tracks, which export_midi can tell apart from a list that is
  // present but empty.
  std::optional<std::vector<davud_model::TrackId>> tracks;
  if (params.contains("tracks") || params.contains("track")) {
    auto listed = tracks_param(engine, kMidiId, params);
    if (!listed) return std::unexpected(listed.error());
    tracks = std::move(*listed);
  }
  auto bytes = io::midi::export_midi(engine, tracks);
  if (!bytes) return std::unexpected(bytes.error());
  // A view of the same bytes, not a copy: `bytes` must stay alive and unchanged until the write is
  // done.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = io::write_whole_file(*path, text); !written) return std::unexpected(written.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["bytes"] = bytes->size();
  out["path"] = *path;
  return out;
}

// The text is returned in every successful call; `path` is optional and adds a file with the same
// content.
CommandResult export_session_text(Engine& engine, const Params& params) {
  std::string text = inspect::session_text(engine);
  if (const auto path = str_param(params, "path")) {
    // Asked before writing, so a refusal leaves an existing file as it was.
    if (auto allowed = refuse_replacing(engine, kTextId, *path, params); !allowed) {
      return std::unexpected(allowed.error());
    }
    if (auto written = io::write_whole_file(*path, text); !written) return std::unexpected(written.error());
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["text"] = std::move(text);
  return out;
}

// Saves a cut-down copy of the session through the ordinary save code.
CommandResult export_selected_tracks_as_session(Engine& engine, const Params& params) {
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kTracksId, "`path` required"));
  // The check is made on the name session_file derives from the path, and comes before the tracks
  // are read or the session is copied.
  if (auto allowed = refuse_replacing(engine, kTracksId, io::session_file(*path), params); !allowed) {
    return std::unexpected(allowed.error());
  }
  auto tracks = tracks_required(engine, kTracksId, params);
  if (!tracks) return std::unexpected(tracks.error());

  davud_model::session::Session copy = engine.session();
  copy.tracks.retain([&](const davud_model::track::Track& track) {
    // The master track is kept whether listed or not: with tracks 1, 2, 3 and a master, asking for
    // 2 saves 2 and the master.
    return track.kind == davud_model::track::TrackKind::Master ||
           std::find(tracks->begin(), tracks->end(), track.id) != tracks->end();
  });
  // save_session works on an engine, so the copy gets one of its own; passing the open engine
  // would save all its tracks.
  Engine separate(std::move(copy));
  if (auto saved = io::session::save_session(separate, *path); !saved) return std::unexpected(saved.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = *path;
  return out;
}

}  // namespace davud_engine::cmd::file
