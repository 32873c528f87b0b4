/*
 * Checks how dragging a track header's lower edge sets track heights, and how dragging a track
 * among the rows gives it a new place. The plain functions are tried first with tables of pointer
 * positions, then through a host that records the commands run, and the edge is finally driven as
 * a widget with queued mouse and key events. Heights start at 46 in the shared session, so
 * expected results follow from 46 plus the pointer's travel. Undo history is measured as a
 * difference from its size before the drag.
 */
#include "davud/ui/edit_window/height_edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "../imgui_null_frame.h"
#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_height_edge_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::header;
using namespace gesture_fixture;
using fake_gesture_host::FakeHost;
using Kind = TrackHeight::Kind;

// Without Ctrl the nearest preset wins: 35.1 lies 10.9 from 46 but 11.1 from 24, so it becomes
// size 3. With Ctrl the value is rounded to a whole number and held within the smallest and
// largest presets; NaN ends at the smallest.
TEST(DraggedHeight, PresetsByNearnessOrFreeWithCtrl) {
  const struct {
    float h;
    bool command;
    TrackHeight expected;
  } cases[] = {
      {76.0F, false, TrackHeight::size(4)},     // 46 dragged 30 down: 120 against 300
      {35.0F, false, TrackHeight::size(2)},     // equally far from 24 and 46: the smaller
      {35.1F, false, TrackHeight::size(3)},
      {1000.0F, false, TrackHeight::size(7)},
      {-50.0F, false, TrackHeight::size(1)},
      {100.4F, true, TrackHeight::custom(100)},
      {88.3F, true, TrackHeight::size(4)},      // rounds onto a preset: stored as the preset
      {500.0F, true, TrackHeight::size(7)},
      {5.0F, true, TrackHeight::size(1)},
      {std::nanf(""), true, TrackHeight::size(1)},
  };
  for (const auto& c : cases) {
    const TrackHeight got = dragged_height(c.h, c.command);
    EXPECT_EQ(got, c.expected) << c.h << " ctrl " << c.command << " got kind " << static_cast<int>(got.kind);
  }
}

// A (46), B (46), C (46, hidden), D (46, selected) at ids 1..4.
Session height_session() {
  Session session = session_of({track(1), track(2), track(3), track(4)});
  for (std::size_t i = 0; i < 4; ++i) session.tracks.mut(i).height = TrackHeight::size(3);
  session.tracks.mut(2).hidden = true;
  session.edit.selected_tracks = {TrackId{4}};
  return session;
}

// Returns a copy in track order, so a result taken before a gesture can be compared with one taken
// after it.
std::vector<TrackHeight> heights(davud_engine::Engine& engine) {
  std::vector<TrackHeight> out;
  for (const auto& t : engine.session().tracks) out.push_back(t.height);
  return out;
}

TEST(HeightDrag, OneUndoStepPerDragAndNoCommandWithinThePreset) {
  FakeHost host(height_session());
  auto& engine = host.engine();
  const auto steps = engine.undo_history().size();
  // The height at the press stays the base for the whole drag. Each step adds the full distance
  // from the press, so y 131 gives 46 + 31 = 77 and still snaps to 88, although the track is
  // already 88 high by then.
  const std::optional<TrackHeight> start = TrackHeight::size(3);
  const tracks::Modifiers none{};
  EXPECT_FALSE(height_drag_step(engine, TrackId{1}, start, 100.0F, 100.0F, none));  // no movement
  EXPECT_TRUE(height_drag_step(engine, TrackId{1}, start, 100.0F, 130.0F, none));   // 76: snaps to 88
  EXPECT_FALSE(height_drag_step(engine, TrackId{1}, start, 100.0F, 131.0F, none));  // still 88: nothing runs
  EXPECT_TRUE(height_drag_step(engine, TrackId{1}, start, 100.0F, 300.0F, none));   // 246: 220
  EXPECT_EQ(heights(engine)[0], TrackHeight::size(6));
  EXPECT_EQ(heights(engine)[1], TrackHeight::size(3));
  // Two steps changed the height, yet the history grows by one, and a single undo goes back to 46
  // without stopping at 88.
  EXPECT_EQ(engine.undo_history().size(), steps + 1);
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(heights(engine)[0], TrackHeight::size(3));
}

TEST(HeightDrag, AltTakesTheShownTracksAltShiftTheSelected) {
  const struct {
    tracks::Modifiers modifiers;
    std::vector<bool> followed;  // A, B, C, D
  } cases[] = {
      {{}, {true, false, false, false}},
      {{.alt = true}, {true, true, false, true}},  // the hidden track stays
      {{.alt = true, .shift = true}, {true, false, false, true}},
  };
  for (const auto& c : cases) {
    // A fresh host for each case keeps the heights set by one case out of the next.
    FakeHost host(height_session());
    // With no remembered start the present 46 is used: 46 + 42 is exactly 88, size 4.
    EXPECT_TRUE(height_drag_step(host.engine(), TrackId{1}, std::nullopt, 10.0F, 52.0F, c.modifiers));
    const auto got = heights(host.engine());
    for (std::size_t i = 0; i < 4; ++i) {
      // Compared in both directions, so a track that follows when it should not fails as well.
      // With Alt and Shift, A follows although only D is selected, because the dragged track is
      // included.
      EXPECT_EQ(got[i] == TrackHeight::size(4), c.followed[i]) << "track " << i + 1 << " alt " << c.modifiers.alt;
    }
  }
  // A missing memory falls back to the present height; a missing track does nothing.
  FakeHost host(height_session());
  EXPECT_FALSE(height_drag_step(host.engine(), TrackId{42}, std::nullopt, 10.0F, 52.0F, {}));
}

