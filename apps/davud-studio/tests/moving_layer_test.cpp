// What moves on its own over the main window's picture (the play cursor),
// taken out of the drawing to be drawn over the pixels saved from under it:
// drawings made by the toolkit on its null backend, a line marked as moving
// among boxes, with other windows drawn after it or not.

#include "davud/studio/moving_layer.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <functional>
#include <vector>

#include "davud/ui/look/moving_marks.h"

namespace moving_layer_test {

using davud_studio::window::MovingLayer;
using davud_studio::window::PixelRect;

class MovingLayerTest : public testing::Test {
 protected:
  MovingLayerTest() : context_(ImGui::CreateContext()) {
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui_ImplNull_Init();
  }
  ~MovingLayerTest() override {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }

  // A frame: lanes with a moving line at `x`, then what `after` draws in
  // the same window, then a window `popup` in front when given.
  ImDrawData& frame(float x, const std::function<void(ImDrawList&)>& after = {},
                    const std::function<void(ImDrawList&)>& popup = {}) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::GetIO().DeltaTime = 1.0f / 30.0f;
    ImGui::NewFrame();
    const auto window = [](const char* name) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
      ImGui::SetWindowFocus();
    };
    window("lanes");
    ImDrawList& lanes = *ImGui::GetWindowDrawList();
    for (int row = 0; row < 4; ++row) {
      lanes.AddRectFilled(ImVec2(20, 20.0f + 100.0f * row), ImVec2(700, 110.0f + 100.0f * row), IM_COL32(40, 90, 160, 255));
    }
    davud_ui::look::begin_moving(lanes);
    lanes.AddLine(ImVec2(x, 20), ImVec2(x, 410), IM_COL32(170, 178, 255, 255), 1.5f);
    davud_ui::look::end_moving(lanes);
    if (after) after(lanes);
    ImGui::End();
    if (popup) {
      window("popup");
      popup(*ImGui::GetWindowDrawList());
      ImGui::End();
    }
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

  static unsigned elements(const ImDrawData& drawing) {
    unsigned n = 0;
    for (const ImDrawList* list : drawing.CmdLists) {
      for (const ImDrawCmd& cmd : list->CmdBuffer) n += cmd.ElemCount;
    }
    return n;
  }
  static bool has_callbacks(const ImDrawData& drawing) {
    for (const ImDrawList* list : drawing.CmdLists) {
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.UserCallback != nullptr) return true;
      }
    }
    return false;
  }

 private:
  ImGuiContext* context_;
};

// Taken out when nothing drawn after it reaches its pixels; left where it is
// drawn otherwise. The marks are gone from the drawing either way.
TEST_F(MovingLayerTest, TheLineIsTakenOutUnlessSomethingDrawnAfterItReachesIt) {
  const auto box = [](float x0, float y0, float x1, float y1) {
    return [=](ImDrawList& l) { l.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(200, 200, 200, 255)); };
  };
  const struct {
    const char* what;
    std::function<void(ImDrawList&)> after, popup;
    bool taken;
  } cases[] = {
      {"nothing after it", {}, {}, true},
      {"a box after it elsewhere in its window", box(500, 450, 600, 500), {}, true},
      {"a box after it beside it", box(104, 20, 140, 410), {}, true},
      {"a box after it over it in its window", box(90, 200, 130, 220), {}, false},
      {"a window in front elsewhere", {}, box(400, 100, 600, 300), true},
      {"a window in front over it", {}, box(60, 300, 200, 380), false},
      {"a window in front over one pixel of it", {}, box(101, 409, 102, 410), false},
  };
  for (const auto& c : cases) {
    ImDrawData& drawing = frame(100.3f, c.after, c.popup);
    const unsigned all = elements(drawing);
    MovingLayer layer;
    layer.take(drawing, 800, 600);
    EXPECT_FALSE(has_callbacks(drawing)) << c.what;
    EXPECT_EQ(layer.pixels().has_value(), c.taken) << c.what;
    const unsigned line = elements(layer.drawing());
    if (c.taken) {
      EXPECT_GT(line, 0u) << c.what;
      EXPECT_EQ(elements(drawing), all - line) << c.what << ": the line's triangles left the drawing";
      // The pixels whose centres the line's triangles cover: its 1.5 pixels and their fringes.
      const PixelRect& p = *layer.pixels();
      EXPECT_TRUE(p.x <= 100 && p.x + p.w >= 102 && p.w <= 4) << c.what << " " << p.x << " " << p.w;
      EXPECT_TRUE(p.y <= 21 && p.y + p.h >= 410 && p.h <= 393) << c.what << " " << p.y << " " << p.h;
    } else {
      EXPECT_EQ(line, 0u) << c.what;
      EXPECT_EQ(elements(drawing), all) << c.what << ": the line stays in the drawing";
    }
  }
}

TEST_F(MovingLayerTest, UnmarkingLeavesEveryTriangleInPlace) {
  ImDrawData& drawing = frame(100.3f);
  const unsigned all = elements(drawing);
  ASSERT_TRUE(has_callbacks(drawing));
  MovingLayer::unmark(drawing);
  EXPECT_FALSE(has_callbacks(drawing));
  EXPECT_EQ(elements(drawing), all);
}

// The layer last shown is told apart from one that moved, however little.
TEST_F(MovingLayerTest, ALayerIsTheOneShownUntilItMoves) {
  MovingLayer layer;
  EXPECT_TRUE(layer.same_as_shown()) << "none taken, none shown";
  layer.take(frame(100.3f), 800, 600);
  EXPECT_FALSE(layer.same_as_shown());
  layer.shown();
  EXPECT_EQ(layer.shown_pixels(), layer.pixels());
  layer.take(frame(100.3f), 800, 600);
  EXPECT_TRUE(layer.same_as_shown());
  layer.take(frame(100.4f), 800, 600);
  EXPECT_FALSE(layer.same_as_shown()) << "moved a tenth of a pixel";
  layer.shown();
  layer.take(frame(100.4f, {}, [](ImDrawList& l) { l.AddRectFilled(ImVec2(60, 300), ImVec2(200, 380), IM_COL32_WHITE); }),
             800, 600);
  EXPECT_FALSE(layer.same_as_shown()) << "left in the drawing: none taken";
  layer.forget_shown();
  EXPECT_FALSE(layer.shown_pixels().has_value());
  EXPECT_TRUE(layer.same_as_shown());
}

}  // namespace moving_layer_test
