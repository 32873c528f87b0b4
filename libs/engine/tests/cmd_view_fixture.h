#pragma once
// Driving the view-side handlers through Engine::execute: an engine over a
// small session running the program's table, and short calls that give the
// result, or the error's display text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace cmd_view_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::session::Session;

inline Session empty_session() { return Session::create("Song", 48'000); }

// A session with the audio tracks A, B and C.
inline Session three_tracks() {
  Session session = empty_session();
  for (const char* name : {"A", "B", "C"}) {
    session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  return session;
}

inline davud_model::TrackId track_id(const Engine& engine, std::size_t index) {
  return engine.session().tracks[index].id;
}

inline void add_audio_clip(Session& session, std::size_t track, std::int64_t start, std::int64_t length) {
  const auto id = session.new_clip_id();
  auto& clips = session.tracks.mut(track).clipsets.at(0).clips;
  clips.push_back(davud_model::clip::Clip::audio(id, "clip", davud_model::SourceId{1}, 0, start, length));
}

class CmdView : public ::testing::Test {
 protected:
  explicit CmdView(Session session = empty_session()) : engine(std::move(session)) {}

  void reset(Session session) { engine = Engine(std::move(session)); }

  // The result of a command that must succeed.
  Json run(std::string_view id, std::string_view params = "{}") {
    auto result = engine.execute(id, Json::parse(params));
    EXPECT_TRUE(result.has_value()) << id << " " << params << ": "
                                    << (result ? std::string() : result.error().display());
    return result ? *result : Json();
  }

  // The display text of a command that must fail.
  std::string fail(std::string_view id, std::string_view params = "{}") {
    auto result = engine.execute(id, Json::parse(params));
    EXPECT_FALSE(result.has_value()) << id << " " << params << " gave " << (result ? result->dump() : "");
    return result ? std::string() : result.error().display();
  }

  davud_model::session::EditState& edit_mut() { return engine.session_mut().edit; }
  const davud_model::session::EditState& edit() const { return engine.session().edit; }
  const davud_model::session::ZoomState& zoom() const { return engine.session().edit.zoom; }

  Engine engine;
};

}  // namespace cmd_view_test
