// The level tip over a fader's cap: its rules as tables, and the console
// driven through the toolkit's event queue while the transport plays.

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "davud/ui/automation/pass_rules.h"
#include "davud/ui/mix_window/fader_readout.h"
#include "davud/ui/widgets/faders.h"
#include "console_fixture.h"

namespace fader_readout_test {

namespace mw = davud_ui::mix_window;
using davud_kit::ui::Role;
using davud_model::automation::AutomationMode;
using davud_ui::FaderTip;

// Stands for a tip that has not been started. However early the clock is, the time passed since
// minus infinity is endless, so nothing is left to show, and two such values still compare equal.
constexpr double kNone = -std::numeric_limits<double>::infinity();

// The cut to infinity lies between -143.9 and -143.5, so levels just above the floor of -144
// already read as silence, and so does a NaN. Zero carries a plus sign, and rounding goes to the
// nearest tenth: 3.26 becomes +3.3 and -6.04 becomes -6.0.
TEST(FaderTipText, InfinitySignAndOneDecimal) {
  const struct {
    float db;
    const char* text;
  } cases[] = {
      {-144.0F, "-\u221E dB"}, {-143.9F, "-\u221E dB"},  {-200.0F, "-\u221E dB"},
      {std::nanf(""), "-\u221E dB"}, {-143.5F, "-143.5 dB"}, {0.0F, "+0.0 dB"},
      {1.5F, "+1.5 dB"},       {-12.0F, "-12.0 dB"},       {12.0F, "+12.0 dB"},
      {-6.04F, "-6.0 dB"},     {3.26F, "+3.3 dB"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::fader_tip_text(c.db), c.text) << c.db;
}

// All three conditions must hold at once. The first seven rows go through the modes, with Write
// also tried while stopped, and the last row takes away only the recording of the level.
TEST(FaderTipAllowed, OnlyWhilePlayingAboveReadWithTheLevelRecorded) {
  const struct {
    bool playing;
    AutomationMode mode;
    bool records;
    bool shown;
  } cases[] = {
      {true, AutomationMode::Off, true, false},       {true, AutomationMode::Read, true, false},
      {true, AutomationMode::Touch, true, true},      {true, AutomationMode::Latch, true, true},
      {true, AutomationMode::TouchLatch, true, true}, {true, AutomationMode::Write, true, true},
      {true, AutomationMode::Trim, true, true},       {false, AutomationMode::Write, true, false},
      {true, AutomationMode::Touch, false, false},
  };
  for (const auto& c : cases) {
    // The mode is cast to a number because a scoped enum has no stream output of its own for the
    // failure text.
    EXPECT_EQ(mw::fader_tip_allowed(c.playing, c.mode, c.records), c.shown)
        << c.playing << " " << static_cast<int>(c.mode) << " " << c.records;
  }
}

// Frame by frame: the stored level, the hand, the clock, and what the entry
// holds afterwards with the seconds the tip has left.
TEST(FaderTipStep, ChangesAndTheHandStartItLettingGoOfAnUnmovedFaderEndsIt) {
  struct Frame {
    float stored;
    bool held;
    double now;
    double since;
    bool held_after;
  };
  const struct {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"nothing happens", {{0.0F, false, 1.0, kNone, false}, {0.0F, false, 9.0, kNone, false}}},
      {"a change starts it",
       {{0.0F, false, 1.0, kNone, false}, {-3.0F, false, 2.0, 2.0, false}, {-3.0F, false, 4.0, 2.0, false}}},
      {"a change below the threshold does not", {{0.0F, false, 1.0, kNone, false}, {0.00005F, false, 2.0, kNone, false}}},
      {"the hand takes the fader",
       {{0.0F, true, 1.0, 1.0, true}, {0.0F, true, 2.0, 1.0, true}, {0.0F, true, 5.0, 1.0, true}}},
      {"let go unmoved: gone at once", {{0.0F, true, 1.0, 1.0, true}, {0.0F, false, 1.5, kNone, false}}},
      {"moved then let go: gone as well",
       {{0.0F, true, 1.0, 1.0, true},
        {-2.0F, true, 1.2, 1.2, true},
        {-2.0F, false, 1.3, kNone, false}}},
      {"a change while let go keeps the time of the change",
       {{0.0F, true, 1.0, 1.0, true}, {-2.0F, false, 1.2, 1.2, false}, {-2.0F, false, 2.0, 1.2, false}}},
      {"taken again after a tip ran out", {{-1.0F, false, 1.0, 1.0, false}, {-1.0F, true, 6.0, 6.0, true}}},
  };
  for (const auto& c : cases) {
    // Every case begins with an entry that holds 0 dB. A first frame that stores -1 is thus
    // already a change and starts the tip at that frame's time, as in the last case, where taking
    // the fader at 6.0 then starts it afresh although the level stays the same.
    FaderTip tip = mw::new_fader_tip(0.0F);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      // The entry is carried from frame to frame, so the order of the frames matters: the same
      // input at 2.0 gives a different result depending on whether the fader was held at 1.0.
      mw::fader_tip_step(tip, f.stored, f.held, f.now);
      EXPECT_EQ(tip.since, f.since) << c.name << ", frame " << i;
      EXPECT_EQ(tip.held, f.held_after) << c.name << ", frame " << i;
      // The margin leaves open whether a change of 0.00005, too small to start the tip, is taken
      // over into the entry.
      EXPECT_NEAR(tip.value, f.stored, 0.0001F) << c.name << ", frame " << i;
    }
  }
  FaderTip started = mw::new_fader_tip(0.0F);
  // A tip lasts three seconds from its start: begun at 10.0, it has 2.5 left at 10.5 and nothing
  // at 13.0. An entry that was never started has nothing left even when the clock reads 0.
  mw::fader_tip_step(started, 1.0F, false, 10.0);
  EXPECT_DOUBLE_EQ(mw::fader_tip_left(started, 10.5), 2.5);
  EXPECT_LE(mw::fader_tip_left(started, 13.0), 0.0);
  EXPECT_LE(mw::fader_tip_left(mw::new_fader_tip(0.0F), 0.0), 0.0);
  // A level that is not finite settles instead of restarting the tip every frame.
  FaderTip silent = mw::new_fader_tip(0.0F);
  // NaN is not equal even to itself, so a plain comparison would see a change in each frame. The
  // second step must leave the start at 1.0, or the tip would never run out.
  mw::fader_tip_step(silent, std::nanf(""), false, 1.0);
  mw::fader_tip_step(silent, std::nanf(""), false, 2.0);
  EXPECT_EQ(silent.since, 1.0);
}

