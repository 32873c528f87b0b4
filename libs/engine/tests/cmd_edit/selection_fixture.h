#pragma once
// A session for the selection, history, tool and close-gap command tests:
// audio tracks A, B and C at 48 kHz, helpers that add clips, sources and
// edit groups, and calls through Engine::execute that check that a failed
// command leaves the session exactly as it was.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace selection_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;

inline Session tracks_abc() {
  Session session = Session::create("Song", 48'000);
  for (const char* name : {"A", "B", "C"}) {
    session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  return session;
}

class SelectionFixture : public ::testing::Test {
 protected:
  SelectionFixture() : engine(tracks_abc()) {}

  TrackId track(std::size_t index) const { return engine.session().tracks[index].id; }

  ClipId add_clip(std::size_t track_index, std::int64_t start, std::int64_t length) {
    auto& session = engine.session_mut();
    const ClipId id = session.new_clip_id();
    auto& owner = session.tracks.mut(track_index);
    auto& clipset = owner.clipsets[owner.active_clipset];
    clipset.clips.push_back(Clip::audio(id, "clip", SourceId{900}, 0, start, length));
    clipset.sort();
    return id;
  }

  SourceId add_source(std::uint64_t id) {
    davud_model::source::Source source;
    source.id = SourceId{id};
    source.name = "file " + std::to_string(id);
    source.channels = 1;
    source.frames = 1000;
    source.sample_rate = 48'000;
    engine.session_mut().sources.push_back(source);
    return source.id;
  }

  void add_group(std::vector<TrackId> members, bool active, bool edit) {
    davud_model::markers::Group group;
    group.id = engine.session_mut().alloc();
    group.name = "group";
    group.letter = "a";
    group.members = std::move(members);
    group.active = active;
    group.edit = edit;
    engine.session_mut().groups.push_back(group);
  }

  std::int64_t start_of(ClipId id) const { return engine.session().find_clip(id)->clip->start; }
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

  Engine engine;
};

}  // namespace selection_test
