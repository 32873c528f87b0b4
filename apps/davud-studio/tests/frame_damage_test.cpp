// Which pixels of the main window a frame changes: drawings made by the toolkit
// on its null backend, painted one after the other, and the rectangles that
// must be painted again for the second.

#include "davud/studio/frame_damage.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace frame_damage_test {

using davud_studio::window::FrameDamage;
using davud_studio::window::PixelRect;
using davud_studio::window::Restricted;

constexpr std::array<float, 4> kClear{0.1f, 0.1f, 0.1f, 1.0f};

// A box drawn in a window: its place, size and colour.
struct Box {
  float x, y, w, h;
  ImU32 colour = IM_COL32(200, 80, 40, 255);
};
// A window of the frame: its name and the boxes it draws, in order.
struct Shown {
  const char* name;
  std::vector<Box> boxes;
};

class FrameDamageTest : public testing::Test {
 protected:
  FrameDamageTest() : context_(ImGui::CreateContext()) {
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui_ImplNull_Init();
  }
  ~FrameDamageTest() override {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }

  // One frame drawing the windows, in order (the later ones in front); its drawing.
  ImDrawData& frame(const std::vector<Shown>& windows, const std::function<void()>& more = {}) {
    ImGui_ImplNull_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::GetIO().DeltaTime = 1.0f / 30.0f;
    ImGui::NewFrame();
    for (const Shown& shown : windows) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin(shown.name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
      ImGui::SetWindowFocus();  // in front of those before it
      for (const Box& box : shown.boxes) {
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(box.x, box.y), ImVec2(box.x + box.w, box.y + box.h),
                                                  box.colour);
      }
      if (more) more();
      ImGui::End();
    }
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

  // The second frame's rectangles to paint again after the first was painted.
  std::optional<std::vector<PixelRect>> after(const std::vector<Shown>& first, const std::vector<Shown>& second) {
    FrameDamage damage;
    damage.painted(frame(first), kClear, 800, 600);
    return damage.changed(frame(second), kClear, 800, 600);
  }

  // The vertices of the triangles a narrowed drawing keeps, list by list.
  static std::vector<std::vector<ImDrawIdx>> narrowed(ImDrawData& drawing, const std::vector<PixelRect>& rects,
                                                      const FrameDamage* shown) {
    std::vector<std::vector<ImDrawIdx>> kept;
    const Restricted within(drawing, rects, shown);
    for (const ImDrawList* list : drawing.CmdLists) {
      std::vector<ImDrawIdx> out;
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        for (unsigned e = 0; e < cmd.ElemCount; ++e) {
          out.push_back(static_cast<ImDrawIdx>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)]));
        }
      }
      kept.push_back(std::move(out));
    }
    return kept;
  }

  static bool holds(const std::vector<PixelRect>& rects, const Box& box) {
    for (const PixelRect& r : rects) {
      if (r.x <= box.x && r.y <= box.y && r.x + r.w >= box.x + box.w && r.y + r.h >= box.y + box.h) return true;
    }
    return false;
  }
  static double area(const std::vector<PixelRect>& rects) {
    double sum = 0;
    for (const PixelRect& r : rects) sum += static_cast<double>(r.w) * r.h;
    return sum;
  }

 private:
  ImGuiContext* context_;
};

// Lanes: many boxes and a playhead drawn between them or after them.
std::vector<Box> lanes(float playhead, bool playhead_last) {
  std::vector<Box> boxes;
  for (int row = 0; row < 8; ++row) boxes.push_back({10, 10.0f + 60.0f * row, 700, 50, IM_COL32(40, 90, 160, 255)});
  const Box line{playhead, 0, 2, 600, IM_COL32(255, 255, 255, 255)};
  if (playhead_last) {
    boxes.push_back(line);
  } else {
    boxes.insert(boxes.begin() + 4, line);
  }
  return boxes;
}

TEST_F(FrameDamageTest, AMovingPlayheadChangesOnlyWhereItWasAndIs) {
  for (bool last : {true, false}) {
    const auto parts = after({{"lanes", lanes(100, last)}}, {{"lanes", lanes(103, last)}});
    ASSERT_TRUE(parts.has_value()) << "playhead last " << last;
    EXPECT_TRUE(holds(*parts, {100, 0, 2, 600}) && holds(*parts, {103, 0, 2, 600})) << "playhead last " << last;
    EXPECT_LT(area(*parts), 40.0 * 600) << "playhead last " << last;
  }
}