// The text gets 6 points on each side and 3 above and below. Centred on x = 100, a box 52 wide
// runs from 74 to 126, and its bottom lies 30 above the cap's centre, at 170. A margin of 2 is
// kept at the edges: with the cap at y = 30 the top would be -18, so it is moved to 2.
TEST(FaderTipBox, SixPointsAboveTheCapInsideTheContentArea) {
  const davud_kit::layout::Rect content{0.0F, 0.0F, 400.0F, 300.0F};
  const struct {
    const char* name;
    float cap_x, cap_y;
    davud_kit::layout::Rect box;
  } cases[] = {
      // 40 x 12 of text: a 52 x 18 box.
      {"centred over the cap", 100.0F, 200.0F, {74.0F, 152.0F, 126.0F, 170.0F}},
      {"kept off the left edge", 10.0F, 200.0F, {2.0F, 152.0F, 54.0F, 170.0F}},
      {"kept off the right edge", 395.0F, 200.0F, {346.0F, 152.0F, 398.0F, 170.0F}},
      {"kept below the top", 100.0F, 30.0F, {74.0F, 2.0F, 126.0F, 20.0F}},
  };
  for (const auto& c : cases) {
    const auto box = mw::fader_tip_box({40.0F, 12.0F}, c.cap_x, c.cap_y, content);
    EXPECT_FLOAT_EQ(box.left, c.box.left) << c.name;
    EXPECT_FLOAT_EQ(box.top, c.box.top) << c.name;
    EXPECT_FLOAT_EQ(box.right, c.box.right) << c.name;
    EXPECT_FLOAT_EQ(box.bottom, c.box.bottom) << c.name;
  }
  // Narrower than the box: the left edge wins.
  EXPECT_FLOAT_EQ(mw::fader_tip_box({40.0F, 12.0F}, 20.0F, 200.0F, {0.0F, 0.0F, 30.0F, 300.0F}).left, 2.0F);
}

class FaderTipConsole : public console_fixture::Console {
 protected:
  // A frame is drawn at once, since widgets can be looked up only after they have been laid out.
  void SetUp() override {
    vox_ = add("Vox", "audio", "mono");
    frame();
  }
  // An `ASSERT` in a helper leaves only the helper. If the command fails, the failure is recorded
  // but the calling test goes on in the old mode.
  void mode(const char* word) {
    ASSERT_TRUE(app_.run("mix.automation_mode", {{"tracks", {"Vox"}}, {"mode", word}}).has_value());
  }
  // The tip's text when it was drawn in the last frame.
  std::optional<std::string> tip() {
    const auto drawn = app_.gui_context->memory().get<mw::ReadoutDrawn>(mw::fader_readout_id(vox_));
    // The record stays in memory after the tip has gone, so its presence alone proves nothing.
    // Only a frame number equal to the current one means that the tip was drawn just now.
    if (!drawn || drawn->frame != ImGui::GetFrameCount()) return std::nullopt;
    return drawn->text;
  }
  ImVec2 cap() {
    // `EXPECT` is used because `ASSERT` cannot stand in a function that returns a value. The cap's
    // place is worked out from the stored level, so it has to be asked for again once the level
    // has changed.
    const auto fader = find("Vox level", Role::Slider);
    EXPECT_TRUE(fader);
    return centre(davud_ui::widgets::fader_cap(*fader, track(vox_).mixer.volume_db));
  }
  // A frame after `seconds` more on the toolkit's clock.
  void later(double seconds) {
    // The whole time passes in a single frame by way of `DeltaTime`; there are no frames in
    // between in which a tip could be refreshed.
    frame([&](ImGuiIO& io) { io.DeltaTime = static_cast<float>(seconds); });
  }

