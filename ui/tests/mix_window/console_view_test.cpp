// The console draws only the strips that meet the visible part of its row:
// the others keep their room, give no widgets and no paint, and their meters
// keep moving so they come back where they belong.

#include <gtest/gtest.h>

#include <imgui.h>
#include "davud/kit/testing/imgui_state.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "davud/ui/mix_window/content.h"
#include "davud/ui/mix_window/strip.h"
#include "davud/ui/plugins/frame_passes.h"
#include "console_fixture.h"

namespace console_view_test {

using davud_kit::ui::Role;
namespace mw = davud_ui::mix_window;

TEST(StripInView, MeetsTheSeenRangeGiveOrTakeTheSlack) {
  struct Case {
    const char* name;
    float left;
    float right;
    bool drawn;
  } cases[] = {
      {"inside", 100.0F, 198.0F, true},
      {"across the left edge", -50.0F, 48.0F, true},
      {"across the right edge", 750.0F, 848.0F, true},
      {"wider than the view", -100.0F, 1000.0F, true},
      {"ends within the slack left of the view", -106.0F, -8.0F, true},
      {"starts within the slack right of the view", 808.0F, 906.0F, true},
      {"wholly left", -200.0F, -102.0F, false},
      {"wholly right", 820.0F, 918.0F, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::strip_in_view(c.left, c.right, 0.0F, 800.0F), c.drawn) << c.name;
}

class ConsoleView : public console_fixture::Console {
 protected:
  static constexpr ImVec2 kDisplay{800.0F, 720.0F};

  void add_tracks(int from, int to) {
    for (int i = from; i <= to; ++i) add("T" + std::to_string(i), "audio", "stereo");
  }
  void show() {
    frame([](ImGuiIO& io) { io.DisplaySize = kDisplay; });
  }
  // Frames until the row knows its extent and the pictures are in: the
  // first frames differ while textures load.
  void settle() {
    for (int i = 0; i < 3; ++i) show();
  }
  bool drawn(int track) { return find("T" + std::to_string(track) + " level", Role::Slider).has_value(); }
  // The console's scrolling row.
  static ImGuiWindow* row() {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
      if (std::strstr(window->Name, "mix-row") != nullptr) return window;
    }
    return nullptr;
  }
};

TEST_F(ConsoleView, StripsOutOfViewAddNoWidgetsNorPaint) {
  add_tracks(1, 12);
  settle();
  ASSERT_TRUE(drawn(1));
  EXPECT_FALSE(drawn(12)) << "the twelfth strip lies past 800 points";
  ASSERT_NE(row(), nullptr);
  const float extent = row()->ContentSize.x;
  const int vertices = ImGui::GetDrawData()->TotalVtxCount;

  add_tracks(13, 40);
  settle();
  EXPECT_TRUE(drawn(1));
  for (int i = 12; i <= 40; ++i) EXPECT_FALSE(drawn(i)) << i;
  // The hidden strips still take their room: the row grew by 28 strips.
  EXPECT_FLOAT_EQ(row()->ContentSize.x - extent, 28.0F * (mw::strip_width(davud_model::track::TrackKind::Audio, false) + 1.0F));
  // ... and painted nothing: the visible part is the same picture.
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, vertices);
}

TEST_F(ConsoleView, ScrollingBringsHiddenStripsBack) {
  add_tracks(1, 40);
  settle();
  ASSERT_TRUE(drawn(1));
  ASSERT_FALSE(drawn(40));
  ImGui::SetScrollX(row(), row()->ScrollMax.x);
  show();
  show();
  EXPECT_TRUE(drawn(40));
  EXPECT_FALSE(drawn(1));
  ImGui::SetScrollX(row(), 0.0F);
  show();
  show();
  EXPECT_TRUE(drawn(1));
  EXPECT_FALSE(drawn(40));
}

TEST_F(ConsoleView, ScrollIntoViewBringsAHiddenStripOnce) {
  add_tracks(1, 40);
  settle();
  ASSERT_FALSE(drawn(35));
  davud_model::TrackId wanted;
  for (const auto& t : app_.engine.session().tracks) {
    if (t.name == "T35") wanted = t.id;
  }
  ASSERT_TRUE(app_.run("view.scroll_into_view", {{"track", wanted.value}}).has_value());
  show();
  show();
  EXPECT_TRUE(drawn(35));
  EXPECT_FALSE(drawn(1));
  EXPECT_FALSE(app_.ui_requests.scroll_mix_to) << "the request is taken once";
  // Taken once: the row scrolls freely afterwards.
  ImGui::SetScrollX(row(), 0.0F);
  show();
  show();
  EXPECT_TRUE(drawn(1));
}

TEST_F(ConsoleView, HiddenMetersMoveOnAndMatchShownOnes) {
  add_tracks(1, 40);
  const auto first = app_.engine.session().tracks;
  davud_model::TrackId shown_id;
  davud_model::TrackId hidden_id;
  for (const auto& t : first) {
    if (t.name == "T1") shown_id = t.id;
    if (t.name == "T40") hidden_id = t.id;
  }
  std::map<davud_model::TrackId, davud_mix::meter::StripMeter> strips;
  davud_mix::meter::StripMeter master;
  auto feed = [&](float level) {
    for (const auto& t : app_.engine.session().tracks) {
      auto& strip = strips[t.id];
      strip.peaks = {level, level};
      strip.peak_left = level;
      strip.peak_right = level;
      strip.frames = 800;
      strip.sum_sq_left = static_cast<double>(level) * level * 800.0;
      strip.sum_sq_right = strip.sum_sq_left;
    }
    app_.passes->meters.frame(&strips, &master, 1.0F / 60.0F, false, {});
  };
  auto& memory = app_.gui_context->memory();
  // A level that rises, then falls: both needles follow the same path.
  for (int i = 0; i < 40; ++i) {
    feed(i < 20 ? 0.5F : 0.05F);
    show();
    ASSERT_FALSE(drawn(40));
    const float seen = memory.get<float>(mw::vu_needle_id(shown_id, 0)).value_or(-1.0F);
    const float unseen = memory.get<float>(mw::vu_needle_id(hidden_id, 0)).value_or(-1.0F);
    EXPECT_GT(seen, 0.0F) << "frame " << i;
    EXPECT_FLOAT_EQ(unseen, seen) << "frame " << i;
  }
}

}  // namespace console_view_test
