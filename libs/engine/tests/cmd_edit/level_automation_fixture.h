#pragma once
// A session for the clip-level, clip-effect, automation and version command
// tests: audio tracks A, B and C at 48 kHz with helpers for clips, envelopes
// and lanes, and calls through Engine::execute. A call that must fail also
// checks that the session and the clipboard are exactly as before.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace level_automation_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::clip::GainPoint;
using davud_model::session::Session;
using davud_model::track::TrackKind;

inline Session three_tracks() {
  Session session = Session::create("Song", 48'000);
  for (const char* name : {"A", "B", "C"}) {
    session.add_track(TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  return session;
}

class LevelAutomation : public ::testing::Test {
 protected:
  LevelAutomation() : engine(three_tracks()) {}

  TrackId track(std::size_t index) const { return engine.session().tracks[index].id; }
  const davud_model::track::Track& track_at(std::size_t index) const { return engine.session().tracks[index]; }
  davud_model::track::Track& track_mut(std::size_t index) { return engine.session_mut().tracks.mut(index); }

  TrackId add_track(TrackKind kind, std::string name) {
    return engine.session_mut().add_track(kind, davud_model::mixer::ChannelFormat::stereo(), std::move(name));
  }

  // An audio clip with this level on the track's active version, kept in (start, id) order.
  ClipId add_clip(std::size_t track_index, std::int64_t start, std::int64_t length, float gain_db = 0.0F,
                  std::vector<GainPoint> env = {}) {
    auto& session = engine.session_mut();
    Clip clip = Clip::audio(session.new_clip_id(), "clip", davud_model::SourceId{900}, 0, start, length);
    clip.gain_db = gain_db;
    clip.gain_env = std::move(env);
    return put_clip(track_index, std::move(clip));
  }

  ClipId add_midi_clip(std::size_t track_index, std::int64_t start, std::int64_t length, float gain_db) {
    auto& session = engine.session_mut();
    Clip clip = Clip::midi(session.new_clip_id(), "midi", start, length, {});
    clip.gain_db = gain_db;
    return put_clip(track_index, std::move(clip));
  }

  ClipId put_clip(std::size_t track_index, Clip clip) {
    const ClipId id = clip.id;
    auto& owner = track_mut(track_index);
    auto& clipset = owner.clipsets[owner.active_clipset];
    clipset.clips.push_back(std::move(clip));
    clipset.sort();
    return id;
  }

  const Clip& clip(ClipId id) const { return *engine.session().find_clip(id)->clip; }

  // A lane of the track with these (position, value) points, curves 0.
  void set_lane(std::size_t track_index, const AutoParam& param, const std::vector<std::pair<std::int64_t, float>>& points,
                bool enabled = true) {
    auto& lane = track_mut(track_index).lane_mut(param);
    lane.points.clear();
    lane.enabled = enabled;
    for (const auto& [at, value] : points) lane.points.push_back({at, value, 0.0F});
  }

  const AutomationLane* lane(std::size_t track_index, const AutoParam& param) const {
    return track_at(track_index).lane(param);
  }

  std::vector<std::pair<std::int64_t, float>> lane_points(std::size_t track_index, const AutoParam& param) const {
    std::vector<std::pair<std::int64_t, float>> out;
    if (const auto* found = lane(track_index, param)) {
      for (const auto& point : found->points) out.emplace_back(point.at, point.value);
    }
    return out;
  }

  davud_model::session::EditState& edit_mut() { return engine.session_mut().edit; }
  const davud_model::session::EditState& edit() const { return engine.session().edit; }

  // Selects the tracks (by index) and the range.
  void select(std::vector<std::size_t> tracks, std::int64_t start, std::int64_t end) {
    auto& edit = edit_mut();
    edit.selected_tracks.clear();
    for (const auto index : tracks) edit.selected_tracks.push_back(track(index));
    edit.selection = {start, end};
  }

  // The answer of a command that must succeed.
  Json run(std::string_view id, const Json& params = Json::object()) {
    auto result = engine.execute(id, params);
    EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": "
                                    << (result ? std::string() : result.error().display());
    return result ? *result : Json();
  }

  // The display text of a command that must fail, leaving session and clipboard as they were.
  std::string fail(std::string_view id, const Json& params = Json::object()) {
    const auto before = engine.snapshot();
    const auto clipboard = engine.clipboard();
    auto result = engine.execute(id, params);
    EXPECT_FALSE(result.has_value()) << id << " " << params.dump() << " gave " << (result ? result->dump() : "");
    EXPECT_TRUE(engine.session() == *before) << id << " " << params.dump() << " changed the session";
    EXPECT_TRUE(engine.clipboard() == clipboard) << id << " " << params.dump() << " changed the clipboard";
    return result ? std::string() : result.error().display();
  }

  static std::string bad(std::string_view id, std::string_view message) {
    return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
  }

  Engine engine;
};

}  // namespace level_automation_test