// A box more or less in a list moves every later corner in its buffers: the
// triangles the lists share at both ends are compared, not their places.
TEST_F(FrameDamageTest, ABoxMoreOrLessInAListChangesOnlyItsArea) {
  std::vector<Box> more = lanes(100, true);
  const Box extra{420, 130, 30, 20, IM_COL32(0, 200, 0, 255)};
  more.insert(more.begin() + 2, extra);
  for (bool added : {true, false}) {
    const auto parts = added ? after({{"lanes", lanes(100, true)}}, {{"lanes", more}})
                             : after({{"lanes", more}}, {{"lanes", lanes(100, true)}});
    ASSERT_TRUE(parts.has_value());
    EXPECT_TRUE(holds(*parts, extra)) << "added " << added;
    EXPECT_LT(area(*parts), 2.0 * 40 * 30) << "added " << added;
  }
}

TEST_F(FrameDamageTest, TheSameDrawingChangesNothing) {
  const auto parts = after({{"lanes", lanes(100, true)}, {"meters", {{700, 20, 10, 200}}}},
                           {{"lanes", lanes(100, true)}, {"meters", {{700, 20, 10, 200}}}});
  ASSERT_TRUE(parts.has_value());
  EXPECT_TRUE(parts->empty());
}

TEST_F(FrameDamageTest, ChangesFarApartAreSeparateRectangles) {
  const auto parts = after({{"lanes", lanes(100, true)}, {"meters", {{700, 20, 10, 200}}}},
                           {{"lanes", lanes(104, true)}, {"meters", {{700, 40, 10, 180}}}});
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->size(), 2u);
  EXPECT_TRUE(holds(*parts, {100, 0, 6, 600}));
  EXPECT_TRUE(holds(*parts, {700, 20, 10, 200}));
  for (std::size_t i = 0; i < parts->size(); ++i) {
    for (std::size_t j = i + 1; j < parts->size(); ++j) {
      const PixelRect& a = (*parts)[i];
      const PixelRect& b = (*parts)[j];
      EXPECT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y) << "overlap";
    }
  }
}

TEST_F(FrameDamageTest, AWindowThatComesOrGoesChangesItsArea) {
  const Box popup{300, 200, 120, 80};
  for (bool comes : {true, false}) {
    const std::vector<Shown> without{{"lanes", lanes(100, true)}};
    const std::vector<Shown> with{{"lanes", lanes(100, true)}, {"popup", {popup}}};
    const auto parts = comes ? after(without, with) : after(with, without);
    ASSERT_TRUE(parts.has_value());
    EXPECT_TRUE(holds(*parts, popup)) << "comes " << comes;
    EXPECT_LT(area(*parts), 2.0 * 130 * 90) << "comes " << comes;
  }
}

TEST_F(FrameDamageTest, WhatCannotBeComparedIsPaintedWhole) {
  // Windows in another order.
  EXPECT_FALSE(after({{"a", {{10, 10, 20, 20}}}, {"b", {{50, 50, 20, 20}}}},
                     {{"b", {{50, 50, 20, 20}}}, {"a", {{10, 10, 20, 20}}}})
                   .has_value());
  // Most of the window changed: one whole paint costs less than the parts.
  EXPECT_FALSE(after({{"a", {{0, 0, 800, 600, IM_COL32(1, 2, 3, 255)}}}}, {{"a", {{0, 0, 800, 600}}}}).has_value());

  FrameDamage damage;
  EXPECT_FALSE(damage.changed(frame({{"a", {{10, 10, 20, 20}}}}), kClear, 800, 600).has_value()) << "nothing painted yet";
  damage.painted(frame({{"a", {{10, 10, 20, 20}}}}), kClear, 800, 600);
  EXPECT_FALSE(damage.changed(frame({{"a", {{10, 10, 20, 20}}}}), kClear, 800, 601).has_value()) << "another size";
  EXPECT_FALSE(damage.changed(frame({{"a", {{10, 10, 20, 20}}}}), {0, 0, 0, 1}, 800, 600).has_value())
      << "another clear colour";
  // A draw callback paints what it likes.
  const auto callback = [] { ImGui::GetWindowDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr); };
  EXPECT_FALSE(damage.changed(frame({{"a", {{10, 10, 20, 20}}}}, callback), kClear, 800, 600).has_value());
  damage.painted(frame({{"a", {{10, 10, 20, 20}}}}), kClear, 800, 600);
  damage.forget();
  EXPECT_FALSE(damage.changed(frame({{"a", {{10, 10, 20, 20}}}}), kClear, 800, 600).has_value()) << "forgotten";
}

