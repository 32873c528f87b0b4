// Automation written by hand during playback: shown values, touches,
// control-surface batches and the per-frame pass that writes by mode and
// ends passes with a return to the old automation.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/automation/touch_passes.h"

namespace touch_passes_test {

namespace playback = davud_ui::app::playback;
using davud_model::TrackId;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using Points = std::vector<std::pair<std::int64_t, float>>;

// The id of the only track that SetUp makes. The helpers reach the same track by its index, 0.
constexpr TrackId kTrack{1};

// A test sets the mode and any old lane, places the transport with play_at(), then calls into
// passes_ and reads the lane back with points(). Time moves only when the test moves it.
class TouchPassesTest : public ::testing::Test {
 protected:
  // Replaces the engine only. Tests that call it again for each table row must also clear passes_,
  // or a pass from the row before would carry over to the new session.
  void SetUp() override {
    auto session = davud_engine::Session::create("Song", 48000);
    auto track = davud_model::track::Track::create(kTrack, "Vox", davud_model::track::TrackKind::Audio,
                                                   davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3});
    // Fills send A, which the tests write to as "send_a_level" or slot 0.
    track.mixer.sends[0] = davud_model::mixer::SendSlot{};
    session.tracks.push_back(std::move(track));
    engine_ = davud_engine::Engine(std::move(session));
  }
  // Edits the session directly and not by a command, so preparing a track adds no undo step and
  // the counts of undo steps below cover the passes alone.
  davud_model::track::Track& track() { return engine_.session_mut().tracks.mut(0); }
  void mode(AutomationMode m) { track().mixer.automation_mode = m; }
  void lane(const AutoParam& param, const Points& points) {
    auto& l = track().lane_mut(param);
    for (const auto& [at, v] : points) l.set_point(at, v);
  }
  // A track without the lane and a lane without points both give an empty list.
  Points points(const AutoParam& param) {
    Points out;
    if (const auto* l = engine_.session().tracks[0].lane(param)) {
      for (const auto& p : l->points) out.emplace_back(p.at, p.value);
    }
    return out;
  }
  void play_at(std::int64_t position) {
    engine_.transport().playing = true;
    engine_.transport().position = position;
  }

  davud_engine::Engine engine_;
  playback::TouchPasses passes_;
  playback::HandState hands_;
};

// At 48000 the four lengths are 20, 150, 400 and 500 milliseconds. The rate of 10 shows the
// rounding to whole samples: 0.2 becomes 0 and 1.5 becomes 2.
TEST(PassTiming, SamplesAtTheSessionRate) {
  struct Case {
    std::uint32_t rate;
    std::int64_t throttle, ramp, window, gap;
  };
  for (const auto& c : std::vector<Case>{{48000, 960, 7200, 19200, 24000}, {8000, 160, 1200, 3200, 4000}, {10, 0, 2, 4, 5}}) {
    const auto t = playback::PassTiming::at(c.rate);
    EXPECT_EQ(t.throttle, c.throttle) << c.rate;
    EXPECT_EQ(t.ramp, c.ramp) << c.rate;
    EXPECT_EQ(t.touch_window, c.window) << c.rate;
    EXPECT_EQ(t.gap, c.gap) << c.rate;
  }
}

// At 24000 the position is halfway from -20 to 0, so the lane shows -10. The touch leaves the two
// points as they were.
TEST_F(TouchPassesTest, ReadModeShowsTheLaneAndNeverWrites) {
  mode(AutomationMode::Read);
  lane(AutoParam::volume(), {{0, -20.0F}, {48000, 0.0F}});
  play_at(24000);
  EXPECT_FLOAT_EQ(passes_.shown_volume(engine_, hands_, engine_.session().tracks[0]), -10.0F);
  passes_.touch_automation(engine_, kTrack, "volume", 6.0F);
  EXPECT_EQ(points(AutoParam::volume()).size(), 2U);
  engine_.transport().playing = false;
  engine_.session_mut().edit.selection = {48000, 48000};
  EXPECT_FLOAT_EQ(passes_.shown_volume(engine_, hands_, engine_.session().tracks[0]), 0.0F) << "at the edit cursor";
  mode(AutomationMode::Off);
  EXPECT_FLOAT_EQ(passes_.shown_volume(engine_, hands_, engine_.session().tracks[0]), 0.0F);
}