// Rows 100 high with a gap of 1 between them; their middles, near 50, 151 and 252, decide the
// targets below.
Rows three_rows() {
  return {{TrackId{1}, layout::Rect{0, 0, 500, 100}},
          {TrackId{2}, layout::Rect{0, 101, 500, 201}},
          {TrackId{3}, layout::Rect{0, 202, 500, 302}}};
}

// The target is the index the track will have once moved, and is empty when that equals its
// present one. Track 1 at y 160 has passed B's middle but not C's, which gives 1.
TEST(Reorder, TargetIndexAndDropLine) {
  const Session session = session_of({track(1), track(2), track(3)});
  const struct {
    std::uint64_t dragged;
    float py;
    std::optional<std::size_t> expected;
  } cases[] = {
      {1, 260.0F, 2},             // below C's centre: last place
      {1, 40.0F, std::nullopt},   // inside A's own row
      {1, 140.0F, std::nullopt},  // the upper half of B: A stays first
      {1, 160.0F, 1},             // the lower half of B
      {3, 10.0F, 0},
      {2, 500.0F, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reorder_target(session, three_rows(), TrackId{c.dragged}, c.py), c.expected) << c.dragged << " " << c.py;
  }
  // With no rows to compare against, the target is the last place.
  EXPECT_EQ(reorder_target(session, {}, TrackId{1}, 0.0F), std::optional<std::size_t>(2));

  const struct {
    float py;
    float expected;
  } lines[] = {{49.0F, 0.0F}, {50.5F, 0.0F}, {51.0F, 101.0F}, {252.0F, 202.0F}, {253.0F, 302.0F}, {900.0F, 302.0F}};
  // The line sits at the top of the first row whose middle the pointer has not passed, or at the
  // bottom of the last row: 51 is past A's middle, so it is drawn at B's top, 101.
  for (const auto& l : lines) EXPECT_FLOAT_EQ(drop_line_y(three_rows(), l.py), l.expected) << l.py;
  EXPECT_FLOAT_EQ(drop_line_y({}, 77.0F), 77.0F);
}

TEST(Reorder, ReleaseMovesTheTrackOnce) {
  FakeHost host(session_of({track(1), track(2), track(3)}));
  reorder_release(host, three_rows(), TrackId{1}, 140.0F);
  EXPECT_TRUE(host.runs.empty());
  // The earlier release at 140 left the order unchanged and ran nothing, so the single run
  // expected here belongs to this one.
  reorder_release(host, three_rows(), TrackId{1}, 260.0F);
  ASSERT_EQ(host.run_ids(), std::vector<std::string>{"track.move"});
  EXPECT_EQ(host.runs[0].second, (nlohmann::ordered_json{{"track", 1}, {"to", 2}}));
  std::vector<std::uint64_t> order;
  for (const auto& t : host.engine().session().tracks) order.push_back(t.id.value);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3, 1}));
}

// The edge as a widget, driven through the toolkit's input queue: track 1's
// header at y 50..96 has its edge at 92..98.
class EdgeRig {
 public:
  explicit EdgeRig(Session session) : host(std::move(session)) {}
  // An empty std::function throws when called, so frames without events skip the call.
  void frame(const std::function<void(ImGuiIO&)>& events = {}) {
    frames.frame([&] { if (events) events(frames.io()); }, {}, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      // NoMove matters because a drag over a window's empty area would otherwise move the window
      // along with the pointer.
      ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      resize_edge(host.engine(), TrackId{1}, layout::Rect{0, 50, 150, 96});
      ImGui::End();
    });
  }
  // Move, press, each motion and release get separate frames, so the widget sees the button held
  // across several frames.
  void drag(float from_y, std::vector<float> ys) {
    frame([=](ImGuiIO& io) { io.AddMousePosEvent(75.0F, from_y); });
    frame();  // the pointer rests on the edge a frame before the press, as a hand does
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    for (const float y : ys) frame([=](ImGuiIO& io) { io.AddMousePosEvent(75.0F, y); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }
  davud_ui::testing::NullFrames frames;
  FakeHost host;
};

TEST(HeightEdgeWidget, ADragThroughTheToolkitIsOneUndoStep) {
  EdgeRig rig(height_session());
  const auto steps = rig.host.engine().undo_history().size();
  // The detour to 300 must leave no trace: only the last position counts, 46 + (144 - 94) = 96.
  rig.drag(94.0F, {100.0F, 124.0F, 125.0F, 300.0F, 144.0F});  // ends 50 below the press: 96 snaps to 88
  EXPECT_EQ(heights(rig.host.engine())[0], TrackHeight::size(4));
  EXPECT_EQ(rig.host.engine().undo_history().size(), steps + 1);
  ASSERT_TRUE(rig.host.engine().undo());
  EXPECT_EQ(heights(rig.host.engine())[0], TrackHeight::size(3));

  // With Ctrl the height is free; a press beside the edge does nothing.
  rig.frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Ctrl, true); });
  // Ctrl was pressed in an earlier frame and is not released, so it holds for both remaining
  // drags. Here 46 + 40 = 86 is kept, where snapping would give 88.
  rig.drag(94.0F, {134.0F});
  EXPECT_EQ(heights(rig.host.engine())[0], TrackHeight::custom(86));
  const auto before = heights(rig.host.engine());
  // The press at 80 is above the edge's band, so the later travel of 120 changes no height.
  rig.drag(80.0F, {200.0F});
  EXPECT_EQ(heights(rig.host.engine()), before);
}

}  // namespace edit_window_height_edge_test
