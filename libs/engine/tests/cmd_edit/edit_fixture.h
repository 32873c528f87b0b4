#pragma once
// The common ground of the edit-command tests: sessions made of named tracks,
// sources and clips put straight into them, and commands run through
// Engine::execute. A command that must fail is also held to leave the session
// and the clipboard exactly as they were.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/automation.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace edit_fixture {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::clip::GainPoint;
using davud_model::session::EditMode;
using davud_model::session::Session;
using davud_model::track::TrackKind;

inline constexpr std::uint32_t kRate = 48'000;
// The source the clips play unless a test names another.
inline constexpr SourceId kSource{900};
// Length of the source in split_fade_session().
inline constexpr std::int64_t kSourceFrames = 4 * kRate;
// Track indices of split_fade_session().
inline constexpr std::size_t kA = 0, kB = 1, kM = 2, kF = 3;

// (start, length) of a clip.
using Extent = std::pair<std::int64_t, std::int64_t>;

struct TrackSpec {
  TrackKind kind;
  std::string name;
};

// ---- building sessions ----

// A 48 kHz session of stereo tracks, in this order.
inline Session session_with(std::initializer_list<TrackSpec> tracks) {
  Session session = Session::create("Song", kRate);
  for (const TrackSpec& spec : tracks) {
    session.add_track(spec.kind, davud_model::mixer::ChannelFormat::stereo(), spec.name);
  }
  return session;
}

// Audio tracks A, B and C.
inline Session tracks_abc() {
  return session_with({{TrackKind::Audio, "A"}, {TrackKind::Audio, "B"}, {TrackKind::Audio, "C"}});
}

// A source entry of the session, without decoded audio.
inline void add_source(Session& session, SourceId id, std::string name, std::uint16_t channels, std::uint64_t frames) {
  davud_model::source::Source source;
  source.id = id;
  source.name = std::move(name);
  source.channels = channels;
  source.frames = frames;
  source.sample_rate = kRate;
  session.sources.push_back(std::move(source));
}