// The anchor sits one sample before the first written point and holds the value from before the
// pass, so the old automation does not ramp towards the new value: 4799 keeps 0.0, 4800 has -6.0.
// At position 0 there is no earlier sample and no anchor.
TEST_F(TouchPassesTest, AnchorBeforeTheFirstTouchExceptAtTheStart) {
  struct Case {
    std::int64_t at;
    Points written;
  };
  for (const auto& c : std::vector<Case>{{0, {{0, -6.0F}}}, {4800, {{4799, 0.0F}, {4800, -6.0F}}}}) {
    SetUp();
    passes_ = {};
    mode(AutomationMode::Touch);
    play_at(c.at);
    passes_.touch_automation(engine_, kTrack, "volume", -6.0F);
    EXPECT_EQ(points(AutoParam::volume()), c.written) << c.at;
    EXPECT_TRUE(passes_.hand_writes(engine_, kTrack, "volume"));
  }
}

// The gap at this rate is 24000 samples. A second touch 12000 later is joined to the first, which
// clears the old point at 50000 lying between them. One 30000 later is not joined, and the point
// stays.
TEST_F(TouchPassesTest, TouchesHalfASecondApartConnect) {
  struct Case {
    std::int64_t second_at;
    bool old_point_stays;
  };
  for (const auto& c : std::vector<Case>{{48000 + 12000, false}, {48000 + 30000, true}}) {
    SetUp();
    passes_ = {};
    mode(AutomationMode::Touch);
    lane(AutoParam::volume(), {{0, -3.0F}, {50000, -30.0F}});
    play_at(48000);
    passes_.touch_automation(engine_, kTrack, "volume", -6.0F);
    play_at(c.second_at);
    passes_.touch_automation(engine_, kTrack, "volume", -9.0F);
    const auto written = points(AutoParam::volume());
    const bool stays = std::find(written.begin(), written.end(), std::make_pair(std::int64_t{50000}, -30.0F)) != written.end();
    EXPECT_EQ(stays, c.old_point_stays) << c.second_at;
  }
}

// Under Trim the value is an offset added to the old lane: -10 + 3 = -7. Pan is not a level, so it
// gets no point at all.
TEST_F(TouchPassesTest, TrimWritesLevelOffsetsOnly) {
  mode(AutomationMode::Trim);
  lane(AutoParam::volume(), {{0, -10.0F}});
  play_at(0);
  passes_.touch_automation(engine_, kTrack, "pan", 0.5F);
  EXPECT_TRUE(points(AutoParam::pan(0)).empty());
  passes_.touch_automation(engine_, kTrack, "volume", 3.0F);
  EXPECT_EQ(points(AutoParam::volume()), (Points{{0, -7.0F}}));
}

// The flag stops the sends class only. Volume is another class and still gets its point; there is
// just one because at position 0 no anchor is written.
TEST_F(TouchPassesTest, AClassSwitchedOffRecordsNothing) {
  mode(AutomationMode::Touch);
  engine_.session_mut().edit.flags.insert("automation.record.sends.off");
  play_at(0);
  passes_.touch_send(engine_, kTrack, 0, "level", -3.0F);
  passes_.touch_automation(engine_, kTrack, "volume", -3.0F);
  EXPECT_TRUE(points(AutoParam::send_level(0)).empty());
  EXPECT_EQ(points(AutoParam::volume()).size(), 1U);
}

