// Tab through Engine::execute: clip boundaries, hit points, note stops,
// extending the selection, and the refusal where audio transients would be
// needed.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"
#include "davud/midi/sequence.h"

namespace cmd_view_test {
namespace {

using davud_engine::TransportRequest;

class Tab : public CmdView {
 protected:
  Tab() : CmdView(three_tracks()) {}

  // Selects track `index` and puts an audio clip on it.
  void clip_on(std::size_t index, std::int64_t start, std::int64_t length, std::int64_t snap_point = 0) {
    Session& session = engine.session_mut();
    add_audio_clip(session, index, start, length);
    session.tracks.mut(index).clipsets.at(0).clips.mut_back().snap_point = snap_point;
    select_track(index);
  }
  void select_track(std::size_t index) {
    auto& tracks = edit_mut().selected_tracks;
    const auto id = track_id(engine, index);
    if (std::find(tracks.begin(), tracks.end(), id) == tracks.end()) tracks.push_back(id);
  }
  davud_time::Range tab(const char* params = "{}") {
    const Json result = run("edit.tab", params);
    const davud_time::Range got{result["selection"]["start"].get<std::int64_t>(),
                                result["selection"]["end"].get<std::int64_t>()};
    EXPECT_EQ(got, edit().selection);
    return got;
  }
};

TEST_F(Tab, ForwardThroughClipEdges) {
  clip_on(0, 48'000, 48'000);
  edit_mut().selected_clips = {davud_model::ClipId{77}};
  EXPECT_EQ(tab(), (davud_time::Range{48'000, 48'000}));
  EXPECT_EQ(edit().playhead, 48'000);
  EXPECT_TRUE(edit().selected_clips.empty());
  EXPECT_EQ(tab(), (davud_time::Range{96'000, 96'000}));
  const auto revision = engine.revision();
  EXPECT_EQ(tab(), (davud_time::Range{96'000, 96'000}));
  EXPECT_EQ(engine.revision(), revision) << "no stop: nothing marked";
  const std::vector<TransportRequest> want = {{TransportRequest::Kind::Locate, 48'000},
                                              {TransportRequest::Kind::Locate, 96'000}};
  EXPECT_EQ(engine.transport_requests(), want);
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(Tab, BackNeverTakesTheStartingStop) {
  clip_on(0, 48'000, 48'000);
  edit_mut().selection = {48'000, 48'000};
  EXPECT_EQ(tab(R"({"back": true})"), (davud_time::Range{48'000, 48'000}));
  EXPECT_TRUE(engine.transport_requests().empty());
}

TEST_F(Tab, OnlySelectedTracksCount) {
  clip_on(0, 48'000, 48'000);
  edit_mut().selected_tracks.clear();
  EXPECT_EQ(tab(), (davud_time::Range{0, 0}));
}

TEST_F(Tab, HitPointsInsideTheClipOnly) {
  clip_on(0, 10'000, 5'000, 1'000);
  clip_on(1, 20'000, 5'000, 5'000);  // at its length: no stop
  std::vector<std::int64_t> stops;
  for (int i = 0; i < 6; ++i) stops.push_back(tab().start);
  EXPECT_EQ(stops, (std::vector<std::int64_t>{10'000, 11'000, 15'000, 20'000, 25'000, 25'000}));
}

TEST_F(Tab, ExtendForwardAndBack) {
  clip_on(0, 0, 30'000);
  edit_mut().selection = {10'000, 20'000};
  EXPECT_EQ(tab(R"({"extend": true})"), (davud_time::Range{10'000, 30'000}));
  EXPECT_EQ(edit().timeline_selection, (davud_time::Range{10'000, 30'000})) << "play and edit selections are linked";
  EXPECT_EQ(edit().playhead, 0);
  EXPECT_TRUE(engine.transport_requests().empty());

  clip_on(1, 5'000, 15'000);  // stops at 5000 and 20000
  edit_mut().selection = {10'000, 30'000};
  EXPECT_EQ(tab(R"({"extend": true, "back": true})"), (davud_time::Range{10'000, 20'000}));
  EXPECT_EQ(tab(R"({"extend": true, "back": true})"), (davud_time::Range{5'000, 20'000}));
}

TEST_F(Tab, NoteStopsOnlyWithTransientStepping) {
  davud_midi::sequence::Sequence notes;
  const std::int64_t quarter = davud_midi::sequence::kTicksPerQuarter;  // 0.5 s at the default 120 BPM
  notes.notes.push_back({60, 100, 64, 0, quarter, quarter});
  notes.notes.push_back({62, 100, 64, 0, 3 * quarter, 4 * quarter});  // runs past the clip end
  Session& session = engine.session_mut();
  const auto id = session.new_clip_id();
  session.tracks.mut(0).clipsets.at(0).clips.push_back(
      davud_model::clip::Clip::midi(id, "notes", 0, 96'000, std::move(notes)));
  select_track(0);

  EXPECT_EQ(tab().start, 96'000) << "transient stepping is off: clip edges only";
  edit_mut().selection = {0, 0};
  std::vector<std::int64_t> stops;
  for (int i = 0; i < 4; ++i) stops.push_back(tab(R"({"transients": true})").start);
  EXPECT_EQ(stops, (std::vector<std::int64_t>{24'000, 48'000, 72'000, 96'000}));
}

TEST_F(Tab, AudioTransientsAreRefusedNotSkipped) {
  clip_on(0, 0, 480'000);
  edit_mut().tab_to_attack = true;
  edit_mut().selection = {1000, 1000};
  const std::string message = fail("edit.tab");
  EXPECT_EQ(message.rfind("unsupported: Tab to transients needs transient detection", 0), 0U) << message;
  EXPECT_EQ(edit().selection, (davud_time::Range{1000, 1000}));
  EXPECT_EQ(tab(R"({"transients": false})"), (davud_time::Range{480'000, 480'000}));
}

}  // namespace
}  // namespace cmd_view_test
