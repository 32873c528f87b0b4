/*
 * Tests the strip that a press on a volume or pan readout opens, first as plain arithmetic and
 * then through Dear ImGui's event queue. The start functions turn a level and a pointer position
 * into a strip position and a travel value from 0 to 1. Pointer movement becomes a change of that
 * value, which is then turned back into decibels, pan or text. The Readout fixture draws both
 * readouts in a SoundApp, and its tests compare the session's mixer values and undo list before
 * and after whole drags.
 */
#include "davud/ui/edit_window/quick_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/model/mixer_fader.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"

namespace quick_mix_test {

namespace quick_mix = davud_ui::edit_window::quick_mix;
using davud_ui::edit_window::layout::Rect;

TEST(QuickMix, TheStripOpensWithItsCapUnderThePointer) {
  const Rect anchor{0, 100, 150, 176};
  for (float db : {-144.0F, -30.0F, 0.0F, 6.0F, 12.0F}) {
    SCOPED_TRACE(db);
    const auto key = quick_mix::volume_start(davud_model::TrackId{3}, db, anchor, {60, 130});
    EXPECT_FALSE(key.control);
    // The strip stands 6 right of the anchor's right edge at 150. Its top varies with the level: 0
    // dB is value 0.75, so y is 130 - 96 + 58.5 = 92.5.
    EXPECT_EQ(key.x, 156.0F);
    // The standing fader's cap sits at top + 96 - 78 x value.
    EXPECT_NEAR(key.y + 96.0F - 78.0F * key.value, 130.0F, 1e-4);
    EXPECT_FLOAT_EQ(key.value, davud_model::mixer::fader_db_to_pos(db));
  }
  for (float pan : {-1.0F, -0.25F, 0.0F, 1.0F}) {
    SCOPED_TRACE(pan);
    const auto key = quick_mix::pan_start(davud_model::TrackId{3}, pan, anchor, {90, 140});
    EXPECT_TRUE(key.control);
    EXPECT_EQ(key.y, 180.0F);
    // A centred pan has value 0.5, which puts the strip's left edge at 90 - 30 - 38 = 22.
    EXPECT_NEAR(key.x + 30.0F + 76.0F * key.value, 90.0F, 1e-4);
  }
}

TEST(QuickMix, PointerMovementToValues) {
  struct Row {
    const char* name;
    bool pan, fine;
    float dx, dy, change;
  };
  // Screen y grows downwards, so a negative dy raises the value.
  for (const Row& r : {Row{"volume: 78 points up is the whole travel", false, false, 0, -78, 1.0F},
                       Row{"volume: with Ctrl a tenth", false, true, 0, -78, 0.1F},
                       Row{"volume: sideways does nothing", false, false, 40, 0, 0.0F},
                       Row{"pan: 76 points right is the whole travel", true, false, 76, 0, 1.0F},
                       Row{"pan: up moves right too", true, false, 0, -38, 0.5F},
                       Row{"pan: with Ctrl a tenth", true, true, -76, 0, -0.1F}}) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(quick_mix::drag_change(r.pan, r.fine, r.dx, r.dy), r.change, 1e-6);
  }
  // The sum is held to 0..1: 0.9 + 0.5 stops at 1 and 0.1 - 0.5 at 0.
  EXPECT_EQ(quick_mix::moved(0.9F, 0.5F), 1.0F);
  EXPECT_EQ(quick_mix::moved(0.1F, -0.5F), 0.0F);

  struct Pan {
    float value, pan;
  };
  // Pan is 2 x value - 1, except that values less than 0.05 from the middle give 0. So 0.549 gives
  // 0 instead of 0.098, while 0.56 keeps its 0.12.
  for (const Pan& p : {Pan{0.5F, 0.0F}, Pan{0.549F, 0.0F}, Pan{0.451F, 0.0F}, Pan{0.56F, 0.12F}, Pan{0.0F, -1.0F},
                       Pan{1.0F, 1.0F}}) {
    SCOPED_TRACE(p.value);
    EXPECT_NEAR(quick_mix::pan_of(p.value), p.pan, 1e-5);
  }
  EXPECT_EQ(quick_mix::volume_of(0.0F), -144.0F);
  EXPECT_NEAR(quick_mix::volume_of(0.75F), 0.0F, 1e-4);
  EXPECT_EQ(quick_mix::volume_of(1.0F), 12.0F);
  EXPECT_EQ(quick_mix::volume_text(-144.0F), "-inf");
  EXPECT_EQ(quick_mix::volume_text(-143.95F), "-inf");
  // -3.25 is exact in binary, a true tie that goes to the even digit.
  EXPECT_EQ(quick_mix::volume_text(-3.25F), "-3.2");
  EXPECT_EQ(quick_mix::volume_text(6.0F), "6.0");
}