// The control's own value is 0.75, which differs from both the old lane (-0.5) and the touched
// value (-0.25). Getting 0.75 back can therefore only mean that the control and not the lane is
// shown.
TEST_F(TouchPassesTest, ReleasedControlsFallBackUnlessTheyLatch) {
  struct Case {
    AutomationMode mode;
    std::string id;
    bool shows_own_after_release;
  };
  const std::vector<Case> cases = {
      {AutomationMode::Touch, "volume", false},      {AutomationMode::Touch, "pan", false},
      {AutomationMode::TouchLatch, "volume", false}, {AutomationMode::TouchLatch, "send_a_level", false},
      {AutomationMode::TouchLatch, "pan", true},     {AutomationMode::Latch, "volume", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    SetUp();
    passes_ = {};
    mode(c.mode);
    const auto param = *AutoParam::parse(c.id);
    lane(param, {{0, -0.5F}});
    play_at(0);
    passes_.touch_automation(engine_, kTrack, c.id, -0.25F);
    const auto& t = engine_.session().tracks[0];
    EXPECT_EQ(passes_.shown(engine_, t, c.id, param, 0.75F), 0.75F) << "held: the control's own value";
    // Plays the part of letting go. The touch above opened exactly one pass, so begin() is that
    // pass.
    passes_.passes.begin()->second.held = false;
    EXPECT_EQ(passes_.shown(engine_, t, c.id, param, 0.75F) == 0.75F, c.shows_own_after_release);
  }
}

// Of the two values at 1960 the later one, -4, stays. The points are 480 samples apart, closer
// than the 960 kept between the points of the per-frame pass, and yet all four positions are
// written.
TEST_F(TouchPassesTest, SurfaceBatchesAreOneCommandEach) {
  mode(AutomationMode::Touch);
  const std::vector<std::pair<std::int64_t, float>> batch{{1000, -1.0F}, {1480, -2.0F}, {1960, -3.0F}, {1960, -4.0F},
                                                          {2440, -5.0F}};
  passes_.surface_write(engine_, kTrack, "volume", -5.0F, batch);
  EXPECT_TRUE(points(AutoParam::volume()).empty()) << "stopped: nothing";
  play_at(1000);
  const auto steps_before = engine_.undo_history().size();
  passes_.surface_write(engine_, kTrack, "volume", -5.0F, batch);
  // A pass opened by a surface starts from the surface's value: the anchor holds it.
  EXPECT_EQ(points(AutoParam::volume()), (Points{{999, -5.0F}, {1000, -1.0F}, {1480, -2.0F}, {1960, -4.0F}, {2440, -5.0F}}));
  EXPECT_EQ(engine_.undo_history().size(), steps_before + 1) << "anchor and batch are one undo step";
  // The pass remembers the batch's last position and not the transport's, which still stands at
  // 1000.
  EXPECT_EQ(passes_.passes.at({kTrack, "volume"}).last_point, std::optional<std::int64_t>(2440));
}

// The surface's value when the pass opened, -4, is the zero of the offsets. The first point adds
// nothing and stays at -10; the second is -1 - (-4) = 3 higher, so -10 + 3 = -7. Pan under Trim
// writes nothing here either.
TEST_F(TouchPassesTest, SurfaceTrimWritesOffsetsFromWhereThePassOpened) {
  mode(AutomationMode::Trim);
  lane(AutoParam::volume(), {{0, -10.0F}});
  play_at(0);
  const std::vector<std::pair<std::int64_t, float>> pan{{0, 0.5F}};
  passes_.surface_write(engine_, kTrack, "pan", 0.5F, pan);
  EXPECT_TRUE(points(AutoParam::pan(0)).empty());
  const std::vector<std::pair<std::int64_t, float>> fader{{0, -4.0F}, {480, -1.0F}};
  passes_.surface_write(engine_, kTrack, "volume", -4.0F, fader);
  EXPECT_EQ(points(AutoParam::volume()), (Points{{0, -10.0F}, {480, -7.0F}}));
}

// ---- the per-frame pass ----

TEST_F(TouchPassesTest, TouchPassWritesWhileDraggedThenReturnsToTheLane) {
  mode(AutomationMode::Touch);
  lane(AutoParam::volume(), {{0, -12.0F}});
  // No touch is reported in this test: frame() learns from the hand state alone that the fader is
  // held, and opens the pass itself.
  hands_.pointer_down = true;
  hands_.volume_drag = std::make_pair(kTrack, -6.0F);
  track().mixer.volume_db = -6.0F;
  // Steps of 960 samples are exactly the shortest spacing allowed at 48000, so each of these four
  // frames writes a point.
  for (std::int64_t at = 9600; at <= 9600 + 3 * 960; at += 960) {
    play_at(at);
    passes_.frame(engine_, hands_);
  }
  play_at(9600 + 3 * 960 + 100);  // closer than 20 ms: skipped
  passes_.frame(engine_, hands_);
  // The mouse lets go. A dragged fader needs no touch window to run out, so the next frame closes
  // the pass.
  hands_ = {};
  play_at(9600 + 4 * 960);
  passes_.frame(engine_, hands_);
  const std::int64_t end = 9600 + 4 * 960;
  // In order: the old point, the anchor with the old value one sample before the drag, the four
  // dragged points, the closing point at 13440 and the return to -12 after the ramp, at 13440 +
  // 7200 = 20640.
  EXPECT_EQ(points(AutoParam::volume()), (Points{{0, -12.0F}, {9599, -12.0F}, {9600, -6.0F}, {10560, -6.0F},
                                                 {11520, -6.0F}, {12480, -6.0F}, {end, -6.0F}, {end + 7200, -12.0F}}));
  EXPECT_TRUE(passes_.passes.empty());
  // The pass is already over, but the undo step stays open for merging until a frame sees the
  // transport stopped.
  engine_.transport().playing = false;
  passes_.frame(engine_, hands_);
  EXPECT_EQ(engine_.undo_history().size(), 1U) << "one playback, one undo step";
  EXPECT_FALSE(engine_.merge_key().has_value());
}

// One way for a pass to end; an empty return_after means that the closing point is the last one.
struct EndCase {
  std::string name;
  AutomationMode mode;
  std::string id;
  bool prior_lane;
  std::optional<std::int64_t> return_after;  // samples after the closing point
};

// In each row the closing point is at 96000. Touch without a lane goes back to the value from
// before the pass at 96000 + 7200 = 103200, mute jumps back at 96001 as it is a switch and gets no
// ramp, and the Write and Latch rows have no old lane to return to.
TEST_F(TouchPassesTest, PassesEndWithTheirModesReturn) {
  const std::vector<EndCase> cases = {
      {"Write without a lane: no return", AutomationMode::Write, "volume", false, std::nullopt},
      {"Touch without a lane returns to the value before", AutomationMode::Touch, "volume", false, 7200},
      {"mute under Touch with a lane returns one sample later", AutomationMode::Touch, "mute", true, 1},
      {"Latch pan without a lane: no return", AutomationMode::Latch, "pan", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    passes_ = {};
    mode(c.mode);
    const auto param = *AutoParam::parse(c.id);
    if (c.prior_lane) lane(param, {{0, 0.0F}});
    play_at(48000);
    passes_.touch_automation(engine_, kTrack, c.id, 1.0F);
    hands_ = {};
    // The touch window is 19200 samples, so 48000 later a Touch pass ends in this frame, while
    // Latch and Write end only in the frame after the stop.
    play_at(48000 + 48000);  // past the touch window; Latch and Write keep writing until the stop
    passes_.frame(engine_, hands_);
    engine_.transport().playing = false;
    passes_.frame(engine_, hands_);
    EXPECT_TRUE(passes_.passes.empty());
    const auto written = points(param);
    ASSERT_GE(written.size(), 2U);
    // A last point anywhere but at the closing position is the return.
    const bool returned = written.back().first != 96000;
    EXPECT_EQ(returned, c.return_after.has_value());
    if (c.return_after) {
      EXPECT_EQ(written.back().first, 96000 + *c.return_after);
    }
  }
}

TEST_F(TouchPassesTest, LatchKeepsWritingUntilTheStopAndNewSegmentsDoNotConnect) {
  mode(AutomationMode::Latch);
  lane(AutoParam::pan(0), {{55000, -1.0F}, {30000, -0.5F}});
  play_at(48000);
  passes_.touch_automation(engine_, kTrack, "pan", 0.5F);
  // Later frames write the mixer's present pan, so it is set to the value that was touched.
  track().mixer.pan[0] = 0.5F;
  const auto has = [&](std::int64_t at, float value) {
    const auto written = points(AutoParam::pan(0));
    return std::find(written.begin(), written.end(), std::make_pair(at, value)) != written.end();
  };
  // Only 12000 samples after the touch, which would be joined if it were a second touch. A new
  // segment is not joined, so the old point at 55000 stays.
  play_at(60000);  // the first processing after the start: a new segment
  passes_.frame(engine_, hands_);
  EXPECT_TRUE(has(55000, -1.0F));
  // Steps of 1000 are wider than the shortest spacing of 960, so no frame is skipped.
  for (std::int64_t at = 61000; at <= 64000; at += 1000) {
    play_at(at);
    passes_.frame(engine_, hands_);
  }
  EXPECT_EQ(passes_.passes.size(), 1U) << "released but latched";
  EXPECT_TRUE(has(64000, 0.5F));
  play_at(20000);  // a jump back: a new segment again
  passes_.frame(engine_, hands_);
  EXPECT_TRUE(has(20000, 0.5F));
  EXPECT_TRUE(has(30000, -0.5F));
  // The new segment's line runs from 20000 to 21000 only. It clears what lies between those two
  // and does not reach the point at 30000.
  play_at(21000);
  passes_.frame(engine_, hands_);
  EXPECT_TRUE(has(30000, -0.5F)) << "points after the new segment's line stay";
  engine_.transport().playing = false;
  passes_.frame(engine_, hands_);
  EXPECT_TRUE(passes_.passes.empty());
  EXPECT_TRUE(passes_.pass_mixers.empty());
  EXPECT_FALSE(engine_.merge_key().has_value());
  EXPECT_EQ(engine_.undo_history().size(), 1U);
}

TEST_F(TouchPassesTest, SurfaceHeldControlsOpenPassesAndStayHeld) {
  mode(AutomationMode::Touch);
  // Both callbacks refer to this local, so changing it lets go of the control for both at once.
  // They must not be called after the test body has ended.
  bool holding = true;
  // The two must agree: surface_holds answers for one control, surface_held lists the controls
  // held now, which is how a pass can open without any touch.
  hands_.surface_holds = [&](TrackId, std::string_view id) { return holding && id == "pan"; };
  hands_.surface_held = [&] {
    return holding ? std::vector<std::pair<TrackId, std::string>>{{kTrack, "pan"}}
                   : std::vector<std::pair<TrackId, std::string>>{};
  };
  track().mixer.pan[0] = 0.25F;
  play_at(48000);
  passes_.frame(engine_, hands_);
  ASSERT_TRUE(passes_.passes.contains({kTrack, "pan"}));
  EXPECT_TRUE(passes_.hand_writes(engine_, kTrack, "pan"));
  holding = false;
  play_at(48000 + 960);
  passes_.frame(engine_, hands_);
  EXPECT_EQ(passes_.passes.size(), 1U) << "a let-go control stays held for the touch window";
  // The window runs from the last frame that saw the control held, at 48000: 20000 is past 19200.
  // Counted from the frame at 48960 it would be only 19040, and the pass would still be open.
  play_at(48000 + 20000);
  passes_.frame(engine_, hands_);
  EXPECT_TRUE(passes_.passes.empty());
}

}  // namespace touch_passes_test
