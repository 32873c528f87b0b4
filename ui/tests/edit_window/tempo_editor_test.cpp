/*
 * Checks how pointer input on the tempo ruler turns into tempo commands. One table calls the click
 * rule directly. The other tests draw the real editor frame by frame, feed it mouse events and
 * read the tempo map and undo history back from the engine. The order of events matters: the
 * pointer is moved first, then the button goes down, and a drawn stroke reaches the session only
 * on release.
 */
#include "davud/ui/edit_window/tempo_editor.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/sound_app.h"

namespace tempo_editor_test {

namespace rulers = davud_ui::edit_window::rulers;
using davud_ui::edit_window::layout::Rect;
using Json = nlohmann::ordered_json;

TEST(TempoEditorClicks, AClickAddsOnlyOnEmptyPlacesAndRemovesOnlyPoints) {
  struct Row {
    const char* name;
    bool double_click, alt;
    std::optional<std::int64_t> near;
    std::optional<Json> expected;
  };
  // The clicked place is the same in each row, tick 1920 at 132.5 BPM, while a near point is at
  // tick 960. A removal must therefore name the point's own tick, not the pointer's.
  const std::vector<Row> rows{
      {"single click on an empty place adds", false, false, std::nullopt, Json{{"set", {{1920, 132.5}}}}},
      {"single click on a point does nothing", false, false, 960, std::nullopt},
      {"Alt+click on a point removes it", false, true, 960, Json{{"remove", {960}}}},
      {"Alt+click on an empty place does nothing", false, true, std::nullopt, std::nullopt},
      {"double-click on a point removes it", true, false, 960, Json{{"remove", {960}}}},
      {"double-click on an empty place adds nothing more", true, false, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rulers::tempo_click_command(row.double_click, row.alt, row.near, 1920, 132.5), row.expected);
  }
}

// The editor in a windowless frame, driven through the toolkit's event queue.
class TempoEditorGestures : public ::testing::Test {
 protected:
  // At 100 samples per point a sixteenth (240 ticks, 6,000 samples at 120 BPM) is 60 points wide.
  void SetUp() override {
    auto& session = app.engine.session_mut();
    session.edit.zoom.samples_per_px = 100.0;
    session.edit.zoom.scroll = 0;
    frame();
  }
  void frame(const std::function<void()>& input = nullptr) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1400, 600));
      ImGui::Begin("rulers", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      rulers::tempo_editor(app.core, *ImGui::GetWindowDrawList(), timeline, row);
      ImGui::End();
    });
  }
  void move(float x, float y) {
    frame([&] { frames.io().AddMousePosEvent(x, y); });
  }
  void button(bool down) {
    frame([&] { frames.io().AddMouseButtonEvent(0, down); });
  }
  // Reads the session, so a stroke still being drawn does not show up here.
  std::vector<std::pair<std::int64_t, double>> tempos() const {
    std::vector<std::pair<std::int64_t, double>> out;
    for (const auto& e : app.engine.session().tempo.tempos) out.emplace_back(e.tick, e.bpm);
    return out;
  }
  // Holds only while the scale runs from 90 to 150 BPM, as it does for a map of 120 BPM alone. The
  // 6 points at each end leave 108 for 60 BPM: 135 BPM gives 174 - 0.75 * 108 = 93.
  float y_of(double bpm) const { return row.bottom - 6.0F - static_cast<float>((bpm - 90.0) / 60.0) * (row.height() - 12.0F); }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  Rect timeline{200.0F, 200.0F, 1200.0F, 560.0F};
  Rect row{200.0F, 60.0F, 1200.0F, 180.0F};
};

TEST_F(TempoEditorGestures, AClickOnAnEmptyPlaceAddsATempoAtTheNearestStep) {
  ASSERT_EQ(tempos(), (std::vector<std::pair<std::int64_t, double>>{{0, 120.0}}));
  // 480 points right: 48,000 samples, one second, two beats at 120 BPM.
  move(timeline.left + 480.0F, y_of(135.0));
  button(true);
  button(false);
  const auto now = tempos();
  ASSERT_EQ(now.size(), 2U);
  EXPECT_EQ(now[1].first, 1920);
  EXPECT_DOUBLE_EQ(now[1].second, 135.0);
}

TEST_F(TempoEditorGestures, APencilStrokeIsOneCommandAndOneUndoStep) {
  const auto steps = app.engine.undo_history().size();
  move(timeline.left + 240.0F, y_of(100.0));
  button(true);
  for (float x = 260.0F; x <= 720.0F; x += 20.0F) {
    move(timeline.left + x, y_of(100.0 + (x - 240.0F) / 480.0F * 40.0F));
  }
  // While drawing, nothing is written to the document.
  EXPECT_EQ(app.engine.undo_history().size(), steps);
  EXPECT_EQ(tempos().size(), 1U);
  button(false);
  EXPECT_EQ(app.engine.undo_history().size(), steps + 1);
  const auto now = tempos();
  ASSERT_GT(now.size(), 3U);
  EXPECT_EQ(now.front(), (std::pair<std::int64_t, double>{0, 120.0}));
  // The stroke rises from about 100 to about 140 BPM between its ends (the
  // first step tick is drawn over again by the next pointer position).
  EXPECT_NEAR(now[1].second, 100.0, 2.0);
  EXPECT_NEAR(now.back().second, 140.0, 1.0);
  // Starts at 2 because the step from the opening 120 BPM down to the stroke's first 100 is a
  // fall.
  for (std::size_t i = 2; i < now.size(); ++i) EXPECT_GE(now[i].second, now[i - 1].second);
}

// The pointer ends 120 points right, which is 480 ticks, yet the point must stay at tick 0.
TEST_F(TempoEditorGestures, DraggingTheFirstPointOnlyChangesItsTempo) {
  move(timeline.left + 1.0F, y_of(120.0));
  button(true);
  move(timeline.left + 100.0F, y_of(130.0));
  move(timeline.left + 120.0F, y_of(130.0));
  button(false);
  EXPECT_EQ(tempos(), (std::vector<std::pair<std::int64_t, double>>{{0, 130.0}}));
}

}  // namespace tempo_editor_test