// The copy of the drawing last painted is patched where only some vertices
// changed: frame after frame, it answers as a copy made whole from the frame
// before does, also when a frame was judged and not painted, or painted
// without being judged.
TEST_F(FrameDamageTest, AKeptCopyAnswersAsOneMadeFromTheFrameBefore) {
  std::vector<Box> inserted = lanes(112, false);
  inserted.insert(inserted.begin() + 2, Box{420, 130, 30, 20, IM_COL32(0, 200, 0, 255)});
  const struct {
    std::vector<Shown> windows;
    bool judged;
    bool painted;
  } steps[] = {
      {{{"lanes", lanes(100, false)}, {"meters", {{700, 20, 10, 200}}}}, false, true},
      {{{"lanes", lanes(103, false)}, {"meters", {{700, 40, 10, 180}}}}, true, true},
      {{{"lanes", lanes(106, false)}, {"meters", {{700, 40, 10, 180}}}}, true, true},
      {{{"lanes", lanes(106, false)}, {"meters", {{700, 40, 10, 180}}}}, true, true},
      {{{"lanes", lanes(109, false)}, {"meters", {{700, 40, 10, 180}}}}, true, false},
      {{{"lanes", lanes(106, false)}, {"meters", {{700, 80, 10, 140}}}}, false, true},
      {{{"lanes", lanes(112, false)}, {"meters", {{700, 80, 10, 140}}}}, true, true},
      {{{"lanes", inserted}, {"meters", {{700, 80, 10, 140}}}}, true, true},
      {{{"lanes", lanes(115, false)}, {"popup", {{300, 200, 120, 80}}}, {"meters", {{700, 20, 10, 200}}}}, true, true},
      {{{"lanes", lanes(118, false)}, {"meters", {{700, 20, 10, 200}}}}, true, true},
  };
  FrameDamage kept;
  const std::vector<Shown>* painted_last = nullptr;
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    const auto& step = steps[k];
    ImDrawData& drawing = frame(step.windows);
    std::optional<std::vector<PixelRect>> answer;
    if (step.judged) answer = kept.changed(drawing, kClear, 800, 600);
    if (step.painted) kept.painted(drawing, kClear, 800, 600);
    if (step.judged && painted_last != nullptr) {
      FrameDamage fresh;
      fresh.painted(frame(*painted_last), kClear, 800, 600);
      const auto expected = fresh.changed(frame(step.windows), kClear, 800, 600);
      ASSERT_EQ(answer.has_value(), expected.has_value()) << "step " << k;
      if (answer) {
        EXPECT_EQ(*answer, *expected) << "step " << k;
      }
    }
    if (step.painted) painted_last = &step.windows;
  }
}

// Narrowed to rectangles, a drawing keeps the triangles that reach them, each
// command clipped to them, and is given back as it was.
TEST_F(FrameDamageTest, ARestrictedDrawingHoldsWhatReachesItsRectangles) {
  ImDrawData& drawing = frame({{"lanes", lanes(100, true)}});
  ImDrawList& list = *drawing.CmdLists[0];
  const ImVector<ImDrawCmd> commands = list.CmdBuffer;
  const ImVector<ImDrawIdx> indices = list.IdxBuffer;
  const ImVector<ImDrawVert> vertices = list.VtxBuffer;
  // The corners of each triangle, from its command's vertices.
  const auto corners = [](const ImDrawList& l, const ImDrawCmd& cmd, unsigned e) {
    std::array<ImDrawVert, 3> out{};
    for (unsigned i = 0; i < 3; ++i) {
      const unsigned index = l.IdxBuffer[static_cast<int>(cmd.IdxOffset + e + i)];
      out[i] = l.VtxBuffer[static_cast<int>(cmd.VtxOffset + index)];
    }
    return out;
  };
  std::vector<std::array<ImDrawVert, 3>> whole;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) whole.push_back(corners(list, cmd, e));
  }
  const std::vector<PixelRect> rects{{90, 0, 20, 100}, {400, 250, 20, 20}};
  {
    const Restricted within(drawing, rects);
    int triangles = 0;
    // Only the vertices of the kept triangles are handed over, and each kept triangle is one of the drawing's.
    EXPECT_LT(list.VtxBuffer.Size, vertices.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
        const auto kept = corners(list, cmd, e);
        EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [&](const auto& t) {
          return std::memcmp(t.data(), kept.data(), sizeof(kept)) == 0;
        }));
      }
    }
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const bool in_one = (cmd.ClipRect.x >= 90 && cmd.ClipRect.z <= 110) ||
                          (cmd.ClipRect.x >= 400 && cmd.ClipRect.z <= 420 && cmd.ClipRect.y >= 250 &&
                           cmd.ClipRect.w <= 270);
      EXPECT_TRUE(in_one) << cmd.ClipRect.x << " " << cmd.ClipRect.y << " " << cmd.ClipRect.z << " "
                          << cmd.ClipRect.w;
      triangles += static_cast<int>(cmd.ElemCount / 3);
    }
    // Rows 0 and 1 and the playhead reach the first; row 4 alone the second; two triangles each.
    EXPECT_EQ(triangles, 2 * (2 + 1) + 2);
  }
  ASSERT_EQ(list.CmdBuffer.Size, commands.Size);
  for (int i = 0; i < commands.Size; ++i) {
    EXPECT_EQ(std::memcmp(&list.CmdBuffer[i], &commands[i], sizeof(ImDrawCmd)), 0);
  }
  ASSERT_EQ(list.IdxBuffer.Size, indices.Size);
  EXPECT_EQ(std::memcmp(list.IdxBuffer.Data, indices.Data, sizeof(ImDrawIdx) * indices.Size), 0);
  ASSERT_EQ(list.VtxBuffer.Size, vertices.Size);
  EXPECT_EQ(std::memcmp(list.VtxBuffer.Data, vertices.Data, sizeof(ImDrawVert) * vertices.Size), 0);
}

