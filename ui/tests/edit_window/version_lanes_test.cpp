#include "davud/ui/edit_window/version_lanes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"
#include "gesture_fixture.h"

namespace version_lanes_test {

namespace ew = davud_ui::edit_window;
using namespace ew::tracks;
using davud_model::TrackId;
using davud_model::track::Clipset;
using ew::layout::Rect;
using gesture_fixture::audio;
using gesture_fixture::session_of;
using gesture_fixture::track;
using Json = nlohmann::ordered_json;

// Track 5 with three versions, the middle one playing: takes of version 0
// at 10,000..20,000 and version 2 at 30,000..50,000.
davud_model::track::Track three_versions() {
  auto t = track(5, {audio(1, 0, 96'000)});
  t.clipsets[0].name = "Main";
  t.clipsets.insert(t.clipsets.begin(), Clipset::create("Take 1"));
  t.clipsets.push_back(Clipset::create("Take 2"));
  t.active_clipset = 1;
  t.clipsets[0].clips.push_back(audio(2, 10'000, 10'000));
  t.clipsets[2].clips.push_back(audio(3, 30'000, 20'000));
  t.view = "clipsets";
  return t;
}

TEST(VersionLanes, OneLanePerVersionThatDoesNotPlay) {
  auto t = three_versions();
  const Rect main{300, 100, 900, 188};
  const auto lanes = version_lanes(t, main);
  ASSERT_EQ(lanes.size(), 2U);
  EXPECT_EQ(lanes[0], (std::pair<std::size_t, Rect>{0, {300, 188, 900, 234}}));
  EXPECT_EQ(lanes[1], (std::pair<std::size_t, Rect>{2, {300, 234, 900, 280}}));
  // The row holds them: the main lane plus 46 for each.
  EXPECT_EQ(ew::layout::track_height(t), 88.0F + 2 * 46.0F);
  t.view = "waveform";
  EXPECT_TRUE(version_lanes(t, main).empty());
  t.view = "clipsets";
  t.active_clipset = 7;  // none playing: every version gets a lane
  EXPECT_EQ(version_lanes(t, main).size(), 3U);
  t.clipsets.clear();
  EXPECT_TRUE(version_lanes(t, main).empty());
}

TEST(VersionLanes, SwipePositionsAndClickPromotions) {
  auto session = session_of({track(9), three_versions()});  // 100 samples per point from 0
  const Rect timeline{300, 0, 900, 500};
  const struct {
    float x;
    bool snap;
    std::int64_t p;
  } positions[] = {
      {300, false, 0}, {250, false, 0},  // left of the lane: its left edge
      {780, false, 48'000}, {950, false, 60'000}, {780.4F, false, 48'040},
      {780.4F, true, 48'000},  // a sixteenth at 120 BPM is 6,000 samples
  };
  for (const auto& c : positions) {
    session.edit.flags.erase("edit.snap_to_grid");
    if (c.snap) session.edit.flags.insert("edit.snap_to_grid");
    EXPECT_EQ(swipe_position(session, timeline, c.x), c.p) << c.x << " snap " << c.snap;
  }
  session.edit.flags.erase("edit.snap_to_grid");
  session.edit.zoom.scroll = -5'000;  // a negative position becomes 0
  EXPECT_EQ(swipe_position(session, timeline, 310), 0);

  const auto& t = *session.track(TrackId{5});
  using Span = std::optional<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(click_promotion(session, t, 2, 35'000), (Span{{30'000, 50'000}}));
  EXPECT_EQ(click_promotion(session, t, 2, 50'000), Span{});  // the take's end is outside
  EXPECT_EQ(click_promotion(session, t, 0, 35'000), Span{});  // an empty stretch
  session.edit.selection = {60'000, 70'000};
  EXPECT_EQ(click_promotion(session, t, 0, 65'000), (Span{{60'000, 70'000}}));  // even without a take there
  EXPECT_EQ(click_promotion(session, t, 2, 35'000), (Span{{30'000, 50'000}}));
}

TEST(VersionLanes, PromoteParametersTakeTheSelectedTracksInOrder) {
  auto session = session_of({track(9), three_versions()});
  session.edit.selected_tracks = {TrackId{9}, TrackId{5}};
  EXPECT_EQ(promote_params(session, TrackId{5}, 2, 24'000, 48'000),
            (Json{{"tracks", {9, 5}}, {"clipset", 2U}, {"start", 24'000}, {"end", 48'000}, {"crossfade_ms", 10.0}}));
  session.edit.selected_tracks = {TrackId{9}};
  EXPECT_EQ(promote_params(session, TrackId{5}, 0, 1, 2)["tracks"], (Json{5}));
}

// A version lane swiped and clicked through the toolkit's event queue.
class Swipe : public ::testing::Test {
 protected:
  void SetUp() override {
    app.engine.session_mut() = session_of({three_versions()});
    frame();
  }
  void frame(const std::function<void()>& input = nullptr) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ew::main_area_content(davud_ui::frame::edit_window_host(app), area);
      ImGui::Dummy(ImVec2(1, 1));
      ImGui::End();
    });
  }
  // Pressed at x, through `via` when given, released at to_x.
  void drag(float x, float y, float to_x, std::optional<float> via = std::nullopt) {
    frame([&] { frames.io().AddMousePosEvent(x, y); });
    frame([&] { frames.io().AddMouseButtonEvent(0, true); });
    if (via) frame([&] { frames.io().AddMousePosEvent(*via, y); });
    for (int i = 1; i <= 4; ++i) frame([&] { frames.io().AddMousePosEvent(x + (to_x - x) * i / 4.0F, y); });
    frame([&] { frames.io().AddMouseButtonEvent(0, false); });
    frame();
  }
  // The x of a sample and the y of a version's lane.
  float x_of(std::int64_t p) const { return app.edit_layout.timeline.left + static_cast<float>(p) / 100.0F; }
  float lane_y(std::size_t k) const {
    const Rect row = app.edit_layout.rows.at(0).second;
    return row.top + 88.0F + 46.0F * static_cast<float>(k) + 23.0F;
  }
  const davud_model::track::Track& t() const { return app.engine.session().tracks[0]; }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  Rect area{20, 40, 1020, 740};
};

TEST_F(Swipe, ASwipeLetsItsStretchInAndAStillDragNothing) {
  const std::size_t steps = app.engine.undo_list().size();
  drag(x_of(45'000), lane_y(1), x_of(45'000), x_of(40'000));  // ends where it began
  EXPECT_EQ(app.engine.undo_list().size(), steps);
  drag(x_of(48'000), lane_y(1), x_of(24'000));  // right to left over version 2's take
  ASSERT_EQ(app.engine.undo_list().size(), steps + 1);
  EXPECT_EQ(app.engine.undo_list().back().label, "Promote to Main Version");
  // The stretch 30,000..48,000 of the take now plays in the main version.
  bool found = false;
  for (const auto& clip : t().clips()) found = found || (clip.start == 30'000 && clip.length == 18'000);
  EXPECT_TRUE(found);
}

TEST_F(Swipe, AClickLetsInTheSelectionOrTheTakeUnderIt) {
  const std::size_t steps = app.engine.undo_list().size();
  const auto click = [&](float x, float y) {
    for (int i = 0; i < 30; ++i) frame();  // not part of a double click
    drag(x, y, x);
  };
  click(x_of(5'000), lane_y(0));  // version 0 has no take there: nothing
  EXPECT_EQ(app.engine.undo_list().size(), steps);
  click(x_of(15'000), lane_y(0));  // its take at 10,000..20,000
  ASSERT_EQ(app.engine.undo_list().size(), steps + 1);
  bool found = false;
  for (const auto& clip : t().clips()) found = found || (clip.start == 10'000 && clip.length == 10'000);
  EXPECT_TRUE(found);
}

}  // namespace version_lanes_test
