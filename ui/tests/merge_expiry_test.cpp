// When merged runs of edits close by themselves, and the pointer clean-up
// of a minimised window.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/frame/frame.h"
#include "davud/ui/app/merge_expiry.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/gesture.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"
#include "imgui_null_frame.h"

namespace merge_expiry_test {

namespace expiry = davud_ui::app::merge_expiry;
using davud_engine::Engine;
using nlohmann::ordered_json;

std::uint64_t track_named(const Engine& engine, const std::string& name) {
  for (const auto& track : engine.session().tracks) {
    if (track.name == name) return track.id.value;
  }
  return 0;
}

// One fader step of a continuous edit, as a drag, an editor or a surface makes it.
void fader_step(Engine& engine, std::uint64_t track, double db) {
  ASSERT_TRUE(engine.execute_merged("mix.volume", {{"track", track}, {"db", db}}, "fader:" + std::to_string(track)));
}

TEST(MergeExpiry, AQuietRunClosesUnlessSomethingHoldsIt) {
  struct Case {
    const char* name;
    double gap;  // seconds between the two steps, one frame between them
    expiry::Holds holds;
    bool held_by_engine;
    bool one_step;
  };
  const std::vector<Case> cases = {
      {"wheel steps 0.5 s apart", 0.5, {}, false, true},
      {"a step 1 s after the last", 1.0, {}, false, false},
      {"a step 5 s after the last", 5.0, {}, false, false},
      {"the button held still for 5 s", 5.0, {.button_held = true}, false, true},
      {"typing paused for 5 s", 5.0, {.keyboard_to_gui = true}, false, true},
      {"an automation pass holds the merge", 5.0, {}, true, true},
  };
  for (const auto& c : cases) {
    Engine engine;
    ASSERT_TRUE(engine.execute("track.new", {{"name", "Vox"}}));
    const auto track = track_named(engine, "Vox");
    if (c.held_by_engine) engine.hold_merge("automation_pass");
    const std::size_t before = engine.undo_list().size();
    expiry::Watch watch;
    fader_step(engine, track, -3.0);
    expiry::step(watch, engine, 10.0, {});
    expiry::step(watch, engine, 10.0 + c.gap, c.holds);
    fader_step(engine, track, -6.0);
    EXPECT_EQ(engine.undo_list().size() - before, c.one_step ? 1U : 2U) << c.name;
  }
}

// A plug-in editor's knob or a surface's fader turned for seconds, a step
// every fifth of a second and no pointer button in our window, stays one
// step; a pause of a second ends it.
TEST(MergeExpiry, EditsThatKeepComingStayOneStepWithoutAButtonHeld) {
  Engine engine;
  ASSERT_TRUE(engine.execute("track.new", {{"name", "Vox"}}));
  const auto track = track_named(engine, "Vox");
  const std::size_t before = engine.undo_list().size();
  expiry::Watch watch;
  double now = 0.0;
  for (int i = 0; i < 20; ++i, now += 0.2) {
    fader_step(engine, track, -0.5 * i);
    expiry::step(watch, engine, now, {});
  }
  EXPECT_EQ(engine.undo_list().size() - before, 1U);
  expiry::step(watch, engine, now + 1.0, {});
  EXPECT_FALSE(engine.merge_key().has_value());
  fader_step(engine, track, 3.0);
  EXPECT_EQ(engine.undo_list().size() - before, 2U);
}

// A drag held still and then let go closes its run at once when it was
// already quiet for a second.
TEST(MergeExpiry, ALetGoAfterAStillHoldClosesAtOnce) {
  Engine engine;
  ASSERT_TRUE(engine.execute("track.new", {{"name", "Vox"}}));
  const auto track = track_named(engine, "Vox");
  expiry::Watch watch;
  fader_step(engine, track, -3.0);
  expiry::step(watch, engine, 0.0, {.button_held = true});
  expiry::step(watch, engine, 2.0, {.button_held = true});
  EXPECT_TRUE(engine.merge_key().has_value());
  expiry::step(watch, engine, 2.02, {});
  EXPECT_FALSE(engine.merge_key().has_value());
}

// Through the application's frame: merged steps 1.5 s apart are two steps.
TEST(MergeExpiry, TheFramePassEndsAQuietRun) {
  davud_ui::SoundApp app{Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  ASSERT_TRUE(app.run("track.new", {{"name", "Vox"}}));
  const auto track = track_named(app.engine, "Vox");
  app.logic(window);
  const std::size_t before = app.engine.undo_list().size();
  fader_step(app.engine, track, -3.0);
  app.logic(window);
  window.now += 0.5;
  app.logic(window);
  fader_step(app.engine, track, -4.0);
  app.logic(window);
  EXPECT_EQ(app.engine.undo_list().size() - before, 1U);
  window.now += 1.5;
  app.logic(window);
  fader_step(app.engine, track, -5.0);
  EXPECT_EQ(app.engine.undo_list().size() - before, 2U);
}

TEST(FocusAndGestures, AMinimisedWindowLetsGoAndFaderDragsEndWithTheirButton) {
  using davud_ui::Gesture;
  namespace gesture = davud_ui::gesture;
  struct Case {
    const char* name;
    bool minimised;  // as the toolkit's viewport says
    bool button_down;
    Gesture gesture;
    bool kept;
    bool held;
    std::optional<bool> window_minimised = std::nullopt;  // as the window system says
    bool window_hidden = false;
  };
  const std::vector<Case> cases = {
      {"fader drag, button down", false, true, gesture::VolumeFader{}, true, true},
      {"fader drag, button up", false, false, gesture::VolumeFader{}, false, false},
      {"send-level drag, button up", false, false, gesture::SendLevel{}, false, false},
      {"range drag, button up", false, false, gesture::RangeSelect{}, true, false},
      {"fader drag, minimised with the button down", true, true, gesture::VolumeFader{}, false, false},
      {"the window system minimised it", false, true, gesture::VolumeFader{}, false, false, true},
      {"hidden, not known minimised", false, true, gesture::SendLevel{}, false, false, std::nullopt, true},
      {"hidden though said not minimised", false, true, gesture::SendLevel{}, false, false, false, true},
      {"said not minimised, shown", false, true, gesture::VolumeFader{}, true, true, false, false},
  };
  for (const auto& c : cases) {
    davud_ui::testing::NullFrames frames;
    davud_ui::testing::FakeWindow window;
    window.is_minimised = c.window_minimised;
    window.is_hidden = c.window_hidden;
    davud_ui::SoundApp app{Engine{}, nullptr, {}};
    const auto press = [&] { frames.io().AddMouseButtonEvent(0, c.button_down); };
    davud_ui::app::merge_expiry::Holds holds;
    frames.frame(press, nullptr, [&] {
      if (c.minimised) ImGui::GetMainViewport()->Flags |= ImGuiViewportFlags_IsMinimized;
      app.gestures->slot = c.gesture;
      holds = davud_ui::app::frame::focus_and_gestures(app, window);
    });
    EXPECT_EQ(app.gestures->slot.has_value(), c.kept) << c.name;
    EXPECT_EQ(holds.button_held, c.held) << c.name;
    // The next frame the toolkit itself no longer holds a button the window lost.
    frames.frame(nullptr, nullptr, nullptr);
    EXPECT_EQ(ImGui::IsMouseDown(0), c.held) << c.name;
  }
}

}  // namespace merge_expiry_test
