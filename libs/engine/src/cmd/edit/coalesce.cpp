// Folding gain between clips and the track's volume. Levels add in dB, so
// either direction keeps what is heard: clip level into volume automation
// (the clips go flat), or volume into clip level (the lane goes, the fader
// goes to 0 dB).

#include "davud/engine/cmd/edit/coalesce.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

namespace {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;

bool plays_audio(const Clip& clip) { return std::holds_alternative<davud_model::clip::AudioContent>(clip.content); }

// Clip level other than a flat 0 dB (a level that is not a number counts too).
bool has_level(const Clip& clip) { return clip.gain_db != 0.0F || !clip.gain_env.empty(); }

float level_at(const Clip& clip, std::int64_t position) { return clip.gain_db + clip.env_db_at(position); }

void sort_unique(std::vector<std::int64_t>& positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

std::optional<AutomationLane> volume_lane(const davud_model::track::Track& track) {
  const auto* lane = track.lane(AutoParam::volume());
  return lane != nullptr ? std::optional<AutomationLane>(*lane) : std::nullopt;
}

const AutomationLane* ptr(const std::optional<AutomationLane>& lane) { return lane ? &*lane : nullptr; }

// The track's volume curve plus its clips' level, as (position, dB) pairs at
// every volume point and every clip edge and envelope point. Each clip also
// gets a point one sample before it and one at its end holding the plain
// volume there: without them the lane would carry a clip's level on to the
// material before and after it (a lane holds its first and last values), or
// ramp into the neighbouring clips.
std::vector<std::pair<std::int64_t, float>> merged_volume(const std::vector<Clip>& clips,
                                                          const std::optional<AutomationLane>& lane, float fader) {
  std::vector<std::int64_t> positions;
  if (lane) {
    for (const auto& point : lane->points) positions.push_back(point.at);
  }
  for (const Clip& clip : clips) {
    positions.push_back(davud_time::sat_sub(clip.start, 1));
    positions.push_back(clip.start);
    positions.push_back(clip.end() - 1);
    positions.push_back(clip.end());
    for (const auto& point : clip.gain_env) positions.push_back(davud_time::sat_add(clip.start, point.first));
  }
  sort_unique(positions);
  std::vector<std::pair<std::int64_t, float>> out;
  out.reserve(positions.size());
  for (const std::int64_t p : positions) {
    float value = volume_at(ptr(lane), fader, p);
    const auto covering = std::find_if(clips.begin(), clips.end(),
                                       [&](const Clip& clip) { return clip.start <= p && p < clip.end(); });
    if (covering != clips.end()) value += level_at(*covering, p - covering->start);
    out.emplace_back(p, value);
  }
  return out;
}

// The clip's level with the volume added, at its edges, its envelope points
// and the volume points inside it.
std::vector<davud_model::clip::GainPoint> level_with_volume(const Clip& clip,
                                                            const std::optional<AutomationLane>& lane, float fader) {
  std::vector<std::int64_t> positions{0, clip.length};
  for (const auto& point : clip.gain_env) positions.push_back(point.first);
  const std::int64_t end = clip.end();
  if (lane) {
    for (const auto& point : lane->points) {
      if (point.at >= clip.start && point.at < end) positions.push_back(point.at - clip.start);
    }
  }
  sort_unique(positions);
  std::vector<davud_model::clip::GainPoint> out;
  out.reserve(positions.size());
  for (const std::int64_t x : positions) {
    out.emplace_back(x, level_at(clip, x) + volume_at(ptr(lane), fader, davud_time::sat_add(clip.start, x)));
  }
  return out;
}

}  // namespace

float volume_at(const davud_model::automation::AutomationLane* lane, float fader_db, std::int64_t position) {
  if (lane != nullptr && !lane->points.empty()) return lane->value_at(position, fader_db);
  return fader_db;
}

CommandResult coalesce_clip_level_to_volume(Engine& engine, const nlohmann::ordered_json& params) {
  const auto tracks = tracks_required(engine, "edit.automation_coalesce_clip_level_to_volume", params);
  if (!tracks) return std::unexpected(tracks.error());
  auto& session = engine.session_mut();
  std::size_t changed = 0;
  for (const auto id : *tracks) {
    const auto index = session.track_index(id);
    if (!index) continue;
    const auto& track = session.tracks[*index];
    std::vector<Clip> leveled;
    for (const Clip& clip : track.clips()) {
      if (plays_audio(clip) && has_level(clip)) leveled.push_back(clip);
    }
    if (leveled.empty()) continue;
    const auto merged = merged_volume(leveled, volume_lane(track), track.mixer.volume_db);

    auto& owner = session.tracks.mut(*index);
    auto& lane = owner.lane_mut(AutoParam::volume());
    lane.points.clear();
    for (const auto& [p, value] : merged) lane.set_point(std::max<std::int64_t>(p, 0), value);
    auto& clips = owner.clipsets[owner.active_clipset].clips;
    for (std::size_t c = 0; c < clips.size(); ++c) {
      const auto clip_id = clips[c].id;
      if (std::none_of(leveled.begin(), leveled.end(), [&](const Clip& l) { return l.id == clip_id; })) continue;
      auto& clip = clips.mut(c);
      clip.gain_db = 0.0F;
      clip.gain_env.clear();
      ++changed;
    }
  }
  return nlohmann::ordered_json{{"clips", changed}};
}

CommandResult coalesce_volume_to_clip_level(Engine& engine, const nlohmann::ordered_json& params) {
  using davud_model::track::TrackKind;
  const auto tracks = tracks_required(engine, "edit.automation_coalesce_volume_to_clip_level", params);
  if (!tracks) return std::unexpected(tracks.error());
  auto& session = engine.session_mut();
  std::size_t changed = 0;
  for (const auto id : *tracks) {
    const auto index = session.track_index(id);
    if (!index) continue;
    const auto& track = session.tracks[*index];
    if (track.kind != TrackKind::Audio && track.kind != TrackKind::Video) continue;
    if (track.active() == nullptr) continue;
    const auto lane = volume_lane(track);
    const float fader = track.mixer.volume_db;

    auto& owner = session.tracks.mut(*index);
    auto& clips = owner.clipsets[owner.active_clipset].clips;
    for (std::size_t c = 0; c < clips.size(); ++c) {
      if (!plays_audio(clips[c])) continue;
      auto& clip = clips.mut(c);
      more_util::set_clip_env(clip, level_with_volume(clip, lane, fader));
      ++changed;
    }
    owner.automation.retain([](const AutomationLane& l) { return !(l.param == AutoParam::volume()); });
    owner.mixer.volume_db = 0.0F;
  }
  return nlohmann::ordered_json{{"clips", changed}};
}

}  // namespace davud_engine::cmd::edit_more
