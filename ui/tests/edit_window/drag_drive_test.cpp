// Gestures driven frame by frame through the toolkit's input queue on a
// windowless context, against a real engine: press, drag frames, release.
// The lane's press handling is played by starting the gesture in the frame
// the button goes down, as the lane does.

#include "davud/ui/edit_window/drag_drive.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "../imgui_null_frame.h"
#include "davud/ui/edit_window/drag_commit.h"
#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_drag_drive_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::drag;
using namespace gesture_fixture;
namespace g = davud_ui::gesture;
using davud_model::automation::AutoParam;
using davud_model::session::EditMode;
using fake_gesture_host::FakeHost;
using Json = nlohmann::ordered_json;

// Lanes from x 100 to 900 and y 50 down; 88-point rows: track 1 at 50..138,
// track 2 at 139..227, track 3 (MIDI) at 228..316. Sample s lies at x 100 + s / 100.
// Track 1: clip 10 [10000, 30000) at x 200..400 and clip 11 [40000, 50000) at x 500..600.
// Track 2: clip 20 [10000, 20000).
Session drive_session(EditMode mode = EditMode::FreeMove) {
  Session session = session_of({track(1, {audio(10, 10'000, 20'000), audio(11, 40'000, 10'000)}),
                                track(2, {audio(20, 10'000, 10'000)}), track(3, {}, TrackKind::Midi)});
  session.edit.edit_mode = mode;
  return session;
}

float x_of(std::int64_t sample) { return 100.0F + static_cast<float>(sample) / 100.0F; }

class Rig {
 public:
  explicit Rig(Session session) : host(std::move(session)) {
    layout.timeline = layout::Rect{100, 50, 900, 550};
    layout.rebuild_rows(host.engine().session(), 0.0F);
  }