// Gives the session's source `id` decoded audio of its length and channel
// count: frame f of channel c is sample(f, c). Does nothing for an unknown id.
template <class Sample>
void load_audio(Session& session, SourceId id, Sample sample) {
  const auto* entry = session.source(id);
  if (entry == nullptr) return;
  const auto frames = static_cast<std::int64_t>(entry->frames);
  auto buffer = davud_audio_io::AudioBuffer::make(kRate, entry->channels, static_cast<std::size_t>(frames));
  for (std::size_t c = 0; c < buffer.channels.size(); ++c) {
    for (std::int64_t f = 0; f < frames; ++f) buffer.channels[c][static_cast<std::size_t>(f)] = sample(f, c);
  }
  session.pool.insert(id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
}

// Audio tracks A and B, a MIDI track M and a folder F, and a stereo source
// kSource of kSourceFrames whose audio the tests load themselves.
inline Session split_fade_session() {
  Session session = session_with(
      {{TrackKind::Audio, "A"}, {TrackKind::Audio, "B"}, {TrackKind::Midi, "M"}, {TrackKind::Folder, "F"}});
  add_source(session, kSource, "take", 2, kSourceFrames);
  return session;
}

// Puts the clip on the track's active clip set, kept in (start, id) order.
inline ClipId put_clip(Session& session, std::size_t track_index, Clip clip) {
  const ClipId id = clip.id;
  auto& owner = session.tracks.mut(track_index);
  auto& clipset = owner.clipsets[owner.active_clipset];
  clipset.clips.push_back(std::move(clip));
  clipset.sort();
  return id;
}

// An audio clip of `source` from `offset` on, placed on the track under a new id.
inline ClipId add_clip(Session& session, std::size_t track_index, std::int64_t start, std::int64_t length,
                       SourceId source = kSource, std::int64_t offset = 0) {
  const ClipId id = session.new_clip_id();
  return put_clip(session, track_index,
                  Clip::audio(id, "clip " + std::to_string(id.value), source, offset, start, length));
}

// ---- running commands ----

// What a failing command must leave alone: the published session and the clipboard.
class Unchanged {
 public:
  explicit Unchanged(const Engine& engine) : session_(engine.snapshot()), clipboard_(engine.clipboard()) {}

  ::testing::AssertionResult still(const Engine& engine) const {
    if (engine.snapshot() != session_ || !(engine.session() == *session_)) {
      return ::testing::AssertionFailure() << "changed the session";
    }
    if (!(engine.clipboard() == clipboard_)) return ::testing::AssertionFailure() << "changed the clipboard";
    return ::testing::AssertionSuccess();
  }

 private:
  davud_engine::Snapshot session_;
  davud_engine::Clipboard clipboard_;
};

// The answer of a command that must succeed.
inline Json run(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": "
                                  << (result ? std::string() : result.error().display());
  return result ? *result : Json();
}

// The display text of a command that must fail and leave everything as it was.
inline std::string fail(Engine& engine, std::string_view id, const Json& params) {
  const Unchanged unchanged(engine);
  auto result = engine.execute(id, params);
  EXPECT_FALSE(result.has_value()) << id << " " << params.dump() << " gave " << (result ? result->dump() : "");
  EXPECT_TRUE(unchanged.still(engine)) << id << " " << params.dump();
  return result ? std::string() : result.error().display();
}

// The display text of a refusal for bad parameters.
inline std::string bad(std::string_view id, std::string_view message) {
  return "bad parameters for `" + std::string(id) + "`: " + std::string(message);
}

// ---- the fixture ----

// An engine on a session (tracks A, B and C unless given), with short forms
// of the helpers above that address tracks by index.
class EditTest : public ::testing::Test {
 protected:
  explicit EditTest(Session session = tracks_abc()) : engine(std::move(session)) {}

  // Starts over on a fresh engine, for tests that loop over cases.
  void reset(Session session = tracks_abc()) { engine = Engine(std::move(session)); }

  TrackId track(std::size_t index) const { return engine.session().tracks[index].id; }
  const davud_model::track::Track& track_at(std::size_t index) const { return engine.session().tracks[index]; }
  davud_model::track::Track& track_mut(std::size_t index) { return engine.session_mut().tracks.mut(index); }
  TrackId add_track(TrackKind kind, std::string name) {
    return engine.session_mut().add_track(kind, davud_model::mixer::ChannelFormat::stereo(), std::move(name));
  }

  // A mono source "take <id>" of `frames` frames; with `loaded`, silent decoded audio too.
  SourceId add_source(SourceId id, std::uint64_t frames = 1000, bool loaded = false) {
    edit_fixture::add_source(engine.session_mut(), id, "take " + std::to_string(id.value), 1, frames);
    if (loaded) load_audio([](std::int64_t, std::size_t) { return 0.0F; }, id);
    return id;
  }
  // Decoded audio for a source of the session: frame f of channel c is sample(f, c).
  template <class Sample>
  void load_audio(Sample sample, SourceId id = kSource) {
    edit_fixture::load_audio(engine.session_mut(), id, sample);
  }

  ClipId put_clip(std::size_t track_index, Clip clip) {
    return edit_fixture::put_clip(engine.session_mut(), track_index, std::move(clip));
  }
  ClipId add_clip(std::size_t track_index, std::int64_t start, std::int64_t length, SourceId source = kSource,
                  std::int64_t offset = 0) {
    return edit_fixture::add_clip(engine.session_mut(), track_index, start, length, source, offset);
  }
  // An audio clip with this level and envelope.
  ClipId add_clip_at_level(std::size_t track_index, std::int64_t start, std::int64_t length, float gain_db,
                           std::vector<GainPoint> env = {}) {
    const ClipId id = add_clip(track_index, start, length);
    clip_mut(id).gain_db = gain_db;
    clip_mut(id).gain_env = std::move(env);
    return id;
  }

  const Clip& clip(ClipId id) const { return *engine.session().find_clip(id)->clip; }
  Clip& clip_mut(ClipId id) { return *engine.session_mut().find_clip_mut(id); }
  std::int64_t start_of(ClipId id) const { return clip(id).start; }
  bool exists(ClipId id) const { return engine.session().find_clip(id).has_value(); }

  std::vector<Extent> extents(std::size_t track_index) const {
    std::vector<Extent> out;
    for (const Clip& c : track_at(track_index).clips()) out.emplace_back(c.start, c.length);
    return out;
  }

  AutomationLane& lane_mut(std::size_t track_index, const AutoParam& param) {
    return track_mut(track_index).lane_mut(param);
  }
  const AutomationLane* lane(std::size_t track_index, const AutoParam& param) const {
    return track_at(track_index).lane(param);
  }
  // A lane of the track holding exactly these (position, value) points, curves 0.
  void set_lane(std::size_t track_index, const AutoParam& param,
                const std::vector<std::pair<std::int64_t, float>>& points, bool enabled = true) {
    auto& found = lane_mut(track_index, param);
    found.points.clear();
    found.enabled = enabled;
    for (const auto& [at, value] : points) found.points.push_back({at, value, 0.0F});
  }
  // The (position, value) points of the track's lane; empty without the lane.
  std::vector<std::pair<std::int64_t, float>> lane_points(std::size_t track_index, const AutoParam& param) const {
    std::vector<std::pair<std::int64_t, float>> out;
    if (const auto* found = lane(track_index, param)) {
      for (const auto& point : found->points) out.emplace_back(point.at, point.value);
    }
    return out;
  }
  // The positions of the points of the track's lane; empty without the lane.
  std::vector<std::int64_t> times(std::size_t track_index, const AutoParam& param) const {
    std::vector<std::int64_t> out;
    for (const auto& point : lane_points(track_index, param)) out.push_back(point.first);
    return out;
  }

  // Edit group "a" of these tracks.
  void add_group(std::vector<TrackId> members, bool active = true, bool edit = true) {
    davud_model::markers::Group group;
    group.id = engine.session_mut().alloc();
    group.name = "group";
    group.letter.assign(1, 'a');  // not = "a": GCC 12 warns falsely (-Wrestrict) there
    group.members = std::move(members);
    group.active = active;
    group.edit = edit;
    engine.session_mut().groups.push_back(std::move(group));
  }

  davud_model::session::EditState& edit_mut() { return engine.session_mut().edit; }
  const davud_model::session::EditState& edit() const { return engine.session().edit; }
  void mode(EditMode mode) { edit_mut().edit_mode = mode; }
  // Selects the tracks (by index) and the range.
  void select(const std::vector<std::size_t>& track_indices, std::int64_t start, std::int64_t end) {
    auto& state = edit_mut();
    state.selected_tracks.clear();
    for (const std::size_t index : track_indices) state.selected_tracks.push_back(track(index));
    state.selection = davud_time::Range{start, end};
  }

  // Command parameters naming the tracks (by index) and the range.
  Json range(const std::vector<std::size_t>& track_indices, std::int64_t start, std::int64_t end) const {
    Json params{{"tracks", Json::array()}, {"start", start}, {"end", end}};
    for (const std::size_t index : track_indices) params["tracks"].push_back(track(index).value);
    return params;
  }

  Json run(std::string_view id, const Json& params = Json::object()) {
    return edit_fixture::run(engine, id, params);
  }
  std::string fail(std::string_view id, const Json& params = Json::object()) {
    return edit_fixture::fail(engine, id, params);
  }
  static std::string bad(std::string_view id, std::string_view message) { return edit_fixture::bad(id, message); }

  Engine engine;
};

}  // namespace edit_fixture