// A readout dragged through the toolkit's event queue.
class Readout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.run("track.new", {{"name", "Bass"}, {"format", "mono"}}).has_value());
    track = app.engine.session().tracks.back().id;
  }
  void frame(const std::function<void()>& input) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      quick_mix::readout_key(davud_ui::frame::edit_window_host(app), track, "Bass", volume, anchor, false, "0.0");
      quick_mix::readout_key(davud_ui::frame::edit_window_host(app), track, "Bass", pan, anchor, true, "0");
      ImGui::End();
    });
  }
  // Ctrl is queued ahead of the press and let up a frame after the release, so it covers the whole
  // drag.
  void drag(float x, float y, float dx, float dy, bool ctrl = false) {
    frame([&] {
      frames.io().AddKeyEvent(ImGuiMod_Ctrl, ctrl);
      frames.io().AddMousePosEvent(x, y);
      frames.io().AddMouseButtonEvent(0, true);
    });
    for (int i = 1; i <= 4; ++i) frame([&] { frames.io().AddMousePosEvent(x + dx * i / 4, y + dy * i / 4); });
    frame([&] { frames.io().AddMouseButtonEvent(0, false); });
    frame([&] { frames.io().AddKeyEvent(ImGuiMod_Ctrl, false); });
  }
  float volume_db() const { return app.engine.session().track(track)->mixer.volume_db; }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_model::TrackId track;
  Rect anchor{0, 100, 150, 176};
  // The drags start at (30, 127) and (77, 127), which must stay inside these two rects.
  Rect volume{10, 120, 52, 134};
  Rect pan{56, 120, 98, 134};
};

TEST_F(Readout, EachDragIsOneUndoStepAndTheStripCloses) {
  frame(nullptr);
  const std::size_t steps = app.engine.undo_list().size();
  // 0.75 + 39/78 would be 1.25, so the value stops at 1, which is 12 dB. The next drag takes off a
  // tenth and lands on 0.9.
  drag(30, 127, 0, -39);  // half the travel up from 0 dB: the top
  EXPECT_NEAR(volume_db(), 12.0F, 1e-4);
  EXPECT_FALSE(app.edit_layout.quick_mix.has_value());
  drag(30, 127, 0, 78, true);  // a tenth of the travel down
  EXPECT_NEAR(volume_db(), davud_model::mixer::fader_pos_to_db(0.9F), 1e-3);
  // Four movement frames per drag still leave one undo step, and undoing it restores the level
  // from before the press.
  ASSERT_EQ(app.engine.undo_list().size(), steps + 2);

  ASSERT_TRUE(app.run("edit.undo", nlohmann::ordered_json::object()).has_value());
  EXPECT_NEAR(volume_db(), 12.0F, 1e-4);
  ASSERT_TRUE(app.run("edit.undo", nlohmann::ordered_json::object()).has_value());
  EXPECT_NEAR(volume_db(), 0.0F, 1e-4);
}

TEST_F(Readout, APanDragEndingNearTheMiddleCentresExactly) {
  frame(nullptr);
  drag(77, 127, 30, 0);
  ASSERT_EQ(app.engine.session().track(track)->mixer.pan.size(), 1U);
  EXPECT_NEAR(app.engine.session().track(track)->mixer.pan[0], 30.0F / 76.0F * 2.0F, 1e-4);
  const std::size_t steps = app.engine.undo_list().size();
  // The first drag left the value at 0.5 + 30/76 = 0.895. Taking off 28/76 gives 0.526, close
  // enough to the middle to become exactly 0.
  drag(77, 127, -28, 0);  // back to within 5 % of the middle
  EXPECT_EQ(app.engine.session().track(track)->mixer.pan[0], 0.0F);
  EXPECT_EQ(app.engine.undo_list().size(), steps + 1);
}

}  // namespace quick_mix_test
