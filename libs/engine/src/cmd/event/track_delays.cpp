// Per-track MIDI delays and live MIDI properties.

#include "davud/engine/cmd/event/track_delays.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::event_more {

namespace {

struct Property {
  // Serves both as the parameter read from the request and as the last part of the stored key, so
  // renaming a row orphans values already stored under the old name.
  std::string_view name;
  double min;
  double max;
};

constexpr Property kProperties[] = {
    {"velocity", -127.0, 127.0},
    {"transpose", -127.0, 127.0},
    {"duration", 1.0, 1000.0},
    {"delay", -10'000'000.0, 10'000'000.0},
};

// midi_offsets both writes and looks up through this key, so the two cannot drift apart; track 7
// gives "midi.offset.7".
std::string offset_key(std::uint64_t track) { return "midi.offset." + std::to_string(track); }

}  // namespace

// Sets one track's offset when both `track` and `offset` are given, and otherwise only reports.
// Parameters are checked before the session is taken for change, so a bad one alters nothing.
CommandResult midi_offsets(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.midi_track_offsets";
  const auto track = track_param(engine, kId, params, "track");
  if (!track) return std::unexpected(track.error());
  const auto offset = position_param(engine, kId, params, "offset");
  if (!offset) return std::unexpected(offset.error());
  auto& session = engine.session_mut();
  if (*track && *offset) {
    // Ten seconds' worth of samples either way: at 48000 Hz an offset of 600000 is stored as
    // 480000.
    const double limit = std::round(static_cast<double>(session.sample_rate.hz) * 10.0);
    session.edit.values[offset_key(track->value().value)] =
        std::clamp(static_cast<double>(**offset), -limit, limit);
  }
  auto list = nlohmann::ordered_json::array();
  for (const auto& t : session.tracks) {
    if (t.kind != davud_model::track::TrackKind::Midi && t.kind != davud_model::track::TrackKind::Instrument) continue;
    const auto it = session.edit.values.find(offset_key(t.id.value));
    // A track with no stored offset, or with one that is not finite, is listed as 0.
    const double stored = it != session.edit.values.end() && std::isfinite(it->second) ? it->second : 0.0;
    list.push_back({{"track", t.id.value}, {"name", t.name}, {"offset", stored}});
  }
  return nlohmann::ordered_json{{"offsets", std::move(list)}};
}

CommandResult midi_rtp(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.midi_rtp";
  // Only "tracks" or "track" name targets here: no selection stands in for them.
  std::vector<davud_model::TrackId> tracks;
  if (params.is_object() && (params.contains("tracks") || params.contains("track"))) {
    auto read = tracks_param(engine, kId, params);
    if (!read) return std::unexpected(read.error());
    tracks = std::move(*read);
  }
  auto& session = engine.session_mut();
  auto& values = session.edit.values;
  const bool clear = bool_or(params, "clear", false);
  for (const auto track : tracks) {
    // The closing dot keeps track 1 from also matching the keys of track 12.
    const std::string prefix = "rtp." + std::to_string(track.value) + ".";
    if (clear) {
      std::erase_if(values, [&](const auto& entry) { return entry.first.starts_with(prefix); });
      // Clearing wins: property values sent in the same call are not stored.
      continue;
    }
    for (const auto& property : kProperties) {
      more_util::store_value(session.edit, params, property.name, prefix + std::string(property.name), property.min,
                             property.max);
    }
  }
  // Lists the values of every track, not just the targets, so a call that names no track is a
  // plain query.
  return nlohmann::ordered_json{{"rtp", more_util::values_with_prefix(session.edit, "rtp.")}};
}

}  // namespace davud_engine::cmd::event_more
