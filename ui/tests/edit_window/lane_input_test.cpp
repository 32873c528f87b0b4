// What a press, a click and a double click on a lane do, on small sessions
// against a real engine: the hits and the effective tool, the gesture a drag
// start writes, the clip level drag, and the commands of clicks (refused and
// empty clicks change nothing).

#include "davud/ui/edit_window/lane_input.h"

#include <gtest/gtest.h>

#include <variant>

#include "davud/ui/edit_window/automation.h"
#include "davud/ui/widgets/levels.h"
#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_lane_input_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::input;
using namespace gesture_fixture;
using davud_model::automation::AutoParam;
using davud_model::session::EditMode;
using davud_model::session::Tool;
using fake_gesture_host::FakeHost;

// Lane x 200..1200, y 100..188; sample s at x 200 + s / 100.
// Track 1 (audio): clip 10 [10000, 60000) at x 300..800, clip 11 [80000, 90000) at x 1000..1100.
// Track 2 (MIDI): clip 20 [10000, 30000) at x 300..500.
constexpr Rect kLane{200, 100, 1200, 188};
// Shares its left and right edge with the lane, so a sample has the same x in both: 35,000 lies at
// 200 + 350 = 550.
constexpr Rect kTimeline{200, 80, 1200, 600};
constexpr Rect kContent{0, 0, 1600, 1000};

Session lane_session(Tool tool = Tool::Smart) {
  auto loud = audio(10, 10'000, 50'000);
  // A fade of 5,000 samples covers the last 50 points of clip 10, so it begins at x 750, where the
  // drag test looks for the fade-out handle.
  loud.fade_out.len = 5'000;
  auto session = session_of({track(1, {loud, audio(11, 80'000, 10'000)}), track(2, {midi(20, 10'000, 20'000)}, TrackKind::Midi)});
  session.edit.tool = tool;
  return session;
}

// One lane with its host and gesture state. A test builds a context with at(), takes the hits from
// it, and passes both to the input functions, which write to the gesture state or run commands on
// the host.
struct Lane {
  explicit Lane(Session session) : host(std::move(session)) {}
  // The snapshot is kept in a member because lane_ctx is given references into it, which a local
  // one might not outlive. Each call takes the session as it is now, so a test calls at() again to
  // see what an earlier click changed. The track must exist, as the result of the lookup is
  // dereferenced at once.
  LaneCtx at(std::uint64_t track, float x, float y, LaneMods mods = {}) {
    snapshot = host.engine().snapshot();
    return lane_ctx(*snapshot, *snapshot->track(TrackId{track}), kLane, kTimeline, x, y, mods);
  }
  davud_engine::Snapshot snapshot;
  FakeHost host;
  drag::GestureState state;
};