// With the boxes of the drawing just painted lent, a narrowed drawing keeps
// the very triangles it keeps without them, frame after frame while a
// playhead moves through lanes of many triangles.
TEST_F(FrameDamageTest, TheBoxesOfTheDrawingPaintedKeepTheSameTriangles) {
  const auto many = [](float playhead) {
    std::vector<Box> boxes;
    for (int row = 0; row < 8; ++row) {
      for (int k = 0; k < 120; ++k) {
        boxes.push_back({10.0f + 5.0f * k, 10.0f + 60.0f * row + static_cast<float>(k % 7), 4, 30});
      }
    }
    boxes.push_back({playhead, 0, 2, 600, IM_COL32(255, 255, 255, 255)});
    return boxes;
  };
  FrameDamage damage;
  int narrowed_frames = 0;
  for (float playhead : {100.0f, 103.0f, 300.0f, 303.0f, 590.0f, 20.0f}) {
    ImDrawData& drawing = frame({{"lanes", many(playhead)}, {"meters", {{700, 20, 10, 100 + playhead / 10}}}});
    const auto parts = damage.changed(drawing, kClear, 800, 600);
    damage.painted(drawing, kClear, 800, 600);
    if (!parts || parts->empty()) continue;
    ++narrowed_frames;
    EXPECT_EQ(narrowed(drawing, *parts, &damage), narrowed(drawing, *parts, nullptr)) << "playhead " << playhead;
  }
  EXPECT_GE(narrowed_frames, 4);
}

// A box among a thousand others of one list, moving frame after frame while
// the same copy is kept: each frame finds it where it was and where it is,
// and the boxes lent to a narrowed drawing are those of the frame painted.
TEST_F(FrameDamageTest, ABoxMovingAmongManyIsFoundFrameAfterFrame) {
  const auto many = [](float at) {
    std::vector<Box> boxes;
    for (int row = 0; row < 8; ++row) {
      for (int k = 0; k < 120; ++k) {
        boxes.push_back({10.0f + 5.0f * k, 10.0f + 60.0f * row + static_cast<float>(k % 7), 4, 30});
      }
    }
    boxes.insert(boxes.begin() + 500, Box{at, 300, 6, 6, IM_COL32(255, 255, 255, 255)});
    return boxes;
  };
  FrameDamage damage;
  std::optional<float> was;
  for (float at : {100.0f, 140.0f, 180.0f, 600.0f, 20.0f, 22.0f, 400.0f}) {
    ImDrawData& drawing = frame({{"lanes", many(at)}});
    const auto parts = damage.changed(drawing, kClear, 800, 600);
    damage.painted(drawing, kClear, 800, 600);
    if (was) {
      ASSERT_TRUE(parts.has_value()) << "at " << at;
      EXPECT_TRUE(holds(*parts, {*was, 300, 6, 6}) && holds(*parts, {at, 300, 6, 6})) << "at " << at;
      EXPECT_LT(area(*parts), 2.0 * 30 * 30) << "at " << at;
      EXPECT_EQ(narrowed(drawing, *parts, &damage), narrowed(drawing, *parts, nullptr)) << "at " << at;
    }
    was = at;
  }
}

}  // namespace frame_damage_test