  // One frame: the events go into the toolkit's queue, then the driver runs.
  void frame(const std::function<void(ImGuiIO&)>& events = {}) {
    frames.frame([&] { if (events) events(frames.io()); }, {},
                 [&] { drive_drag(host, state, layout, pointer_state(ImGui::GetIO(), ImGui::GetTime())); });
  }
  void move(float x, float y) {
    frame([=](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
  }
  // Moves there, then presses and starts the gesture as the lane would.
  void press(float x, float y, davud_ui::Gesture gesture) {
    move(x, y);
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    state.start(std::move(gesture));
  }
  void release() {
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }
  void modifier(ImGuiKey key, bool down) {
    frame([=](ImGuiIO& io) { io.AddKeyEvent(key, down); });
  }
  davud_engine::Engine& engine() { return host.engine(); }
  std::size_t steps() { return host.engine().undo_history().size(); }

  davud_ui::testing::NullFrames frames;
  FakeHost host;
  GestureState state;
  layout::EditLayout layout;
};

g::MoveClips move_of(std::vector<std::uint64_t> clips, std::uint64_t track, std::int64_t press_at) {
  g::MoveClips move;
  for (const auto c : clips) move.clips.push_back(ClipId{c});
  move.from_track = TrackId{track};
  move.to_track = TrackId{track};
  move.press_at = press_at;
  return move;
}

TEST(DragDrive, MoveToAnotherTrackIsOneCommandAndOneUndoStep) {
  Rig rig(drive_session());
  const Session before = rig.engine().session();
  const auto steps = rig.steps();
  rig.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
  rig.move(x_of(18'000), 100.0F);
  rig.move(x_of(21'000), 180.0F);  // over track 2's row
  ASSERT_TRUE(rig.state.slot);
  const auto& moving = std::get<g::MoveClips>(*rig.state.slot);
  EXPECT_EQ(moving.delta, 6000);
  EXPECT_EQ(moving.to_track, TrackId{2});
  EXPECT_TRUE(rig.host.runs.empty());  // nothing runs while dragging
  rig.release();
  EXPECT_FALSE(rig.state.slot);
  ASSERT_GE(rig.host.runs.size(), 1u);
  EXPECT_EQ(rig.host.runs[0].first, "edit.move_clips");
  EXPECT_EQ(rig.host.runs[0].second,
            (Json{{"clips", {10}}, {"by", 6000}, {"crossfade", false}, {"track", 2}}));
  const auto found = rig.engine().session().find_clip(ClipId{10});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->track, TrackId{2});
  EXPECT_EQ(found->clip->start, 16'000);
  EXPECT_EQ(rig.steps(), steps + 1);
  ASSERT_TRUE(rig.engine().undo());
  EXPECT_EQ(rig.engine().session().tracks, before.tracks);
}

TEST(DragDrive, MoveOffsetsByModifierAndMode) {
  const struct {
    EditMode mode;
    bool ctrl;
    std::int64_t to;  // pointer sample, pressed at 15000 on clip 10 (start 10000)
    std::int64_t expected_start;
  } cases[] = {
      {EditMode::FreeMove, false, 21'000, 16'000},
      {EditMode::FreeMove, true, 21'000, 18'000},  // Ctrl: the clip start onto the grid (16000 -> 18000)
      {EditMode::Grid, false, 21'000, 18'000},
      {EditMode::Grid, true, 21'000, 16'000},       // Ctrl turns the grid off
  };
  for (const auto& c : cases) {
    Rig rig(drive_session(c.mode));
    if (c.ctrl) rig.modifier(ImGuiMod_Ctrl, true);
    rig.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
    rig.move(x_of(c.to), 90.0F);
    rig.release();
    EXPECT_EQ(rig.engine().session().find_clip(ClipId{10})->clip->start, c.expected_start)
        << static_cast<int>(c.mode) << " ctrl " << c.ctrl;
  }
}

TEST(DragDrive, MovesThatCommitNothing) {
  {  // released where it was pressed, on the same track
    Rig rig(drive_session());
    rig.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
    rig.move(x_of(15'000), 91.0F);
    rig.release();
    EXPECT_TRUE(rig.host.runs.empty());
    EXPECT_FALSE(rig.state.slot);
  }
  {  // the clip was deleted by another command during the drag
    Rig rig(drive_session());
    rig.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
    rig.move(x_of(20'000), 90.0F);
    ASSERT_TRUE(rig.engine().execute("edit.clear", {{"tracks", {1}}, {"start", 0}, {"clips", {10}}}));
    ASSERT_FALSE(rig.engine().session().find_clip(ClipId{10}));
    rig.release();
    for (const auto& id : rig.host.run_ids()) EXPECT_NE(id, "edit.move_clips");
  }
  {  // refused: an audio clip cannot land on the MIDI track; nothing changes
    Rig rig(drive_session());
    const Session before = rig.engine().session();
    const auto steps = rig.steps();
    rig.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
    rig.move(x_of(15'000), 280.0F);
    rig.release();
    ASSERT_FALSE(rig.host.runs.empty());
    EXPECT_EQ(rig.host.runs[0].first, "edit.move_clips");
    EXPECT_FALSE(rig.host.status.empty());
    EXPECT_EQ(rig.engine().session().tracks, before.tracks);
    EXPECT_EQ(rig.steps(), steps);
  }
  {  // place-at mode hands the move to the dialog instead
    Rig rig(drive_session(EditMode::PlaceAt));
    rig.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
    rig.move(x_of(21'000), 90.0F);
    rig.release();
    ASSERT_TRUE(rig.host.place_at_move);
    EXPECT_EQ(rig.host.place_at_move->delta, 6000);
    EXPECT_TRUE(rig.host.runs.empty());
  }
}

TEST(DragDrive, TrimEndFollowsThePointerAndSnapsInGridMode) {
  const struct {
    EditMode mode;
    std::int64_t to;
    std::int64_t expected_end;
  } cases[] = {
      {EditMode::FreeMove, 55'100, 55'100},
      {EditMode::Grid, 55'100, 54'000},
      {EditMode::FreeMove, 30'000, 40'001},  // past the start: one sample is kept
  };
  for (const auto& c : cases) {
    Rig rig(drive_session(c.mode));
    g::TrimEnd trim;
    trim.clip = ClipId{11};
    trim.track = TrackId{1};
    trim.edge = 50'000;
    rig.press(x_of(50'000), 90.0F, trim);
    rig.move(x_of(c.to), 90.0F);
    rig.release();
    const auto* clip = rig.engine().session().find_clip(ClipId{11})->clip;
    EXPECT_EQ(clip->end(), c.expected_end) << static_cast<int>(c.mode) << " " << c.to;
    EXPECT_EQ(rig.host.run_ids(), std::vector<std::string>{"edit.trim_clip"});
  }
}

TEST(DragDrive, FadeLengthsAtAndBeyondTheClipEdges) {
  const struct {
    bool fade_in;
    std::optional<std::int64_t> release_at;  // none: released outside the window
    std::int64_t expected;
  } cases[] = {
      {true, 14'000, 4000},
      {true, 5000, 1},       // dragged left of the start
      {false, 26'000, 4000},
      {false, 35'000, 1},    // dragged right of the end
      {true, std::nullopt, 8000},  // the last position the drag saw
  };
  for (const auto& c : cases) {
    Rig rig(drive_session());
    g::FadeLength fade;
    fade.clip = ClipId{10};
    fade.track = TrackId{1};
    fade.fade_in = c.fade_in;
    fade.at = c.fade_in ? 10'000 : 30'000;
    rig.press(x_of(fade.at), 60.0F, fade);
    rig.move(x_of(18'000), 60.0F);
    if (c.release_at) {
      rig.move(x_of(*c.release_at), 60.0F);
    } else {
      rig.frame([](ImGuiIO& io) { io.AddMousePosEvent(-FLT_MAX, -FLT_MAX); });
    }
    rig.release();
    ASSERT_EQ(rig.host.runs.size(), 1u);
    EXPECT_EQ(rig.host.runs[0].second["shape"], "S-Curve");  // no fade before: the default shape
    EXPECT_EQ(rig.host.runs[0].second["curvature"], 0.0);
    const auto* clip = rig.engine().session().find_clip(ClipId{10})->clip;
    EXPECT_EQ((c.fade_in ? clip->fade_in : clip->fade_out).len, c.expected) << c.fade_in;
  }
}

TEST(DragDrive, RangeSelectFollowsRowsWithoutUndoSteps) {
  Rig rig(drive_session());
  const auto steps = rig.steps();
  g::RangeSelect range;
  range.tracks = {TrackId{1}};
  range.anchor_track = TrackId{1};
  range.anchor_at = 12'000;
  rig.press(x_of(12'000), 90.0F, range);
  rig.move(x_of(30'000), 180.0F);
  const auto& edit = rig.engine().session().edit;
  EXPECT_EQ(edit.selected_tracks, (std::vector<TrackId>{TrackId{1}, TrackId{2}}));
  EXPECT_EQ(edit.selection.start, 12'000);
  EXPECT_EQ(edit.selection.end, 30'000);
  rig.modifier(ImGuiMod_Shift, true);  // Shift: every shown track
  EXPECT_EQ(rig.engine().session().edit.selected_tracks.size(), 3u);
  rig.release();
  EXPECT_FALSE(rig.state.slot);
  EXPECT_EQ(rig.steps(), steps);
}

TEST(DragDrive, AutoScrollBeyondTheLanes) {
  Rig rig(drive_session());
  g::RangeSelect range;
  range.tracks = {TrackId{1}};
  range.anchor_track = TrackId{1};
  rig.press(x_of(0), 90.0F, range);
  // 50 points right of the lanes at a 1/60 s step: 10 points, 1000 samples.
  rig.frame([](ImGuiIO& io) {
    io.DeltaTime = 1.0F / 60.0F;
    io.AddMousePosEvent(950.0F, 90.0F);
  });
  EXPECT_EQ(rig.engine().session().edit.zoom.scroll, 1000);
}

TEST(DragDrive, PencilStrokeIsOneUndoStepOfThinnedPoints) {
  Session session = drive_session();
  session.tracks.mut(0).view = "volume";
  Rig rig(session);
  const auto steps = rig.steps();
  g::Pencil pencil;
  pencil.track = TrackId{1};
  rig.press(x_of(10'000), 60.0F, pencil);
  // A straight rise from x 200 to 400, drawn in steps of 10 points: only its ends stay.
  for (int i = 0; i <= 20; ++i) rig.move(200.0F + 10.0F * static_cast<float>(i), 130.0F - 3.0F * static_cast<float>(i));
  rig.move(400.3F, 70.0F);  // within a point of the last: not added
  ASSERT_TRUE(rig.state.slot);
  EXPECT_EQ(std::get<g::Pencil>(*rig.state.slot).points.size(), 21u);
  rig.release();
  const auto* lane = rig.engine().session().tracks[0].lane(AutoParam::volume());
  ASSERT_NE(lane, nullptr);
  ASSERT_EQ(lane->points.size(), 2u);
  EXPECT_EQ(lane->points[0].at, 10'000);
  EXPECT_EQ(lane->points[1].at, 30'000);
  EXPECT_EQ(rig.steps(), steps + 1);
  // The merge was ended: a second stroke is an undo step of its own.
  rig.press(x_of(40'000), 60.0F, pencil);
  rig.move(x_of(45'000), 100.0F);
  rig.release();
  EXPECT_EQ(rig.steps(), steps + 2);
}

Session with_volume_points() {
  Session session = drive_session();
  auto& lane = session.tracks.mut(0).lane_mut(AutoParam::volume());
  lane.points = {{10'000, 0.0F, 0.0F}, {30'000, -6.0F, 0.0F}, {50'000, 0.0F, 0.0F}};
  session.tracks.mut(0).view = "volume";
  return session;
}

TEST(DragDrive, BreakpointDragIsLiveAndOneUndoStep) {
  Rig rig(with_volume_points());
  const auto steps = rig.steps();
  g::PointMove point;
  point.param = AutoParam::volume();
  point.track = TrackId{1};
  point.at = 30'000;
  rig.press(x_of(30'000), 100.0F, point);
  rig.move(x_of(33'000), 100.0F);
  rig.move(x_of(60'000), 54.0F);  // held before the next point, at the top of the range
  const auto* lane = rig.engine().session().tracks[0].lane(AutoParam::volume());
  ASSERT_EQ(lane->points.size(), 3u);
  EXPECT_EQ(lane->points[1].at, 49'999);
  EXPECT_FLOAT_EQ(lane->points[1].value, 12.0F);
  ASSERT_TRUE(rig.state.picked_point);
  EXPECT_EQ(rig.state.picked_point->at, 49'999);
  const auto runs = rig.host.runs.size();
  rig.release();
  EXPECT_EQ(rig.host.runs.size(), runs);  // the release commits nothing more
  EXPECT_EQ(rig.steps(), steps + 1);
}

TEST(DragDrive, CurveBendRoundsAndZeroesSmallCurves) {
  // The toolkit gives whole-point pointer positions: c = start + s * (100 - y) / 50.
  const struct {
    float start_curve;
    bool rising;
    float pointer_y;
    float expected;
  } cases[] = {
      {0.019F, true, 99.0F, 0.0F},     // 0.039: below 0.04 counts as straight
      {0.02F, true, 99.0F, 0.04F},
      {0.016F, true, 78.0F, 0.46F},    // 0.456 rounds to hundredths
      {0.0F, true, -500.0F, 1.0F},
      {0.0F, true, 130.0F, -0.6F},
      {0.0F, false, 90.0F, -0.2F},     // a falling segment bends the other way
      {-0.5F, true, 100.0F, -0.5F},
  };
  for (const auto& c : cases) {
    Rig rig(with_volume_points());
    g::CurveBend bend;
    bend.param = AutoParam::volume();
    bend.track = TrackId{1};
    bend.at = 10'000;
    bend.start_curve = c.start_curve;
    bend.press_y = 100.0F;
    bend.span = 100.0F;
    bend.rising = c.rising;
    rig.press(x_of(20'000), 100.0F, bend);
    rig.move(x_of(20'000) + 1.0F, c.pointer_y);
    const auto* lane = rig.engine().session().tracks[0].lane(AutoParam::volume());
    EXPECT_FLOAT_EQ(lane->points[0].curve, c.expected) << c.start_curve << " " << c.pointer_y;
  }
  // Narrow segments bend as if 24 points wide.
  Rig rig(with_volume_points());
  g::CurveBend bend;
  bend.param = AutoParam::volume();
  bend.track = TrackId{1};
  bend.at = 10'000;
  bend.press_y = 100.0F;
  bend.span = 4.0F;
  rig.press(x_of(20'000), 100.0F, bend);
  rig.move(x_of(20'000), 94.0F);
  EXPECT_FLOAT_EQ(rig.engine().session().tracks[0].lane(AutoParam::volume())->points[0].curve, 0.5F);
}

// Lanes of sends and inserts past the letters of the alphabet: the drag and
// the bend reach the lane they started on, never the one of slot 25.
TEST(DragDrive, BreakpointDragAndBendReachTheirOwnLaneOnEverySlot) {
  for (const AutoParam& param : {AutoParam::send_level(2), AutoParam::send_level(25), AutoParam::send_level(30),
                                AutoParam::plugin(26, "Drive"), AutoParam::plugin(30, "Drive")}) {
    SCOPED_TRACE(param.label());
    Session session = drive_session();
    auto& lane = session.tracks.mut(0).lane_mut(param);
    lane.points = {{10'000, 0.0F, 0.0F}, {30'000, 0.0F, 0.0F}, {50'000, 0.0F, 0.0F}};
    Rig rig(std::move(session));
    g::PointMove point;
    point.param = param;
    point.track = TrackId{1};
    point.at = 30'000;
    rig.press(x_of(30'000), 100.0F, point);
    rig.move(x_of(33'000), 100.0F);
    rig.release();
    const auto& track = rig.engine().session().tracks[0];
    ASSERT_EQ(track.automation.size(), 1U) << "another lane was written";
    ASSERT_NE(track.lane(param), nullptr);
    EXPECT_EQ(track.lane(param)->points[1].at, 33'000);

    g::CurveBend bend;
    bend.param = param;
    bend.track = TrackId{1};
    bend.at = 10'000;
    bend.press_y = 100.0F;
    bend.span = 100.0F;
    bend.rising = true;
    rig.press(x_of(20'000), 100.0F, bend);
    rig.move(x_of(20'000), 75.0F);
    rig.release();
    const auto& bent = rig.engine().session().tracks[0];
    ASSERT_EQ(bent.automation.size(), 1U) << "another lane was bent";
    EXPECT_FLOAT_EQ(bent.lane(param)->points[0].curve, 0.5F);
  }
}

TEST(DragDrive, NewMidiClipAndZoomBand) {
  {
    Rig rig(drive_session());
    g::NewMidiClip clip;
    clip.track = TrackId{3};
    clip.start = 10'000;
    clip.at = 10'000;
    rig.press(x_of(10'000), 270.0F, clip);
    rig.move(x_of(20'000), 270.0F);
    rig.release();
    EXPECT_EQ(rig.host.run_ids(), (std::vector<std::string>{"midi.new_clip", "edit.select"}));
    const auto& clips = rig.engine().session().tracks[2].clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].length, 96'000);
  }
  const struct {
    float press_x;
    float release_x;
    std::optional<double> zoom;
    std::int64_t scroll;
  } bands[] = {
      {200.0F, 200.0F, std::nullopt, 0},
      {400.0F, 200.0F, 25.0, 10'000},  // 20000 samples over 800 points
      {200.0F, 201.0F, 0.25, 10'000},  // never closer than a quarter sample per point
  };
  for (const auto& b : bands) {
    Rig rig(drive_session());
    rig.press(b.press_x, 90.0F, g::ZoomRange{b.press_x});
    rig.move(b.release_x, 90.0F);
    rig.release();
    const auto& zoom = rig.engine().session().edit.zoom;
    if (b.zoom) {
      EXPECT_DOUBLE_EQ(zoom.samples_per_px, *b.zoom) << b.release_x;
      EXPECT_EQ(zoom.scroll, b.scroll);
    } else {
      EXPECT_TRUE(rig.host.runs.empty());
      EXPECT_DOUBLE_EQ(zoom.samples_per_px, 100.0);
    }
  }
}

TEST(DragDrive, MixerGesturesAreLeftAloneAndAPressReplacesAGesture) {
  Rig rig(drive_session());
  rig.press(300.0F, 90.0F, g::VolumeFader{TrackId{1}, -3.0F});
  for (int i = 0; i < 5; ++i) rig.move(300.0F + static_cast<float>(i), 90.0F);
  rig.release();
  rig.frame();
  ASSERT_TRUE(rig.state.slot);
  EXPECT_EQ(std::get<g::VolumeFader>(*rig.state.slot).level, -3.0F);

  // A move pressed and then replaced by a zoom band: the move is not committed.
  Rig other(drive_session());
  other.press(x_of(15'000), 90.0F, move_of({10}, 1, 15'000));
  other.move(x_of(25'000), 90.0F);
  other.state.start(g::ZoomRange{x_of(15'000)});
  other.release();
  EXPECT_EQ(other.engine().session().find_clip(ClipId{10})->clip->start, 10'000);
  EXPECT_EQ(other.host.run_ids(), (std::vector<std::string>{"view.zoom_set", "view.scroll"}));
}

TEST(DragDrive, RefusedCrossfadeSlideChangesNothing) {
  Rig rig(drive_session());
  const Session before = rig.engine().session();
  g::CrossfadeSlide slide;
  slide.clip = ClipId{11};
  slide.press_at = 40'000;
  slide.at = 40'000;
  rig.press(x_of(40'000), 90.0F, slide);
  rig.move(x_of(40'000), 95.0F);
  rig.release();
  EXPECT_TRUE(rig.host.runs.empty());  // released where pressed: no command
  rig.press(x_of(40'000), 90.0F, slide);
  rig.move(x_of(42'000), 95.0F);
  rig.release();
  ASSERT_EQ(rig.host.run_ids(), std::vector<std::string>{"edit.crossfade_adjust"});
  EXPECT_EQ(rig.host.runs[0].second, (Json{{"clip", 11}, {"slide", 2000}}));
  EXPECT_FALSE(rig.host.status.empty());  // there is no crossfade at clip 11
  EXPECT_EQ(rig.engine().session(), before);
}

TEST(Scrub, StretchesLocatesAndWaits) {
  FakeHost host(drive_session());
  GestureState state;
  using Play = std::pair<std::int64_t, std::optional<std::int64_t>>;
  scrub_to(host, state, 10.0, 48'000, 1000);  // 0.12 s at speed 1
  ASSERT_EQ(host.plays.size(), 1u);
  EXPECT_EQ(host.plays[0], (Play{1000, 1000 + 5760}));
  EXPECT_EQ(host.speeds.back(), 1000u);
  scrub_to(host, state, 10.03, 48'000, 2000);  // 30 ms after the last stretch: none
  EXPECT_EQ(host.plays.size(), 1u);
  scrub_to(host, state, 10.2, 48'000, 1000);  // the same place while stopped: only a locate
  EXPECT_EQ(host.plays.size(), 1u);
  EXPECT_EQ(host.engine().session().edit.playhead, 1000);
  scrub_to(host, state, 10.25, 48'000, 49'000);  // 48000 samples in 0.25 s: held at the fastest, 2
  ASSERT_EQ(host.plays.size(), 2u);
  EXPECT_EQ(host.speeds.back(), 2000u);
  EXPECT_EQ(host.plays[1], (Play{49'000, 49'000 + 11'520}));
  scrub_to(host, state, 13.0, 48'000, 50'000);  // more than 2 s later: speed 1 again
  EXPECT_EQ(host.speeds.back(), 1000u);
  host.engine().transport().recording = true;
  scrub_to(host, state, 13.5, 48'000, 60'000);
  EXPECT_EQ(host.plays.size(), 3u);  // nothing while recording
}

}  // namespace edit_window_drag_drive_test