// An explicit tool keeps its own kind whatever the zone: the Selector over a clip's name stays 2.
// A breakpoint turns the Pencil into 3, the kind of the HandTool. Smart chooses by zone: the name
// gives 3, either edge 1, and the other cases 2. Where the lane is no clip lane, Smart ignores the
// name zone and gives 2.
TEST(LaneInput, EffectiveKindByToolBreakpointAndZone) {
  struct Case {
    Tool tool;
    bool breakpoint;
    bool clip_lane;
    std::optional<ClipZone> zone;
    std::uint8_t kind;
  };
  const Case cases[] = {
      {Tool::Zoom, false, true, std::nullopt, 0},          {Tool::Trim, false, true, std::nullopt, 1},
      {Tool::Selector, false, true, ClipZone::Name, 2},    {Tool::HandTool, false, true, std::nullopt, 3},
      {Tool::ScrubTool, false, true, std::nullopt, 4},     {Tool::Pencil, false, true, std::nullopt, 5},
      {Tool::Split, false, true, std::nullopt, 7},         {Tool::Pencil, true, false, std::nullopt, 3},
      {Tool::Smart, false, true, ClipZone::Name, 3},       {Tool::Smart, false, true, ClipZone::Body, 2},
      {Tool::Smart, false, true, ClipZone::StartEdge, 1},  {Tool::Smart, false, true, ClipZone::EndEdge, 1},
      {Tool::Smart, false, true, ClipZone::FadeIn, 2},     {Tool::Smart, false, true, std::nullopt, 2},
      {Tool::Smart, false, false, ClipZone::Name, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(effective_kind(c.tool, c.breakpoint, c.clip_lane, c.zone), c.kind)
        << static_cast<int>(c.tool) << " bp " << c.breakpoint << " zone " << (c.zone ? static_cast<int>(*c.zone) : -1);
  }
}

TEST(LaneInput, DragStartWritesTheGestureOfToolAndPlace) {
  struct Case {
    Tool tool;
    std::uint64_t track;
    float x, y;
    // This is a position in the Gesture variant, so a new alternative placed before the end shifts
    // the numbers after it.
    int variant;  // Gesture::index(), -1 for an empty slot
  };
  // The Trim row at x 560 is sample 36,000: 26,000 after the start of clip 10 and 24,000 before
  // its end, so the end is trimmed. The y values part the name strip near the top of the lane
  // (105) from the body (160).
  const Case cases[] = {
      {Tool::Smart, 1, 550, 160, 0},        // body: a range
      {Tool::Smart, 1, 550, 105, 1},        // name strip: a move
      {Tool::Smart, 1, 302, 160, 2},        // start edge: a trim
      {Tool::Smart, 1, 798, 160, 3},        // end edge
      {Tool::Smart, 1, 750, 112, 4},        // the fade-out handle
      {Tool::HandTool, 1, 550, 160, 1},     // over a clip
      {Tool::HandTool, 1, 900, 160, -1},    // between clips
      {Tool::Trim, 1, 560, 160, 3},         // nearer the end
      {Tool::Trim, 1, 1190, 160, -1},       // off every clip
      {Tool::Zoom, 1, 550, 160, 18},        {Tool::ScrubTool, 1, 550, 160, 10},
      {Tool::Pencil, 1, 550, 160, 14},      // an audio lane draws a stroke
      {Tool::Pencil, 2, 900, 160, 17},      // an empty part of a MIDI lane: a new clip
      {Tool::Pencil, 2, 400, 160, -1},      // over a MIDI clip: nothing
      {Tool::Split, 1, 550, 160, -1},
  };
  for (const auto& c : cases) {
    Lane lane(lane_session(c.tool));
    lane.state.start(davud_ui::gesture::Scrub{7});  // a press always replaces what was there
    const auto ctx = lane.at(c.track, c.x, c.y);
    (void)start_gesture(lane.host, lane.state, ctx, lane_hits(ctx), kContent);
    // The slot was filled before the press, so -1 here proves that the press emptied it and did
    // not just leave it alone.
    const int got = lane.state.slot ? static_cast<int>(lane.state.slot->index()) : -1;
    EXPECT_EQ(got, c.variant) << "tool " << static_cast<int>(c.tool) << " at " << c.x << "," << c.y;
    EXPECT_TRUE(lane.host.runs.empty());
  }
}

// Pressing a selected clip moves the whole selection in its own order, 11 before 10. Pressing clip
// 10 while 11 is selected moves clip 10 alone.
TEST(LaneInput, MoveTakesTheSelectionOnlyWhenThePressedClipIsInIt) {
  for (const bool selected : {true, false}) {
    auto session = lane_session();
    session.edit.tool = Tool::HandTool;
    session.edit.selected_clips = selected ? std::vector{ClipId{11}, ClipId{10}} : std::vector{ClipId{11}};
    Lane lane(std::move(session));
    const auto ctx = lane.at(1, 550, 160);
    (void)start_gesture(lane.host, lane.state, ctx, lane_hits(ctx), kContent);
    const auto& move = std::get<davud_ui::gesture::MoveClips>(*lane.state.slot);
    EXPECT_EQ(move.clips, selected ? (std::vector{ClipId{11}, ClipId{10}}) : std::vector{ClipId{10}});
    EXPECT_EQ(move.press_at, 35'000);
  }
}

// At 0 dB the level changes nothing, so the handle is hidden there unless the info flag is set.
// The box lies a few points in from the clip's left edge, near the bottom of the lane.
TEST(LaneInput, LevelHandleShowsOnlyForAudibleChangesAndWideClips) {
  struct Case {
    float gain;
    bool info_flag;
    float x, y;
    bool hit;
  };
  const Case cases[] = {
      {3.0F, false, 308, 180, true},   {0.0F, false, 308, 180, false},  // unity hides it
      {0.0F, true, 308, 180, true},    {3.0F, false, 303, 180, false},  // left of the box
      {3.0F, false, 313, 185, true},   {3.0F, false, 308, 186, false},  // box bounds included
      {3.0F, false, 1008, 180, false},                                  // clip 11 is 100 points wide, but silent
  };
  for (const auto& c : cases) {
    auto session = lane_session();
    // Clip 10 alone gets the gain. x 1008 is 8 points into clip 11, just as 308 is into clip 10,
    // so the miss there comes from clip 11's own gain.
    session.find_clip_mut(ClipId{10})->gain_db = c.gain;
    session.edit.set_flag("view.clip.level_info", c.info_flag);
    Lane lane(std::move(session));
    const auto hit = level_handle_at(lane.at(1, c.x, c.y), c.x, c.y);
    EXPECT_EQ(hit.has_value(), c.hit) << c.gain << " " << c.info_flag << " " << c.x << "," << c.y;
  }
}

// The knob follows the pointer from an anchor, 0.005 a point at full speed and 0.0005 in fine
// mode, and moving up raises it. A change of mode sets a new anchor at the current place: 20
// points up give 0.1, 20 fine points 0.01 and 10 full ones 0.05, in sum 0.16.
TEST(LaneInput, ClipLevelDragIsOneMergedStepAndFineModeKeepsTheKnob) {
  auto session = lane_session();
  session.find_clip_mut(ClipId{10})->gain_db = 3.0F;
  Lane lane(std::move(session));
  const auto ctx = lane.at(1, 308, 180);
  (void)start_gesture(lane.host, lane.state, ctx, lane_hits(ctx), kContent);
  auto& level = std::get<davud_ui::gesture::ClipLevel>(*lane.state.slot);
  // Nothing was selected: the clip was selected first, without an undo step.
  EXPECT_EQ(lane.host.engine().session().edit.selected_clips, std::vector{ClipId{10}});
  // Read after the press, so the counts below measure the drag alone.
  const std::size_t steps = lane.host.engine().undo_history().size();
  const float start = level.pos;
  drive_clip_level(lane.host, level, 180.0F, false);  // not moved: no command
  EXPECT_EQ(lane.host.engine().undo_history().size(), steps);
  drive_clip_level(lane.host, level, 160.0F, false);
  EXPECT_NEAR(level.pos, start + 0.1F, 1e-5);
  // With the old anchor at 180, the 20 points would now count at the fine rate and the knob would
  // fall back to start + 0.01.
  drive_clip_level(lane.host, level, 160.0F, true);  // Ctrl pressed: no jump
  EXPECT_NEAR(level.pos, start + 0.1F, 1e-5);
  drive_clip_level(lane.host, level, 140.0F, true);
  EXPECT_NEAR(level.pos, start + 0.11F, 1e-5);
  drive_clip_level(lane.host, level, 140.0F, false);  // released: full speed from there
  drive_clip_level(lane.host, level, 130.0F, false);
  EXPECT_NEAR(level.pos, start + 0.16F, 1e-5);
  const auto found = lane.host.engine().session().find_clip(ClipId{10});
  // The document holds a gain in dB while the gesture holds a knob position, so the two are
  // compared through the widget's own conversion.
  EXPECT_NEAR(found->clip->gain_db, davud_ui::widgets::clip_level_from_pos(level.pos), 1e-3);
  EXPECT_EQ(lane.host.engine().undo_history().size(), steps + 1);
  // A clip gone between frames: nothing runs.
  level.clip = ClipId{999};
  drive_clip_level(lane.host, level, 100.0F, false);
  EXPECT_EQ(lane.host.engine().undo_history().size(), steps + 1);
}

// The commands are listed in the order they run. An empty list means that the click found nothing
// to act on, which is not an error: the status text must stay empty too.
TEST(LaneInput, ClicksRunTheirToolsCommand) {
  struct Case {
    Tool tool;
    std::uint64_t track;
    float x;
    LaneMods mods;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {Tool::Zoom, 1, 550, {}, {"view.zoom_in"}},
      {Tool::Zoom, 1, 550, {.alt = true}, {"view.zoom_out"}},
      {Tool::Split, 1, 550, {}, {"edit.separate"}},
      {Tool::Split, 1, 900, {}, {}},                 // no clip
      {Tool::HandTool, 1, 550, {}, {"edit.select"}},
      {Tool::HandTool, 1, 900, {}, {}},
      {Tool::Pencil, 2, 900, {}, {"midi.new_clip", "edit.select"}},
      {Tool::Pencil, 2, 400, {}, {"edit.select"}},
      {Tool::Selector, 1, 550, {}, {"edit.select"}},  // the insertion point
      {Tool::Trim, 1, 550, {}, {"edit.select"}},      // as the Selector
  };
  for (const auto& c : cases) {
    Lane lane(lane_session(c.tool));
    const auto ctx = lane.at(c.track, c.x, 160, c.mods);
    // The last argument tells whether the insertion point has already been placed; the Selector
    // test below passes true first and sees no command.
    lane_click(lane.host, lane.state, ctx, lane_hits(ctx), false);
    EXPECT_EQ(lane.host.run_ids(), c.runs) << "tool " << static_cast<int>(c.tool) << " at " << c.x;
    EXPECT_EQ(lane.host.status, "") << "tool " << static_cast<int>(c.tool) << " at " << c.x;
  }
}

// A cut needs at least one sample on either side: at 10,000 and 60,000, the ends of clip 10, there
// is no position, and 10,001 is the first that has one.
TEST(LaneInput, SplitCutsStrictlyInsideOnly) {
  Lane lane(lane_session(Tool::Split));
  const auto& clip = *lane.host.engine().session().find_clip(ClipId{10})->clip;
  EXPECT_EQ(split_position(lane.host.engine().session(), clip, 10'000), std::nullopt);
  EXPECT_EQ(split_position(lane.host.engine().session(), clip, 60'000), std::nullopt);
  EXPECT_EQ(split_position(lane.host.engine().session(), clip, 10'001), 10'001);
  // x 450 is sample 25,000. The clip reference above is not used past the click, which splits the
  // clip it refers to.
  const auto ctx = lane.at(1, 450, 160);
  lane_click(lane.host, lane.state, ctx, lane_hits(ctx), false);
  ASSERT_EQ(lane.host.runs.size(), 1U);
  EXPECT_EQ(lane.host.runs[0].second["at"], 25'000);
  EXPECT_EQ(lane.host.engine().session().tracks[0].clips().size(), 3U);
}

TEST(LaneInput, SelectorClickDoesNotPlaceTwiceAndExtendsWithShift) {
  Lane lane(lane_session(Tool::Selector));
  auto ctx = lane.at(1, 550, 160);
  lane_click(lane.host, lane.state, ctx, lane_hits(ctx), true);
  EXPECT_TRUE(lane.host.runs.empty());
  lane_click(lane.host, lane.state, ctx, lane_hits(ctx), false);
  // A new context is needed here, so that the Shift click sees the insertion point set at 35,000
  // and extends from it to 45,000, the sample at x 650.
  ctx = lane.at(1, 650, 160, {.shift = true});
  lane_click(lane.host, lane.state, ctx, lane_hits(ctx), false);
  const auto& edit = lane.host.engine().session().edit;
  EXPECT_EQ(edit.selection.start, 35'000);
  EXPECT_EQ(edit.selection.end, 45'000);
}

// The editor to open comes back as a return value, while the host shows the commands. With playing
// true, the stop runs after the select. With the Selector a select runs but no editor opens.
TEST(LaneInput, DoubleClickOpensTheEditorOfTheClipKind) {
  struct Case {
    Tool tool;
    std::uint64_t track;
    float x;
    bool playing;
    Opens opens;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {Tool::Smart, 1, 550, false, Opens::AudioEditor, {"edit.select"}},
      {Tool::Smart, 1, 550, true, Opens::AudioEditor, {"edit.select", "transport.stop"}},
      {Tool::Smart, 2, 400, false, Opens::MidiEditor, {"edit.select"}},
      {Tool::Selector, 2, 400, false, Opens::Nothing, {"edit.select"}},
      {Tool::Pencil, 1, 550, false, Opens::Nothing, {}},
      {Tool::Smart, 1, 900, false, Opens::Nothing, {}},
  };
  for (const auto& c : cases) {
    Lane lane(lane_session(c.tool));
    const auto ctx = lane.at(c.track, c.x, 160);
    EXPECT_EQ(lane_double_click(lane.host, ctx, lane_hits(ctx), c.playing), c.opens) << c.x;
    EXPECT_EQ(lane.host.run_ids(), c.runs) << c.x;
  }
}

// A plain click picks the point, which is held in the gesture state and runs no command. Alt-click
// clears the point, and the pick must go with it, since it would name a point that is gone. The
// neighbours at 20,000 and 60,000 survive, so the cleared range holds a single point.
TEST(LaneInput, BreakpointsPickAndAltClickDeletesExactlyOne) {
  auto session = lane_session();
  auto& t = session.tracks.mut(0);
  t.view = "volume";
  const std::vector<davud_model::automation::AutomationPoint> points{{20'000, -6.0F, 0.0F}, {40'000, 0.0F, 0.5F}, {60'000, -12.0F, 0.0F}};
  t.lane_mut(AutoParam::volume()).points = points;
  Lane lane(std::move(session));
  // The point at 40000 (x 600) sits at 0 dB.
  const float y = automation::auto_y(kLane, -60.0F, 12.0F, 0.0F);
  auto ctx = lane.at(1, 600, y);
  auto hits = lane_hits(ctx);
  ASSERT_TRUE(hits.breakpoint);
  // The same kind as the HandTool gives, although the tool is Smart.
  EXPECT_EQ(hits.kind, 3);
  lane_click(lane.host, lane.state, ctx, hits, false);
  ASSERT_TRUE(lane.state.picked_point);
  EXPECT_EQ(lane.state.picked_point->at, 40'000);
  EXPECT_TRUE(lane.host.runs.empty());
  ctx = lane.at(1, 600, y, {.alt = true});
  lane_click(lane.host, lane.state, ctx, lane_hits(ctx), false);
  EXPECT_EQ(lane.host.run_ids(), std::vector<std::string>{"automation.clear"});
  EXPECT_FALSE(lane.state.picked_point);
  const auto* left = lane.host.engine().session().tracks[0].lane(AutoParam::volume());
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(left->points.size(), 2U);
  EXPECT_EQ(left->points[0].at, 20'000);
  EXPECT_EQ(left->points[1].at, 60'000);
}

}  // namespace edit_window_lane_input_test
