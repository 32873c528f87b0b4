// The re-time tools on a lane: which clip they act on, the point under the
// pointer, the edge of a picked run, the cursor, what a drag start writes
// into the slot and what a click runs; then the drawn edit window driven
// through the toolkit's event queue, where a point drag is one undo step.

#include "davud/ui/edit_window/retime_lane.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"
#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_retime_lane_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::retime;
using namespace gesture_fixture;
using davud_model::session::Tool;
using fake_gesture_host::FakeHost;
using Json = nlohmann::ordered_json;
namespace g = davud_ui::gesture;

// With this origin, x = 100 + sample / 100: the map's points at 10,000, 20,000 and 30,000 lie at x
// 200, 300 and 400, and x 600 is the empty spot at sample 50,000.
constexpr float kOrigin = 100.0F;  // the timeline's left edge; 100 samples per point

// An audio clip of source 1 at 0, 96,000 long, playing a map with points 1, 2, 3 at 10000, 20000, 30000
// (point 2 an anchor when asked).
Clip retimed_clip(bool middle_anchor = false) {
  Clip clip = audio(5, 0, 96'000);
  auto map = davud_model::retime::Retime::plain(SourceId{1}, 96'000);
  // The map has to name the audio the clip plays; a map made for another source shows no points on
  // the lane.
  map.audio = SourceId{1};
  // Equal positions on both sides make the map start without any speed change. The ids 1, 2, 3
  // follow the order of adding, and the tests below name points by them.
  for (const std::int64_t at : {10'000, 20'000, 30'000}) EXPECT_TRUE(map.add(at, at, at == 20'000 && middle_anchor));
  clip.retime = map;
  return clip;
}

// A session in re-time mode with the clips on track 1 and a flat one-channel source 1, known and loaded.
Session session_with(std::vector<Clip> clips, Tool tool = Tool::TimePoint) {
  Session session = session_of({track(1, std::move(clips))});
  // Re-time mode is a session flag apart from the chosen tool, so both are set here.
  session.edit.set_flag("edit.retime", true);
  session.edit.tool = tool;
  davud_model::source::Source source;
  source.id = SourceId{1};
  source.name = "flat";
  source.channels = 1;
  source.frames = 96'000;
  source.sample_rate = 48'000;
  // The source is entered twice: its description in the session's list, and its samples in the
  // pool under the same id. Both use 96,000 frames at 48,000 Hz, which matches the clip's length.
  session.sources.push_back(source);
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  buffer.channels.push_back(std::vector<float>(96'000, 0.25F));
  session.pool.insert(SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  return session;
}

// Derives the sample from x at 100 samples per point, so x 600 gives 50,000. At another zoom the
// result is wrong, and the caller must set both x and at itself, as RefusedPointsStartNothing
// does.
LanePress press_at(float x, Tool tool, bool alt = false, bool shift = false, bool ctrl = true) {
  return LanePress{tool, kOrigin, x, static_cast<std::int64_t>((x - kOrigin) * 100.0F), alt, shift, ctrl};
}

// ---- pure rules ----

TEST(RetimeLane, TheClipUnderThePointer) {
  struct Case {
    const char* what;
    std::function<void(Track&)> change;
    std::int64_t at;
    std::optional<std::uint64_t> expected;
  };
  // The base clip covers 1,000 up to but not including 11,000. In the overlap row clip 6 covers
  // 4,000 to 8,000, so sample 5,000 lies in both clips and the one later in the list is found.
  // Either lock, a MIDI clip or a view other than the waveform hides the clip from the tools.
  const std::vector<Case> cases = {
      {"plain audio clip", [](Track&) {}, 5'000, 5},
      {"before the clip", [](Track&) {}, 0, std::nullopt},
      {"its end is outside", [](Track&) {}, 11'000, std::nullopt},
      {"the later of two overlapping clips", [](Track& t) { t.clipsets[0].clips.push_back(audio(6, 4'000, 4'000)); },
       5'000, 6},
      {"edit locked", [](Track& t) { t.clipsets[0].clips.mut(0).edit_locked = true; }, 5'000, std::nullopt},
      {"time locked", [](Track& t) { t.clipsets[0].clips.mut(0).time_locked = true; }, 5'000, std::nullopt},
      {"a MIDI clip", [](Track& t) { t.clipsets[0].clips.mut(0) = midi(5, 1'000, 10'000); }, 5'000, std::nullopt},
      {"blocks view", [](Track& t) { t.view = "blocks"; }, 5'000, std::nullopt},
      {"automation view", [](Track& t) { t.view = "volume"; }, 5'000, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new track per case keeps one row's change out of the next. It also has to outlive the
    // pointer that clip_under returns.
    Track t = track(1, {audio(5, 1'000, 10'000)});
    c.change(t);
    const Clip* found = clip_under(t, c.at);
    if (c.expected) {
      ASSERT_NE(found, nullptr) << c.what;
      EXPECT_EQ(found->id.value, *c.expected) << c.what;
    } else {
      EXPECT_EQ(found, nullptr) << c.what;
    }
  }
}

TEST(RetimeLane, PointsListedStrictlyInsideTheClip) {
  Clip clip = retimed_clip();
  clip.length = 20'000;  // point 3 at 30,000 lies beyond the end; point 2 on it
  const Session session = session_with({clip});
  // A point on the clip's end is left out just like one past it. Point 1 remains, at 100 + 10,000
  // / 100 = 200.
  EXPECT_EQ(lane_points(session, kOrigin, clip, *clip.retime), (std::vector<LanePoint>{{1, 200.0F, false}}));
}

// The reach is 6 screen points, inclusive, whatever the zoom. At x 205.5 the distances are 5.5 and
// 4.5, so point 2 wins; at 205 both are 5 and the earlier point is taken.
TEST(RetimeLane, HitTestReachAndTies) {
  const std::vector<LanePoint> points = {{1, 200.0F, false}, {2, 210.0F, true}, {3, 300.0F, false}};
  const struct {
    float x;
    std::optional<PointHit> expected;
  } cases[] = {
      {194.0F, PointHit{1, false}},  // exactly 6 away
      {193.99F, std::nullopt},       // just beyond 6
      {205.0F, PointHit{1, false}},  // a tie goes to the earlier
      {205.5F, PointHit{2, true}},   // the nearer wins
      {306.0F, PointHit{3, false}},
      {250.0F, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hit_point(points, c.x), c.expected) << c.x;
  EXPECT_EQ(hit_point({}, 200.0F), std::nullopt);
}

// run_edge answers 0 for the first point of the picked run, 1 for the last and 2 for everything
// else. A run needs at least two picked points that are in the list, so {9, 1} counts as the lone
// point 1. The drag and cursor tests below use the same three codes.
TEST(RetimeLane, EdgeOfAPickedRun) {
  const std::vector<LanePoint> points = {{1, 200.0F, false}, {2, 300.0F, false}, {3, 400.0F, false}};
  const struct {
    std::vector<std::uint32_t> picked;
    std::optional<PointHit> hit;
    std::uint8_t expected;
  } cases[] = {
      {{3, 1, 2}, PointHit{1, false}, 0},  // the first listed, whatever the picking order
      {{3, 1, 2}, PointHit{3, false}, 1},
      {{1, 2, 3}, PointHit{2, false}, 2},  // inside the run
      {{1, 3}, PointHit{2, false}, 2},     // not picked at all
      {{2}, PointHit{2, false}, 2},        // a lone picked point
      {{}, PointHit{1, false}, 2},
      {{1, 3}, std::nullopt, 2},
      {{9, 1}, PointHit{1, false}, 2},  // ids not listed do not make a run
  };
  for (const auto& c : cases) EXPECT_EQ(run_edge(points, c.picked, c.hit), c.expected);
}

// Without a hit the tool alone decides and Alt changes nothing. With a hit, Alt gives the hand
// even on an anchor, which a plain Time Point drag would refuse. The edge code matters to Time
// Stretch, where 0 and 1 show the resize cursor and 2 the hand.
TEST(RetimeLane, CursorByToolAndHit) {
  const PointHit plain{1, false};
  const PointHit anchor{1, true};
  const struct {
    Tool tool;
    std::optional<PointHit> hit;
    bool alt;
    std::uint8_t edge;
    LaneCursor expected;
  } cases[] = {
      {Tool::TimeStretch, std::nullopt, false, 2, LaneCursor::Text},
      {Tool::TimePoint, std::nullopt, false, 2, LaneCursor::Crosshair},
      {Tool::TimeAnchor, std::nullopt, true, 2, LaneCursor::Crosshair},
      {Tool::TimePoint, anchor, true, 2, LaneCursor::Hand},
      {Tool::TimeAnchor, plain, false, 2, LaneCursor::Hand},
      {Tool::TimePoint, anchor, false, 2, LaneCursor::NotAllowed},
      {Tool::TimePoint, plain, false, 2, LaneCursor::ResizeEW},
      {Tool::TimeStretch, plain, false, 0, LaneCursor::ResizeEW},
      {Tool::TimeStretch, plain, false, 1, LaneCursor::ResizeEW},
      {Tool::TimeStretch, plain, false, 2, LaneCursor::Hand},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_for(c.tool, c.hit, c.alt, c.edge), c.expected) << static_cast<int>(c.tool) << " " << c.alt;
  }
}

// ---- drag starts ----

struct DragRig {
  // The session is built from a copy of clip, so clip must stay declared before session: members
  // are initialised in declaration order.
  explicit DragRig(Tool tool, bool middle_anchor = false)
      : clip(retimed_clip(middle_anchor)), session(session_with({clip}, tool)) {
    points = lane_points(session, kOrigin, clip, *clip.retime);
  }
  // The returned text is a warning to show. An empty result does not mean that a drag began, since
  // a refused point also returns nothing; tests have to look at state.slot for that. The hit is
  // taken from the stored points, which must be listed again after a zoom change.
  std::optional<std::string> start(const LanePress& press) {
    return start_drag(state, session, clip, *clip.retime, points, hit_point(points, press.x), press);
  }
  Clip clip;
  Session session;
  std::vector<LanePoint> points;
  drag::GestureState state;
};

TEST(RetimeLane, TimePointDragMovesThePickedPointsOrTheOneHit) {
  // Point 2 is picked with 3: a drag on 2 takes both; a drag on 1 takes 1 alone and picks it.
  for (const auto& [x, expected] : std::vector<std::pair<float, std::vector<std::uint32_t>>>{
           {300.0F, {2, 3}}, {200.0F, {1}}}) {
    DragRig rig(Tool::TimePoint);
    // The second row presses on point 1, outside this pick, so the old pick is replaced and not
    // extended.
    rig.state.retime_pick = RetimePick::only(rig.clip.id, {2, 3});
    EXPECT_EQ(rig.start(press_at(x, Tool::TimePoint)), std::nullopt);
    ASSERT_TRUE(rig.state.slot);
    const auto* held = std::get_if<g::Retime>(&*rig.state.slot);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->points, expected);
    // created_at stays empty because the points already existed, and edge 2 marks a plain move
    // instead of a stretch from one end of a run.
    EXPECT_EQ(held->created_at, std::nullopt);
    EXPECT_EQ(held->edge, 2);
    // The press sample is kept in the slot: 20,000 for x 300 and 10,000 for x 200.
    EXPECT_EQ(held->press_at, static_cast<std::int64_t>((x - kOrigin) * 100.0F));
    EXPECT_EQ(rig.state.retime_pick, RetimePick::only(rig.clip.id, expected));
  }
}

TEST(RetimeLane, TimePointDragOnAnAnchorOnlyWarns) {
  DragRig rig(Tool::TimePoint, true);
  // A scrub is put in the slot first, so the test can tell a slot left alone from one that was
  // cleared or overwritten.
  rig.state.start(g::Scrub{1});
  EXPECT_EQ(rig.start(press_at(300.0F, Tool::TimePoint)), "An anchor holds its place");
  ASSERT_TRUE(rig.state.slot);
  EXPECT_TRUE(std::holds_alternative<g::Scrub>(*rig.state.slot));
  EXPECT_EQ(rig.state.retime_pick, std::nullopt);
}

// The new point goes into held.base, the gesture's own copy of the map, which grows to four points
// while the clip keeps three.
TEST(RetimeLane, TimePointDragFromEmptySpaceCreatesAPointInTheCopy) {
  DragRig rig(Tool::TimePoint);
  EXPECT_EQ(rig.start(press_at(600.0F, Tool::TimePoint)), std::nullopt);
  ASSERT_TRUE(rig.state.slot);
  const auto& held = std::get<g::Retime>(*rig.state.slot);
  EXPECT_EQ(held.created_at, 50'000);
  ASSERT_EQ(held.points.size(), 1U);
  const auto* made = held.base.point(held.points.front());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->at, 50'000);
  EXPECT_EQ(held.base.points.size(), 4U);
  EXPECT_EQ(rig.clip.retime->points.size(), 3U) << "the clip's own map stays";
  // The pick already names the new point's id, although the clip's map does not hold that point
  // yet.
  EXPECT_EQ(rig.state.retime_pick, RetimePick::only(rig.clip.id, held.points));
}

TEST(RetimeLane, RefusedPointsStartNothing) {
  // At 5 samples per point the hit reach is 30 samples: 40 beside point 1 misses it on screen, yet a
  // point there would lie nearer than 64 samples; the clip's own start and end take no point either.
  for (const std::int64_t at : {10'040, 9'950, 0, 96'000}) {
    DragRig rig(Tool::TimePoint);
    rig.session.edit.zoom.samples_per_px = 5.0;
    // The points were listed at the old zoom when the rig was built. Without listing them again,
    // the hit test would compare x values from two different scales.
    rig.points = lane_points(rig.session, kOrigin, rig.clip, *rig.clip.retime);
    LanePress press = press_at(kOrigin, Tool::TimePoint);
    // Sample 10,040 lands at x 2108, 8 away from point 1 at 2100, and 9,950 lands at 2090, 10
    // away. Both miss the reach of 6 but are 40 and 50 samples from the point, under the minimum
    // of 64.
    press.x = kOrigin + static_cast<float>(at) / 5.0F;
    press.at = at;
    // Checked first because a hit would turn the press into a drag of point 1, and the refusal
    // would go untested.
    ASSERT_EQ(hit_point(rig.points, press.x), std::nullopt) << at;
    EXPECT_EQ(rig.start(press), std::nullopt);
    EXPECT_FALSE(rig.state.slot) << at;
    EXPECT_EQ(rig.state.retime_pick, std::nullopt) << at;
  }
}

// All three points are picked, so x 200 and 400 are the two ends of the run and start a stretch of
// the whole run. The middle point and empty space start a range pick instead, which Shift marks as
// extending.
TEST(RetimeLane, StretchDragsTheRunEdgesElseAPicksRange) {
  const struct {
    float x;
    bool shift;
    std::optional<std::uint8_t> edge;  // none: a range pick
  } cases[] = {
      {200.0F, false, 0}, {400.0F, false, 1}, {300.0F, false, std::nullopt}, {600.0F, true, std::nullopt}};
  for (const auto& c : cases) {
    DragRig rig(Tool::TimeStretch);
    rig.state.retime_pick = RetimePick::only(rig.clip.id, {1, 2, 3});
    rig.start(press_at(c.x, Tool::TimeStretch, false, c.shift));
    ASSERT_TRUE(rig.state.slot) << c.x;
    if (c.edge) {
      const auto& held = std::get<g::Retime>(*rig.state.slot);
      EXPECT_EQ(held.edge, *c.edge);
      EXPECT_EQ(held.points, (std::vector<std::uint32_t>{1, 2, 3}));
    } else {
      const auto& range = std::get<g::RetimeRange>(*rig.state.slot);
      // The range opens with no width; its start and its moving end are both at the press.
      EXPECT_EQ(range.start, range.at);
      EXPECT_EQ(range.extend, c.shift);
    }
    EXPECT_EQ(rig.state.retime_pick, RetimePick::only(rig.clip.id, {1, 2, 3})) << "the pick stays";
  }
}

// Neither a point nor empty space starts a drag with this tool; its work is done by clicks, as the
// table of clicks below shows.
TEST(RetimeLane, AnchorToolStartsNoDrag) {
  DragRig rig(Tool::TimeAnchor);
  rig.start(press_at(200.0F, Tool::TimeAnchor));
  rig.start(press_at(600.0F, Tool::TimeAnchor));
  EXPECT_FALSE(rig.state.slot);
}

// ---- clicks ----

struct ClickCase {
  // One click and what it must leave behind. An empty runs list means that the click touches the
  // pick alone, and a null check leaves the map unexamined.
  const char* what;
  LanePress press;
  std::optional<RetimePick> pick_before;
  std::vector<std::string> runs;
  std::optional<RetimePick> pick_after;
  std::function<void(const Clip&)> check;
};

TEST(RetimeLane, ClicksRunOneCommandOrChangeThePick) {
  const ClipId c{5};
  // Returns a copy of the map, so a pointer from point() is good only within the expression that
  // asked for it.
  const auto map_of = [](const Clip& clip) { return *clip.retime; };
  // The map already holds ids 1 to 3, so a point added by a click gets id 4. Shift toggles: it
  // adds point 3 to {1} but takes point 1 out of {1, 3}. A pick that belongs to another clip is
  // not extended, because its ids refer to a different map.
  const std::vector<ClickCase> cases = {
      {"empty space with Time Point adds a point there and picks it", press_at(600.0F, Tool::TimePoint), std::nullopt,
       {"clip.retime_point"}, RetimePick::only(c, {4}),
       [&](const Clip& clip) {
         ASSERT_NE(map_of(clip).point(4), nullptr);
         EXPECT_EQ(map_of(clip).point(4)->at, 50'000);
         EXPECT_FALSE(map_of(clip).point(4)->anchor);
       }},
      {"empty space with Time Anchor adds an anchor", press_at(600.0F, Tool::TimeAnchor), std::nullopt,
       {"clip.retime_point"}, RetimePick::only(c, {4}),
       [&](const Clip& clip) { EXPECT_TRUE(map_of(clip).point(4)->anchor); }},
      {"empty space with Time Stretch clears the pick", press_at(600.0F, Tool::TimeStretch), RetimePick::only(c, {1}),
       {}, std::nullopt, nullptr},
      {"Alt on a point removes it and drops it from the pick", press_at(300.0F, Tool::TimePoint, true),
       RetimePick::only(c, {1, 2}), {"clip.retime_remove"}, RetimePick::only(c, {1}),
       [&](const Clip& clip) { EXPECT_EQ(map_of(clip).point(2), nullptr); }},
      {"Time Anchor on a point turns it into an anchor", press_at(200.0F, Tool::TimeAnchor), std::nullopt,
       {"clip.retime_anchor"}, std::nullopt, [&](const Clip& clip) { EXPECT_TRUE(map_of(clip).point(1)->anchor); }},
      {"Shift adds a point to the pick", press_at(400.0F, Tool::TimePoint, false, true), RetimePick::only(c, {1}), {},
       RetimePick::only(c, {1, 3}), nullptr},
      {"Shift takes a picked point out", press_at(200.0F, Tool::TimeStretch, false, true), RetimePick::only(c, {1, 3}),
       {}, RetimePick::only(c, {3}), nullptr},
      {"Shift with another clip's pick picks the point alone", press_at(200.0F, Tool::TimePoint, false, true),
       RetimePick::only(ClipId{77}, {1}), {}, RetimePick::only(c, {1}), nullptr},
      {"a plain click picks the point alone", press_at(300.0F, Tool::TimeStretch), RetimePick::only(c, {1, 3}), {},
       RetimePick::only(c, {2}), nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Clip clip = retimed_clip();
    // The engine holds its own copy of the clip under the same id. The local one is passed to
    // click and keeps its old map, so results are read from the engine's session.
    FakeHost host(session_with({clip}, k.press.tool));
    const std::size_t steps = host.engine().undo_history().size();
    std::optional<RetimePick> pick = k.pick_before;
    click(host, pick, host.engine().session(), clip, hit_point(lane_points(host.engine().session(), kOrigin, clip,
                                                                           *clip.retime),
                                                               k.press.x),
          k.press);
    EXPECT_EQ(host.run_ids(), k.runs);
    EXPECT_EQ(host.status, "");
    EXPECT_EQ(pick, k.pick_after);
    // Clicks that change the pick alone add nothing to the undo history.
    EXPECT_EQ(host.engine().undo_history().size(), steps + k.runs.size()) << "one undo step per command";
    // The clip is looked up again after the command, since the local copy does not show the
    // change.
    if (k.check) k.check(*host.engine().session().find_clip(c)->clip);
  }
}

TEST(RetimeLane, AFailedCommandLeavesThePick) {
  // The clip is gone from the engine's session: the removal fails.
  const Clip clip = retimed_clip();
  // The hit is handed in directly below, as this session has no clip to find.
  FakeHost host(session_with({}));
  std::optional<RetimePick> pick = RetimePick::only(clip.id, {1, 2});
  click(host, pick, host.engine().session(), clip, PointHit{2, false}, press_at(300.0F, Tool::TimePoint, true));
  // The host records the command even though it failed. The error shows in the status, and the
  // pick keeps point 2 because the map still has it.
  EXPECT_EQ(host.run_ids(), (std::vector<std::string>{"clip.retime_remove"}));
  EXPECT_NE(host.status, "");
  EXPECT_EQ(pick, RetimePick::only(clip.id, {1, 2}));
  EXPECT_TRUE(host.engine().undo_history().empty());
}

// ---- the drawn window through the event queue ----

class RetimeLaneUi : public ::testing::Test {
 protected:
  // The clip starts without a map, so the first point made has to create one. The frame drawn here
  // fills edit_layout, which x_of and lane_middle read; without it there would be no row to aim
  // at.
  void SetUp() override {
    Clip clip = audio(5, 0, 96'000);
    app.engine.replace_session(session_with({clip}, Tool::TimePoint));
    frame();
  }
  // Queues the input, then draws the edit window once. A null input draws a frame in which nothing
  // new happens.
  void frame(const std::function<void(ImGuiIO&)>& input = nullptr) {
    frames.frame(input ? std::function<void()>([&] { input(frames.io()); }) : nullptr, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      main_area_content(davud_ui::frame::edit_window_host(app), area);
      ImGui::Dummy(ImVec2(1, 1));
      ImGui::End();
    });
  }
  // Uses the timeline position of the last drawn frame, and holds for a view that starts at sample
  // 0 with 100 samples per point.
  float x_of(std::int64_t sample) const { return app.edit_layout.timeline.left + static_cast<float>(sample) / 100.0F; }
  // Aims at the middle of the first row, which belongs to the session's one track.
  float lane_middle() const {
    const auto& rect = app.edit_layout.rows.front().second;
    return (rect.top + rect.bottom) / 2.0F;
  }
  // Press at one sample, move in steps to another, release.
  void drag(std::int64_t from, std::int64_t to, const std::function<void(ImGuiIO&)>& while_held = nullptr) {
    const float y = lane_middle();
    // The pointer arrives one frame before the button goes down, so the window has seen it over
    // the lane by the time of the press.
    frame([&](ImGuiIO& io) { io.AddMousePosEvent(x_of(from), y); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    // An optional frame of extra input between the press and the first movement, for example a key
    // going down.
    if (while_held) frame(while_held);
    for (int step = 1; step <= 4; ++step) {
      // Four equal steps: from 40,000 to 46,000 the pointer moves 15 screen points, or 1,500
      // samples, per frame.
      const float x = x_of(from) + (x_of(to) - x_of(from)) * static_cast<float>(step) / 4.0F;
      frame([&](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
    }
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    frame();
  }
  // Looks the clip up on each call, because commands and undo change the session between calls.
  const Clip& clip() const { return *app.engine.session().find_clip(ClipId{5})->clip; }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  layout::Rect area{20, 40, 1020, 640};
};

TEST_F(RetimeLaneUi, ADragFromEmptySpaceMakesOnePointInOneStep) {
  const std::size_t steps = app.engine.undo_history().size();
  drag(40'000, 46'000);
  EXPECT_FALSE(app.gestures->slot);
  // The point is created at 40,000 and moved to 46,000, yet both belong to the one step written on
  // release.
  ASSERT_EQ(app.engine.undo_history().size(), steps + 1) << app.status;
  ASSERT_TRUE(clip().retime);
  ASSERT_EQ(clip().retime->points.size(), 1U);
  EXPECT_EQ(timeline_of(clip(), clip().retime->points.front().at), 46'000);
  ASSERT_TRUE(app.gestures->retime_pick);
  // The pick made during the drag names the same id as the point now in the clip's map.
  EXPECT_EQ(app.gestures->retime_pick->points, (std::vector<std::uint32_t>{clip().retime->points.front().id}));

  // Dragging that point on moves it: a second step, the map follows.
  drag(46'000, 52'000);
  ASSERT_EQ(app.engine.undo_history().size(), steps + 2) << app.status;
  // Still one point: the second press hit the existing one at 46,000 instead of making another
  // beside it.
  ASSERT_EQ(clip().retime->points.size(), 1U);
  EXPECT_EQ(timeline_of(clip(), clip().retime->points.front().at), 52'000);

  // Undo takes the move back alone.
  ASSERT_TRUE(app.engine.undo());
  EXPECT_EQ(timeline_of(clip(), clip().retime->points.front().at), 46'000);
}

TEST_F(RetimeLaneUi, AClickAddsAPointAndAnAltClickRemovesIt) {
  const std::size_t steps = app.engine.undo_history().size();
  const float y = lane_middle();
  // Press and release come without movement between them, which makes this a click and not a drag.
  // The modifiers go up one frame after the release, so they still count when the click is carried
  // out.
  const auto click_at = [&](std::int64_t at, bool alt) {
    frame([&](ImGuiIO& io) {
      // Dear ImGui keeps the modifier state apart from the physical key, so both are sent and code
      // that reads either one sees Alt held.
      io.AddKeyEvent(ImGuiMod_Alt, alt);
      io.AddKeyEvent(ImGuiKey_LeftAlt, alt);
      io.AddKeyEvent(ImGuiMod_Ctrl, true);
      io.AddMousePosEvent(x_of(at), y);
    });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    frame([&](ImGuiIO& io) {
      io.AddKeyEvent(ImGuiMod_Alt, false);
      io.AddKeyEvent(ImGuiKey_LeftAlt, false);
      io.AddKeyEvent(ImGuiMod_Ctrl, false);
    });
  };
  click_at(30'000, false);
  ASSERT_EQ(app.engine.undo_history().size(), steps + 1) << app.status;
  ASSERT_EQ(clip().retime->points.size(), 1U);
  EXPECT_EQ(clip().retime->points.front().at, 30'000);
  // The same sample again, so the pointer is exactly on the point just added and Alt removes it.
  click_at(30'000, true);
  EXPECT_EQ(app.engine.undo_history().size(), steps + 2) << app.status;
  // The last point gone, the clip plays its plain audio again.
  EXPECT_TRUE(!clip().retime || clip().retime->points.empty());
  // The pick emptied by the removal is gone on the next frame.
  frame();
  EXPECT_FALSE(app.gestures->retime_pick);
}

TEST_F(RetimeLaneUi, LeavingReTimeModeClearsThePick) {
  // A drag of no length acts as a press and release in place, and leaves a point at 40,000 with a
  // pick on it.
  drag(40'000, 40'000);
  ASSERT_TRUE(app.gestures->retime_pick) << app.status;
  // The session began with the flag set, so running the command once turns the mode off.
  ASSERT_TRUE(app.engine.execute("edit.retime", Json::object()));
  // The pick is dropped while the window is drawn, not by the command itself, so a frame has to
  // pass before the check.
  frame();
  EXPECT_FALSE(app.gestures->retime_pick);
}

}  // namespace edit_window_retime_lane_test
