#pragma once
// A session for the separate, silence and fade command tests: audio tracks A
// and B, a MIDI track M and a folder F at 48 kHz, one stereo source whose
// decoded audio the tests write, and calls through Engine::execute that check
// that a failed command leaves the session exactly as it was.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace split_fade_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::TrackKind;

inline constexpr std::uint32_t kRate = 48'000;
inline constexpr SourceId kSource{9000};
inline constexpr std::int64_t kSourceFrames = 4 * kRate;
// Track indices of the fixture session.
inline constexpr std::size_t kA = 0, kB = 1, kM = 2, kF = 3;

// (start, length) of a clip.
using Extent = std::pair<std::int64_t, std::int64_t>;

inline Session fixture_session() {
  Session session = Session::create("Song", kRate);
  const auto stereo = davud_model::mixer::ChannelFormat::stereo();
  session.add_track(TrackKind::Audio, stereo, "A");
  session.add_track(TrackKind::Audio, stereo, "B");
  session.add_track(TrackKind::Midi, stereo, "M");
  session.add_track(TrackKind::Folder, stereo, "F");
  davud_model::source::Source source;
  source.id = kSource;
  source.name = "take";
  source.channels = 2;
  source.frames = kSourceFrames;
  source.sample_rate = kRate;
  session.sources.push_back(source);
  return session;
}

class SplitFade : public ::testing::Test {
 protected:
  SplitFade() : engine(fixture_session()) {}

  TrackId track(std::size_t index) const { return engine.session().tracks[index].id; }
  std::uint64_t tid(std::size_t index) const { return track(index).value; }

  // Gives the source decoded audio: frame f of channel c is sample(f, c).
  template <class F>
  void load_audio(F sample) {
    davud_audio_io::AudioBuffer buffer = davud_audio_io::AudioBuffer::make(kRate, 2, kSourceFrames);
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::int64_t f = 0; f < kSourceFrames; ++f) buffer.channels[c][static_cast<std::size_t>(f)] = sample(f, c);
    }
    engine.session_mut().pool.insert(kSource,
                                      std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  }

  davud_model::track::Clipset& clipset(std::size_t index) {
    auto& t = engine.session_mut().tracks.mut(index);
    return t.clipsets[t.active_clipset];
  }

  // An audio clip of the source on the track, kept in clip-set order.
  ClipId audio(std::size_t index, std::int64_t start, std::int64_t length, std::int64_t offset = 0) {
    const ClipId id = engine.session_mut().new_clip_id();
    auto& set = clipset(index);
    set.clips.push_back(Clip::audio(id, "take", kSource, offset, start, length));
    set.sort();
    return id;
  }

  const Clip& clip(ClipId id) const { return *engine.session().find_clip(id)->clip; }
  Clip& clip_mut(ClipId id) { return *engine.session_mut().find_clip_mut(id); }

  std::vector<Extent> extents(std::size_t index) const {
    std::vector<Extent> out;
    for (const Clip& c : engine.session().tracks[index].clips()) out.emplace_back(c.start, c.length);
    return out;
  }

  void select(std::vector<std::size_t> tracks, std::int64_t start, std::int64_t end) {
    auto& edit = engine.session_mut().edit;
    edit.selected_tracks.clear();
    for (const std::size_t t : tracks) edit.selected_tracks.push_back(track(t));
    edit.selection = {start, end};
  }

  // The answer of a command that must succeed.
  Json run(std::string_view id, const Json& params) {
    auto result = engine.execute(id, params);
    EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": "
                                    << (result ? std::string() : result.error().display());
    return result ? *result : Json();
  }

  // The display text of a command that must fail; the session must be the one from before.
  std::string fail(std::string_view id, const Json& params) {
    const auto before = engine.snapshot();
    const std::string text = before->to_json().value_or("unwritable");
    auto result = engine.execute(id, params);
    EXPECT_FALSE(result.has_value()) << id << " " << params.dump() << " gave " << (result ? result->dump() : "");
    EXPECT_EQ(engine.snapshot().get(), before.get()) << id << " " << params.dump() << " kept a changed session";
    EXPECT_EQ(engine.session().to_json().value_or("unwritable"), text);
    return result ? std::string() : result.error().display();
  }

  static std::string bad(std::string_view id, std::string_view message) {
    return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
  }

  Engine engine;
};

}  // namespace split_fade_test
