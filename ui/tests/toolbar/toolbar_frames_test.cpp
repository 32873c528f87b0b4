// The toolbar drawn on a windowless toolkit context, driven through the
// toolkit's event queue: transport keys, the tempo drag, switches, the
// output meter's alarm, the key flash, and the mode picks against the engine.

#include <gtest/gtest.h>

#include <string>

#include "../widgets/widget_harness.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/panels/transport/big_counter.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/dock.h"
#include "davud/ui/toolbar/edit_mode.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/toolbar/time_box.h"

namespace toolbar_frames_test {

namespace tb = davud_ui::toolbar;
using davud_kit::ui::Role;
using davud_model::session::EditMode;
using davud_ui::SoundApp;

// One app with its toolbar and a toolkit context, made anew by each test that uses it, so no
// session or transport state carries over. The closure from draw() holds a pointer to this object,
// so a Bench must stay where it was built while frames are drawn.
struct Bench {
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  tb::Toolbar bar;

  std::function<void()> draw() {
    return [this] {
      // The toolbar is given the app's own master reading, which is how a click on the output
      // meter can clear the clip flag that a test then reads back from the app.
      tb::show(app.core, frames.kit(), bar, {app.passes->meters.master, app.edit_layout.timeline});
      tb::loose_transport(app.core, frames.kit(), bar);
    };
  }
  void frame() { frames.frame(draw()); }
  // The centre of a widget the toolbar announced, after a frame.
  std::pair<float, float> centre(std::string_view label, Role role) {
    // Widgets are found by what they announced while being drawn, so a frame must come first. The
    // position is the one of this frame; a layout change after it makes the point stale.
    frame();
    const auto* node = frames.find(label, role);
    // An ASSERT cannot be used here, as it returns without a value and this function returns a
    // pair. A missing widget is recorded as a failure and the point lies off the window, so the
    // click that follows does not land on some other widget.
    EXPECT_NE(node, nullptr) << label;
    if (!node) return {-100.0F, -100.0F};
    return {node->rect.center_x(), node->rect.center_y()};
  }
  void click(std::string_view label, Role role) {
    const auto [x, y] = centre(label, role);
    frames.click(x, y, draw());
    // Playback requests left by the click are carried out after the drawing, so a test can read
    // the transport straight after click() returns.
    davud_ui::app::playback::carry_out_requests(app.stage);
  }
};

TEST(ToolbarFrames, TransportKeysStartAndStopThePlayer) {
  Bench bench;
  // Makes sure the player is stopped, or the check after the click would prove nothing.
  ASSERT_FALSE(bench.app.engine.transport().playing);
  bench.click("Play (Space) \u00B7 right-click: Loop Play", Role::Button);
  EXPECT_TRUE(bench.app.engine.transport().playing);
  // Another frame is needed because the key's lit state is announced while drawing, and the
  // click's own frames came before the player started.
  bench.frame();
  const auto* play = bench.frames.find("Play (Space) \u00B7 right-click: Loop Play", Role::Button);
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->selected);  // lit while playing
  bench.click("Stop (Space)", Role::Button);
  EXPECT_FALSE(bench.app.engine.transport().playing);
}

