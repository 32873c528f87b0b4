#pragma once
// An engine over tracks A, B and C for the tests of the cut, copy, paste,
// duplicate, merge, mute and automation-clear commands: clips put straight
// onto the tracks, the selection set directly, and calls through
// Engine::execute that check a refused command left everything alone.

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

namespace cut_paste_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::session::EditMode;
using davud_model::session::Session;

// (start, length) of a clip.
using Extent = std::pair<std::int64_t, std::int64_t>;

inline Session tracks_abc() {
  Session session = Session::create("Song", 48'000);
  for (const char* name : {"A", "B", "C"}) {
    session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  return session;
}

class CutPaste : public ::testing::Test {
 protected:
  CutPaste() : engine(tracks_abc()) {}

  TrackId track(std::size_t index) const { return engine.session().tracks[index].id; }

  davud_model::track::Track& track_mut(std::size_t index) { return engine.session_mut().tracks.mut(index); }

  ClipId put(std::size_t index, Clip clip) {
    const ClipId id = clip.id;
    auto& owner = track_mut(index);
    auto& set = owner.clipsets[owner.active_clipset];
    set.clips.push_back(std::move(clip));
    set.sort();
    return id;
  }

  ClipId audio(std::size_t index, std::int64_t start, std::int64_t length) {
    const ClipId id = engine.session_mut().new_clip_id();
    return put(index, Clip::audio(id, "clip", davud_model::SourceId{1}, 0, start, length));
  }

  std::vector<Extent> extents(std::size_t index) const {
    std::vector<Extent> out;
    for (const Clip& c : engine.session().tracks[index].clips()) out.emplace_back(c.start, c.length);
    return out;
  }

  const Clip& clip(ClipId id) const { return *engine.session().find_clip(id)->clip; }

  AutomationLane& lane_mut(std::size_t index, const AutoParam& param) { return track_mut(index).lane_mut(param); }

  // Times of the points of the track's lane for param (empty without the lane).
  std::vector<std::int64_t> times(std::size_t index, const AutoParam& param) const {
    std::vector<std::int64_t> out;
    if (const auto* lane = engine.session().tracks[index].lane(param)) {
      for (const auto& p : lane->points) out.push_back(p.at);
    }
    return out;
  }

  // Selects the tracks (by index) and the range.
  void select(std::vector<std::size_t> indices, std::int64_t start, std::int64_t end) {
    auto& edit = engine.session_mut().edit;
    edit.selected_tracks.clear();
    for (const std::size_t i : indices) edit.selected_tracks.push_back(engine.session().tracks[i].id);
    edit.selection = davud_time::Range{start, end};
  }

  void mode(EditMode mode) { engine.session_mut().edit.edit_mode = mode; }

  // The result of a command that must succeed.
  Json run(std::string_view id, const Json& params = Json::object()) {
    auto result = engine.execute(id, params);
    EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": "
                                    << (result ? std::string() : result.error().display());
    return result ? *result : Json();
  }

  // The display text of a command that must fail; the session and the
  // clipboard must be as they were.
  std::string fail(std::string_view id, const Json& params = Json::object()) {
    const Session before = engine.session();
    const davud_engine::Clipboard board = engine.clipboard();
    auto result = engine.execute(id, params);
    EXPECT_FALSE(result.has_value()) << id << " " << params.dump() << " gave " << (result ? result->dump() : "");
    EXPECT_TRUE(engine.session() == before) << id << " changed the session";
    EXPECT_TRUE(engine.clipboard() == board) << id << " changed the clipboard";
    return result ? std::string() : result.error().display();
  }

  Engine engine;
};

}  // namespace cut_paste_test
