// The audio and MIDI import commands: parameters read and checked, then the
// import modules do the work. A failure part way leaves nothing imported: the
// engine puts the session back.

#include <algorithm>
#include <atomic>
#include <exception>
#include <expected>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/file/import.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/midi.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::file {

namespace {

constexpr std::string_view kAudioId = "file.import_audio";
constexpr std::string_view kImportMidiId = "file.import_midi";

std::vector<std::string> listed_paths(const Params& params) {
  std::vector<std::string> out;
  if (const auto it = params.find("paths"); it != params.end() && it->is_array()) {
    for (const auto& element : *it) {
      if (element.is_string()) out.push_back(element.get<std::string>());
    }
  }
  if (auto path = str_param(params, "path")) out.push_back(std::move(*path));
  return out;
}

// The target of an audio import: `track`, or with `new_tracks: false` the
// first selected audio track; none means a new track per file.
std::expected<std::optional<davud_model::TrackId>, EngineError> audio_target(const Engine& engine,
                                                                              const Params& params) {
  auto named = track_param(engine, kAudioId, params, "track");
  if (!named) return named;
  if (*named) {
    // Only an audio track plays audio clips: on any other track the file
    // would lie there unheard.
    const auto* track = engine.session().track(**named);
    if (track == nullptr || track->kind != davud_model::track::TrackKind::Audio) {
      return std::unexpected(bad(kAudioId, "audio files go on audio tracks"));
    }
    return named;
  }
  const auto it = params.find("new_tracks");
  if (it == params.end() || !it->is_boolean() || it->get<bool>()) return std::nullopt;
  const auto& session = engine.session();
  for (const davud_model::TrackId id : session.edit.selected_tracks) {
    const auto index = session.track_index(id);
    if (index && session.tracks[*index].kind == davud_model::track::TrackKind::Audio) return id;
  }
  return std::unexpected(bad(kAudioId, "`new_tracks: false` needs `track` or a selected audio track"));
}

std::optional<davud_model::TrackId> explicit_track_id(const Params& params) {
  const auto it = params.find("track");
  if (it == params.end()) return std::nullopt;
  if (it->is_number_unsigned()) return davud_model::TrackId{it->get<std::uint64_t>()};
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return davud_model::TrackId{static_cast<std::uint64_t>(it->get<std::int64_t>())};
  }
  return std::nullopt;
}

// Decodes the files at `which` of `paths` into `ready`, a few at a time:
// each goes to its own cache, and the disk and the processor both keep more
// than one busy. Each helper reads under the folders this request may read
// (the caller's scope). A failure thrown while one decodes is thrown here.
void decode_side_by_side(const std::vector<std::string>& paths, const std::vector<std::size_t>& which,
                         std::uint32_t rate,
                         std::vector<std::optional<std::expected<io::import::DecodedImport, EngineError>>>& ready) {
  constexpr std::size_t kMostAtOnce = 4;
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> thrown(which.size());
  const std::optional<file_access::Scope> scope = file_access::current();
  const auto work = [&] {
    std::optional<file_access::ScopeGuard> within;
    if (scope) within.emplace(*scope);
    for (std::size_t k = next++; k < which.size(); k = next++) {
      try {
        ready[which[k]] = io::import::decode_import(paths[which[k]], rate);
      } catch (...) {
        thrown[k] = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(which.size(), kMostAtOnce) - std::min<std::size_t>(which.size(), 1);
  {
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
  }
  for (const std::exception_ptr& failure : thrown) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace

CommandResult import_audio(Engine& engine, const Params& params) {
  const std::vector<std::string> paths = listed_paths(params);
  if (paths.empty()) return std::unexpected(bad(kAudioId, "`path` or `paths` required"));
  auto at = position_param(engine, kAudioId, params, "at");
  if (!at) return std::unexpected(at.error());
  const std::int64_t position = std::max<std::int64_t>(at->value_or(0), 0);
  auto target = audio_target(engine, params);
  if (!target) return std::unexpected(target.error());

  // Each file is checked and any decoded offer taken here, in order; the
  // rest are decoded side by side, then all placed in order (the first
  // failure in that order is the command's).
  std::vector<std::optional<std::expected<io::import::DecodedImport, EngineError>>> ready(paths.size());
  std::vector<std::size_t> to_decode;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (auto allowed = file_access::check_read(paths[i]); !allowed) {
      ready[i] = std::unexpected(EngineError::failed(allowed.error().message));
      break;
    }
    if (auto offer = engine.take_import(paths[i])) {
      ready[i] = std::move(*offer);
    } else {
      to_decode.push_back(i);
    }
  }
  decode_side_by_side(paths, to_decode, engine.session().sample_rate.hz, ready);

  nlohmann::ordered_json imported = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto& decoded = ready[i];
    if (!decoded) break;  // after a file that could not be read
    if (!*decoded) return std::unexpected(decoded->error());
    imported.push_back(io::import::place_decoded(engine, io::import::import_display_name(paths[i]),
                                                 std::move(**decoded), paths[i], *target, position));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["imported"] = std::move(imported);
  return out;
}

CommandResult import_midi(Engine& engine, const Params& params) {
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kImportMidiId, "`path` required"));
  auto at = position_param(engine, kImportMidiId, params, "at");
  if (!at) return std::unexpected(at.error());
  const std::int64_t position = at->value_or(0);
  auto bytes = io::import::read_import_file(*path);
  if (!bytes) return std::unexpected(bytes.error());

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (const auto track = explicit_track_id(params)) {
    const std::string name = io::import::file_stem_of(*path).value_or("");
    auto clip = io::midi::import_midi_onto(engine, *bytes, *track, position, name);
    if (!clip) return std::unexpected(clip.error());
    engine.session_mut().edit.selected_clips = {*clip};
    out["clip"] = clip->value;
    out["track"] = track->value;
    return out;
  }
  auto tracks = io::midi::import_midi_bytes(engine, *bytes, position, bool_or(params, "tempo_map", true));
  if (!tracks) return std::unexpected(tracks.error());
  out["tracks"] = nlohmann::ordered_json::array();
  for (const davud_model::TrackId id : *tracks) out["tracks"].push_back(id.value);
  return out;
}

}  // namespace davud_engine::cmd::file