  davud_model::TrackId vox_;
};

TEST_F(FaderTipConsole, ADragWhilePlayingShowsTheStoredLevelUntilLetGo) {
  mode("touch");
  app_.engine.transport().playing = true;
  frame();
  EXPECT_FALSE(tip()) << "no tip before the hand comes";
  // Kept as the fixed origin of the drag. The cap moves along with the level, so measuring from a
  // new cap position in each round would add up the distances.
  const ImVec2 from = cap();
  move(from.x, from.y);
  frame();
  button(true);
  // Eight moves of 5 points pull the fader down by 40 in all. Each one that changes the level
  // starts the three seconds again.
  for (int i = 1; i <= 8; ++i) {
    move(from.x, from.y + 5.0F * static_cast<float>(i));
    frame();
  }
  const float level = track(vox_).mixer.volume_db;
  ASSERT_LT(level, -1.0F);
  EXPECT_EQ(tip(), mw::fader_tip_text(level)) << "the level stored by this frame's command";
  ASSERT_TRUE(app_.repaint_within);
  // The repaint is asked for when the tip is due to go. The last move was only just made, so
  // nearly the full three seconds remain.
  EXPECT_GT(*app_.repaint_within, 2.9);
  EXPECT_LE(*app_.repaint_within, 3.0);
  button(false);
  frame();
  EXPECT_FALSE(tip()) << "let go: the hand no longer writes";
}

TEST_F(FaderTipConsole, AHandOnAnUnmovedFaderShowsItForThreeSecondsOrUntilLetGo) {
  mode("latch");
  app_.engine.transport().playing = true;
  move(cap().x, cap().y);
  frame();
  button(true);
  EXPECT_EQ(tip(), "+0.0 dB");
  later(2.5);
  EXPECT_EQ(tip(), "+0.0 dB");
  button(false);
  EXPECT_FALSE(tip()) << "let go unmoved: gone at once";
  // Taking the fader again starts a new three seconds; the 2.5 already used do not count against
  // it. That is why the tip is still there now and gone only after a further 3.1.
  button(true);
  EXPECT_EQ(tip(), "+0.0 dB") << "taken again";
  later(3.1);
  EXPECT_FALSE(tip()) << "three seconds from the moment it was taken, held or not";
  button(false);
}

TEST_F(FaderTipConsole, ALevelSetFromElsewhereShowsForThreeSecondsFromTheChange) {
  mode("write");
  app_.engine.transport().playing = true;
  frame();
  // The level comes from a command with no hand on the fader, so only the change itself can start
  // the tip. At -144 it also shows the infinity text.
  ASSERT_TRUE(app_.run("mix.volume", {{"track", vox_.value}, {"db", -144.0}}).has_value());
  frame();
  EXPECT_EQ(tip(), "-\u221E dB");
  later(2.5);
  EXPECT_EQ(tip(), "-\u221E dB");
  EXPECT_LE(*app_.repaint_within, 0.5) << "asked for the frame in which it goes";
  // 2.5 and 0.6 make 3.1 seconds since the change, just past the end.
  later(0.6);
  EXPECT_FALSE(tip());
}

TEST_F(FaderTipConsole, NoTipWhenStoppedInReadOrWithTheLevelNotRecorded) {
  // Each row breaks one condition and keeps the others, so a tip that appears points to the rule
  // that failed.
  const struct {
    const char* name;
    const char* mode;
    bool playing;
    bool recorded;
  } cases[] = {
      {"stopped", "touch", false, true},
      {"read", "read", true, true},
      {"off", "off", true, true},
      {"level not recorded", "write", true, false},
  };
  for (const auto& c : cases) {
    mode(c.mode);
    app_.engine.transport().playing = c.playing;
    // The session is shared by all the rows, so the flag is set or cleared explicitly each time.
    // Its presence means that the level is not recorded, hence the erase when `recorded` is true.
    auto& flags = app_.engine.session_mut().edit.flags;
    const std::string off = davud_ui::app::playback::record_off_flag("volume");
    if (c.recorded) {
      flags.erase(off);
    } else {
      flags.insert(off);
    }
    frame();
    // The cap is looked up afresh because the drag in the row before may have moved it. The tip is
    // then checked both straight after the drag and one frame later, in case it came late.
    drag(cap(), ImVec2(0.0F, 12.0F), 4);
    EXPECT_FALSE(tip()) << c.name;
    frame();
    EXPECT_FALSE(tip()) << c.name;
  }
}

}  // namespace fader_readout_test
