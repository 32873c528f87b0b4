#pragma once
// A session for the clip-editing command tests (move, trim, extend, stretch,
// spacing, edit mode): three audio tracks A, B and C at 48 kHz, helpers that
// add sources and clips, and calls through Engine::execute that check that a
// failed command leaves the session exactly as it was.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace clip_edit_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;

inline constexpr std::uint32_t kRate = 48'000;
inline constexpr SourceId kSource{900};

inline Session three_tracks() {
  Session session = Session::create("Song", kRate);
  for (const char* name : {"A", "B", "C"}) {
    session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  return session;
}

class ClipEdit : public ::testing::Test {
 protected:
  ClipEdit() : engine(three_tracks()) {}

  TrackId track(std::size_t index) const { return engine.session().tracks[index].id; }

  // A source of `frames` frames; with `loaded`, silent decoded audio of that length too.
  void add_source(SourceId id, std::uint64_t frames, bool loaded = false) {
    auto& session = engine.session_mut();
    davud_model::source::Source source;
    source.id = id;
    source.name = "take " + std::to_string(id.value);
    source.channels = 1;
    source.frames = frames;
    source.sample_rate = kRate;
    session.sources.push_back(source);
    if (loaded) {
      davud_audio_io::AudioBuffer buffer;
      buffer.sample_rate = kRate;
      buffer.channels.assign(1, std::vector<float>(frames, 0.0F));
      session.pool.insert(id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    }
  }

  // An audio clip on the track, the track's clips kept in (start, id) order.
  ClipId add_clip(std::size_t track_index, std::int64_t start, std::int64_t length, SourceId source = kSource,
                  std::int64_t offset = 0) {
    auto& session = engine.session_mut();
    const ClipId id = session.new_clip_id();
    auto& owner = session.tracks.mut(track_index);
    auto& clipset = owner.clipsets[owner.active_clipset];
    clipset.clips.push_back(Clip::audio(id, "clip " + std::to_string(id.value), source, offset, start, length));
    clipset.sort();
    return id;
  }

  Clip& clip_mut(ClipId id) { return *engine.session_mut().find_clip_mut(id); }
  const Clip& clip(ClipId id) const { return *engine.session().find_clip(id)->clip; }
  std::int64_t start_of(ClipId id) const { return clip(id).start; }
  bool exists(ClipId id) const { return engine.session().find_clip(id).has_value(); }
  davud_model::session::EditState& edit_mut() { return engine.session_mut().edit; }
  const davud_model::session::EditState& edit() const { return engine.session().edit; }

  // The answer of a command that must succeed.
  Json run(std::string_view id, const Json& params = Json::object()) {
    auto result = engine.execute(id, params);
    EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": "
                                    << (result ? std::string() : result.error().display());
    return result ? *result : Json();
  }

  // The display text of a command that must fail; the session must be the one from before.
  std::string fail(std::string_view id, const Json& params = Json::object()) {
    const auto before = engine.snapshot();
    auto result = engine.execute(id, params);
    EXPECT_FALSE(result.has_value()) << id << " " << params.dump() << " gave " << (result ? result->dump() : "");
    EXPECT_TRUE(engine.session() == *before) << id << " " << params.dump() << " changed the session";
    return result ? std::string() : result.error().display();
  }

  static std::string bad(std::string_view id, std::string_view message) {
    return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
  }

  Engine engine;
};

}  // namespace clip_edit_test