TEST(ToolbarFrames, RightClickOnPlayTogglesLoopPlaybackWithoutPlaying) {
  Bench bench;
  const auto [x, y] = bench.centre("Play (Space) \u00B7 right-click: Loop Play", Role::Button);
  // The pointer is moved and a frame drawn before the press, so the toolkit already knows which
  // widget is under it.
  bench.frames.move(x, y);
  bench.frame();
  // Button 1 is the right button in Dear ImGui. Press and release go into separate frames so that
  // each is seen as its own event.
  bench.frames.frame(bench.draw(), [](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
  bench.frames.frame(bench.draw(), [](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
  davud_ui::app::playback::carry_out_requests(bench.app.stage);
  EXPECT_TRUE(bench.app.engine.session().edit.loop_playback);
  EXPECT_FALSE(bench.app.engine.transport().playing);
}

TEST(ToolbarFrames, AKeyFlashIsTakenByOneFrameOnly) {
  Bench bench;
  bench.frame();
  // The first frame may have asked for a repaint itself. Clearing the request here makes sure that
  // the one found below comes from the flash.
  bench.app.repaint_wanted = false;
  bench.bar.key_flash = "transport.play";
  bench.frame();
  EXPECT_FALSE(bench.bar.key_flash.has_value());
  EXPECT_TRUE(bench.app.repaint_wanted);  // the flash keeps frames coming until it ends
  // A flash that names no key is taken and forgotten.
  bench.bar.key_flash = "transport.nothing";
  bench.frame();
  EXPECT_FALSE(bench.bar.key_flash.has_value());
}

std::size_t undo_steps(const SoundApp& app) { return app.engine.undo_history().size(); }

TEST(ToolbarFrames, ABpmDragIsOneUndoStep) {
  Bench bench;
  // Counted before the gesture and compared as a difference, so steps that a new engine might
  // already hold do not matter.
  const std::size_t before = undo_steps(bench.app);
  const auto [x, y] = bench.centre("BPM", Role::Slider);
  bench.frames.drag(x, y, 50.0F, 0.0F, 5, bench.draw());
  bench.frame();
  EXPECT_EQ(undo_steps(bench.app), before + 1);
  const auto& tempos = bench.app.engine.session().tempo.tempos;
  // The player is stopped, so the whole drag writes to one place and leaves a single tempo,
  // however many steps it took.
  ASSERT_EQ(tempos.size(), 1U);
  EXPECT_GT(tempos[0].bpm, 120.0);
  EXPECT_FALSE(bench.app.engine.merge_key().has_value());  // the drag's end closed the step
}

TEST(ToolbarFrames, ABpmDragCountsEveryPointOnBothAxes) {
  // The expected value is 120 + 0.1 x (dx - dy), since y grows downwards: a drag of 30 down gives
  // 117, and 20 left with 20 up gives -20 + 20 = 0.
  const struct {
    float dx, dy;
    double bpm;
  } cases[] = {
      {50.0F, 0.0F, 125.0},    // right raises, 0.1 BPM a point, the travel before the threshold included
      {0.0F, -50.0F, 125.0},   // up raises
      {0.0F, 30.0F, 117.0},    // down lowers
      {-20.0F, -20.0F, 120.0}, // left and up cancel out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    // A new bench for each case, so every drag starts from 120 and not from the result of the one
    // before.
    Bench bench;
    const auto [x, y] = bench.centre("BPM", Role::Slider);
    bench.frames.drag(x, y, c.dx, c.dy, 5, bench.draw());
    bench.frame();
    const auto& tempos = bench.app.engine.session().tempo.tempos;
    // A drag that cancels out may leave no tempo behind, and then 120 is the tempo in force.
    const double bpm = tempos.empty() ? 120.0 : tempos.back().bpm;
    EXPECT_NEAR(bpm, c.bpm, 1e-9);
  }
}

TEST(ToolbarFrames, ABpmDragStaysWithinItsRange) {
  // With the last argument true a point is worth a tenth of the usual step: 10 points give 0.1 BPM
  // and not 1.
  EXPECT_DOUBLE_EQ(tb::bpm_dragged(120.0, 10.0F, 0.0F, true), 120.1);
  // Fifty points would take 6 down to 1, and the lower limit holds it at 5. The next line does the
  // same at the top, where 1004 becomes 1000.
  EXPECT_DOUBLE_EQ(tb::bpm_dragged(6.0, -50.0F, 0.0F, false), 5.0);
  EXPECT_DOUBLE_EQ(tb::bpm_dragged(999.0, 0.0F, -50.0F, false), 1000.0);
}

TEST(ToolbarFrames, ATypedBpmIsOneUndoStep) {
  Bench bench;
  const std::size_t before = undo_steps(bench.app);
  const auto [x, y] = bench.centre("BPM", Role::Slider);
  bench.frames.click(x, y, bench.draw());  // a click without a drag opens the field for typing
  bench.frame();
  // The typed text replaces the number in the field and is not added to it, or the result below
  // would not be exactly 131.5. Enter then commits it.
  bench.frames.frame(bench.draw(), [](ImGuiIO& io) { io.AddInputCharactersUTF8("131.5"); });
  bench.frames.key(ImGuiKey_Enter, bench.draw());
  bench.frame();
  EXPECT_EQ(undo_steps(bench.app), before + 1);
  ASSERT_EQ(bench.app.engine.session().tempo.tempos.size(), 1U);
  EXPECT_DOUBLE_EQ(bench.app.engine.session().tempo.tempos[0].bpm, 131.5);
  // No merge is left open, so a later edit does not join this undo step.
  EXPECT_FALSE(bench.app.engine.merge_key().has_value());
}

TEST(ToolbarFrames, ABpmDragDuringPlaybackWritesOneTempoChange) {
  Bench bench;
  ASSERT_TRUE(bench.app.run("transport.play", nlohmann::ordered_json::object()).has_value());
  davud_ui::app::playback::carry_out_requests(bench.app.stage);
  ASSERT_TRUE(bench.app.engine.transport().playing);
  // Moves the player away from position 0. At the very start the drag would change the opening
  // tempo, and there would be no second entry to look at.
  davud_ui::app::playback::frame_step(bench.app.stage, 0.25);
  const std::size_t before = undo_steps(bench.app);
  const auto [x, y] = bench.centre("BPM", Role::Slider);
  bench.frames.move(x, y);
  bench.frame();
  bench.frames.press(bench.draw());
  // Read after the press and before the first move. The clock advances at the end of each round of
  // the loop, so this is still the position when the first change is written.
  const std::int64_t first_at = bench.app.engine.transport().position;
  for (int i = 1; i <= 6; ++i) {
    bench.frames.move(x + 8.0F * static_cast<float>(i), y);
    bench.frame();
    // The silent clock runs on between the frames of the drag.
    davud_ui::app::playback::frame_step(bench.app.stage, 0.2);
  }
  bench.frames.release(bench.draw());
  EXPECT_EQ(undo_steps(bench.app), before + 1);
  const auto& tempos = bench.app.engine.session().tempo.tempos;
  // The opening tempo and the one written by the drag. Taking the current position for each change
  // would add an entry in nearly every round.
  ASSERT_EQ(tempos.size(), 2U) << "one change at the drag's start, not a trail";
  const std::int64_t at_tick = bench.app.engine.session().tempo.samples_to_ticks(first_at, 48000);
  // One round of 0.2 s is 384 ticks at 120 BPM, so a tolerance of 2 ticks covers rounding but not
  // a change written a round late.
  EXPECT_NEAR(static_cast<double>(tempos[1].tick), static_cast<double>(at_tick), 2.0);
  EXPECT_GT(tempos[1].bpm, 120.0);
}

TEST(ToolbarFrames, SwitchesRunTheirCommands) {
  Bench bench;
  // Each switch is compared with the value it had before the click, so the check does not depend
  // on which way the defaults are set.
  const bool lines = bench.app.engine.session().edit.grid_lines;
  bench.click("Grid", Role::CheckBox);
  EXPECT_NE(bench.app.engine.session().edit.grid_lines, lines);
  const bool countoff = bench.app.engine.session().edit.countoff;
  bench.click("Count-In", Role::CheckBox);
  EXPECT_NE(bench.app.engine.session().edit.countoff, countoff);
  const bool click = bench.app.engine.session().edit.click;
  bench.click("Click", Role::CheckBox);
  EXPECT_NE(bench.app.engine.session().edit.click, click);
  // The hand tool is picked first so that returning to the multi tool is a real change, whatever
  // tool the session starts with.
  bench.click("Move (F8)", Role::Button);
  EXPECT_EQ(bench.app.engine.session().edit.tool, davud_model::session::Tool::HandTool);
  bench.click("Multi Tool (V)", Role::Button);
  EXPECT_EQ(bench.app.engine.session().edit.tool, davud_model::session::Tool::Smart);
}

TEST(ToolbarFrames, AClickOnTheOutputMeterPutsTheAlarmOut) {
  Bench bench;
  bench.click("Output level", Role::Button);  // nothing to put out: nothing happens
  EXPECT_FALSE(bench.app.passes->meters.master.clip);
  // The alarm is set directly on the reading, as no sound is played here.
  bench.app.passes->meters.master.clip = true;
  bench.click("Output level", Role::Button);
  EXPECT_FALSE(bench.app.passes->meters.master.clip);
}

TEST(ToolbarFrames, ALongPressPullsTheTransportOutAndDroppingItOnTheBayDocksIt) {
  Bench bench;
  bench.frame();
  // The toolbar leaves the place of its transport bay in the toolkit's memory while drawing, which
  // is why a frame comes before this lookup.
  const auto slot = bench.frames.kit().memory().get<tb::DockSlot>(tb::dock_slot_id());
  ASSERT_TRUE(slot.has_value());
  const tb::Rect box = slot->rect;
  EXPECT_FLOAT_EQ(box.width(), 276.0F);

  // Press the bezel and hold still: after 2 s the strip comes out under the pointer.
  bench.frames.move(box.left + 3.0F, box.center_y());
  bench.frame();
  bench.frames.press(bench.draw());
  // Starts at 1 for the frame of the press. The limit of 200 frames, about 3.3 s at 60 a second,
  // ends the loop if the strip does not come out, and the assertion after it then reports that.
  int held_frames = 1;
  while (!bench.app.state.transport_out && held_frames < 200) {
    bench.frame();
    ++held_frames;
  }
  ASSERT_TRUE(bench.app.state.transport_out.has_value());
  // The hold is measured in frames of 1/60 s, and 0.05 s allows three frames either way.
  EXPECT_NEAR(held_frames / 60.0, 2.0, 0.05);
  // The strip comes out 10 points below the top of the bay and keeps its left edge.
  EXPECT_EQ(*bench.app.state.transport_out, (davud_ui::FloatPair{box.left, box.top + 10.0F}));

  // Still holding, the pointer carries the strip.
  bench.frames.move(box.left + 33.0F, box.center_y() + 40.0F);
  bench.frame();
  // The pointer moved 30 right and 40 down from where it was pressed. The strip follows by the
  // same amount from its starting place, so its top is at 10 + 40 = 50 below the bay's.
  EXPECT_EQ(*bench.app.state.transport_out, (davud_ui::FloatPair{box.left + 30.0F, box.top + 50.0F}));
  bench.frames.release(bench.draw());
  bench.frame();
  EXPECT_TRUE(bench.app.state.transport_out.has_value());  // releasing does not dock

  // Drag the strip by its body away from the bay and back onto it.
  const auto [x, y] = *bench.app.state.transport_out;
  // Three points inside the corner, which takes hold of the strip's body and not of one of its
  // keys.
  bench.frames.move(x + 3.0F, y + 3.0F);
  bench.frame();
  bench.frames.press(bench.draw());
  for (int i = 1; i <= 4; ++i) {
    bench.frames.move(x + 3.0F + 50.0F * static_cast<float>(i), y + 3.0F);
    bench.frame();
  }
  EXPECT_TRUE(bench.app.state.transport_out.has_value());
  for (int i = 1; i <= 4; ++i) {
    // The way back is 4 x 57.5 = 230 points left and 40 up after 200 right. The strip thus ends 30
    // left and 40 above where this drag began, which is the spot where it first came out of the
    // bay.
    bench.frames.move(x + 3.0F + 200.0F - 57.5F * static_cast<float>(i), y + 3.0F - 10.0F * static_cast<float>(i));
    bench.frame();
  }
  // Checked before the button is released: the strip docks as soon as it is carried over the bay,
  // while the drag is still going on.
  EXPECT_FALSE(bench.app.state.transport_out.has_value()) << "dropped on the bay";
  bench.frames.release(bench.draw());
  bench.frame();
  EXPECT_NE(bench.frames.find("Play (Space) \u00B7 right-click: Loop Play", Role::Button), nullptr);
}

TEST(ToolbarFrames, TheCounterMenuSwitchesTheFormatFromTheKeyboard) {
  Bench bench;
  using davud_time::format::TimeFormat;
  // In timecode neither entry is the selected one; the menu opened by the
  // pointer starts on its first entry with the keyboard cursor hidden, so
  // the first arrow shows it and moves on.
  ASSERT_TRUE(bench.app.run("view.main_counter", {{"format", "timecode"}}).has_value());
  bench.click("Main counter", Role::ComboBox);
  bench.frame();
  // Down shows the cursor and moves to the second entry, and Up returns to the first, so Enter
  // picks Bars & Beats.
  bench.frames.key(ImGuiKey_DownArrow, bench.draw());
  bench.frames.key(ImGuiKey_UpArrow, bench.draw());
  bench.frames.key(ImGuiKey_Enter, bench.draw());
  bench.frame();
  EXPECT_EQ(bench.app.engine.session().edit.main_counter, TimeFormat::BarsBeats);
  const auto* counter = bench.frames.find("Main counter", Role::ComboBox);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->value, bench.app.engine.session().format_position(0, TimeFormat::BarsBeats));

  bench.click("Main counter", Role::ComboBox);
  bench.frame();
  // Bars & Beats is now the selected first entry, so a single Down reaches Time.
  bench.frames.key(ImGuiKey_DownArrow, bench.draw());
  bench.frames.key(ImGuiKey_Enter, bench.draw());
  bench.frame();
  EXPECT_EQ(bench.app.engine.session().edit.main_counter, TimeFormat::MinSecs);
}

TEST(ToolbarFrames, TheModeButtonNamesTheCurrentMode) {
  Bench bench;
  bench.frame();
  const auto* button = bench.frames.find("Edit mode", Role::ComboBox);
  ASSERT_NE(button, nullptr);
  // A new session starts in FreeMove, whose short name is "Free". The button announces the mode as
  // its value and keeps "Edit mode" as its label.
  EXPECT_EQ(button->value, "Free");
}

TEST(BigCounterWindow, ShownWhileTheSettingIsOnAndClosingTurnsItOff) {
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  auto draw = [&] { davud_ui::panels::transport::big_counter(app.core, frames.kit()); };
  frames.frame(draw);
  EXPECT_EQ(frames.find("Large Time Display", Role::Window), nullptr);
  app.state.show_big_counter = true;
  frames.frame(draw);
  // Drawn twice before the lookup, because a new Dear ImGui window can spend its first frame
  // measuring itself.
  frames.frame(draw);
  ASSERT_NE(frames.find("Large Time Display", Role::Window), nullptr);
  const auto* close = frames.find("Close", Role::Button);
  ASSERT_NE(close, nullptr);
  // Closing has to write the setting back. If it only hid the window, the setting would stay on
  // and the next frame would open it again.
  frames.click(close->rect.center_x(), close->rect.center_y(), draw);
  EXPECT_FALSE(app.state.show_big_counter);
  frames.frame(draw);
  EXPECT_EQ(frames.find("Large Time Display", Role::Window), nullptr);
}

TEST(ToolbarModePicks, GridAlternatesAndRippleLockHolds) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  struct Step {
    EditMode picked;
    EditMode expected;
  };
  // The steps run on one app, so each starts from the mode the last one left. Grid picked twice
  // goes to the relative variant, and after a detour through FreeMove, Grid returns to that
  // variant and not to the plain one. Ripple at the end shows that the pick works while no lock is
  // set.
  const std::vector<Step> steps = {
      {EditMode::Grid, EditMode::Grid},       {EditMode::Grid, EditMode::GridRelative},
      {EditMode::FreeMove, EditMode::FreeMove}, {EditMode::Grid, EditMode::GridRelative},
      {EditMode::Grid, EditMode::Grid},       {EditMode::Ripple, EditMode::Ripple},
  };
  for (const auto& s : steps) {
    tb::mode_click(app.core, s.picked);
    EXPECT_EQ(app.engine.session().edit.edit_mode, s.expected) << static_cast<int>(s.picked);
  }
  ASSERT_TRUE(app.run("edit.mode", {{"mode", "free_move"}}).has_value());
  // With the ripple lock on, picking Ripple is refused and the mode stays FreeMove.
  ASSERT_TRUE(app.run("edit.ripple_lock", nlohmann::ordered_json::object()).has_value());
  tb::mode_click(app.core, EditMode::Ripple);
  EXPECT_EQ(app.engine.session().edit.edit_mode, EditMode::FreeMove);
  // Every pick turns "Snap to Grid" off, the mode already current included.
  ASSERT_TRUE(app.run("edit.snap_to_grid", nlohmann::ordered_json::object()).has_value());
  // Confirms that the flag is really on, or finding it off after the pick would prove nothing.
  ASSERT_TRUE(app.engine.session().edit.flag("edit.snap_to_grid"));
  tb::mode_click(app.core, EditMode::FreeMove);
  EXPECT_FALSE(app.engine.session().edit.flag("edit.snap_to_grid"));
}

}  // namespace toolbar_frames_test
