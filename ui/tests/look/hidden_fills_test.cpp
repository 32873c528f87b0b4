// Fills under a later opaque rectangle are emptied before the renderer sees
// them, and nothing that could show through is: translucent or rounded
// covers, covers cut short by their clip rectangle, fills only partly under,
// glyphs, and anything before a draw callback stay as they are.

#include "davud/ui/look/hidden_fills.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "../imgui_null_frame.h"

namespace hidden_fills_test {

// Triangles of a list whose three indices are one (emptied).
int empty_triangles(const ImDrawList& list) {
  int count = 0;
  for (int i = 0; i + 2 < list.IdxBuffer.Size; i += 3) {
    if (list.IdxBuffer[i] == list.IdxBuffer[i + 1] && list.IdxBuffer[i] == list.IdxBuffer[i + 2]) ++count;
  }
  return count;
}

struct Case {
  std::string name;
  std::function<void(ImDrawList&)> draw;  // an opaque 100x100 fill at (50,50) is drawn first
  int emptied;                            // of that first fill's two triangles
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const ImU32 kOpaque = IM_COL32(20, 21, 25, 255);

class HiddenFills : public ::testing::TestWithParam<Case> {};

TEST_P(HiddenFills, EmptiesOnlyWhatIsWhollyUnderAnOpaqueRectangle) {
  davud_ui::testing::NullFrames frames;
  int emptied = -1;
  frames.frame([&] { frames.io().DisplaySize = ImVec2(400, 300); }, {}, [&] {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    list.AddRectFilled(ImVec2(50, 50), ImVec2(150, 150), IM_COL32(200, 10, 10, 255));
    GetParam().draw(list);
  });
  ImDrawData& data = *ImGui::GetDrawData();
  const ImDrawList* first = nullptr;
  for (ImDrawList* list : data.CmdLists) {
    if (list->VtxBuffer.Size > 0) {
      first = list;
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  const auto hidden = davud_ui::look::drop_hidden_fills(data);
  // The first fill's two triangles are the list's first six indices.
  emptied = 0;
  for (int t = 0; t < 2; ++t) {
    const ImDrawIdx* idx = first->IdxBuffer.Data + t * 3;
    if (idx[0] == idx[1] && idx[0] == idx[2]) ++emptied;
  }
  EXPECT_EQ(emptied, GetParam().emptied) << GetParam().name;
  EXPECT_EQ(hidden.triangles, empty_triangles(*first)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Covers, HiddenFills,
    ::testing::Values(
        Case{"the same rectangle drawn again", [](ImDrawList& l) { l.AddRectFilled({50, 50}, {150, 150}, kOpaque); }, 2},
        Case{"a bigger rectangle", [](ImDrawList& l) { l.AddRectFilled({0, 0}, {400, 300}, kOpaque); }, 2},
        Case{"a vertical gradient", [](ImDrawList& l) {
               l.AddRectFilledMultiColor({40, 40}, {160, 160}, kOpaque, kOpaque, IM_COL32(90, 90, 90, 255),
                                         IM_COL32(90, 90, 90, 255));
             }, 2},
        Case{"a translucent rectangle", [](ImDrawList& l) { l.AddRectFilled({0, 0}, {400, 300}, IM_COL32(20, 21, 25, 254)); }, 0},
        Case{"a gradient fading out", [](ImDrawList& l) {
               l.AddRectFilledMultiColor({0, 0}, {400, 300}, kOpaque, kOpaque, IM_COL32(0, 0, 0, 70), IM_COL32(0, 0, 0, 70));
             }, 0},
        Case{"a rounded rectangle", [](ImDrawList& l) { l.AddRectFilled({50, 50}, {150, 150}, kOpaque, 6.0F); }, 0},
        Case{"a rectangle a pixel short", [](ImDrawList& l) { l.AddRectFilled({50, 50}, {149, 150}, kOpaque); }, 0},
        Case{"a rectangle half a pixel off", [](ImDrawList& l) { l.AddRectFilled({50.5F, 50}, {150.5F, 150}, kOpaque); }, 0},
        Case{"a cover clipped short of the fill", [](ImDrawList& l) {
               l.PushClipRect({0, 0}, {120, 300});
               l.AddRectFilled({0, 0}, {400, 300}, kOpaque);
               l.PopClipRect();
             }, 0},
        Case{"two covers that only together hide it", [](ImDrawList& l) {
               l.AddRectFilled({0, 0}, {100, 300}, kOpaque);
               l.AddRectFilled({100, 0}, {400, 300}, kOpaque);
             }, 0},
        Case{"a cover behind a draw callback", [](ImDrawList& l) {
               l.AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
               l.AddRectFilled({0, 0}, {400, 300}, kOpaque);
             }, 0},
        Case{"nothing over it", [](ImDrawList&) {}, 0}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A fill under the cover but drawn in a clip rectangle that reaches beyond
// it is still hidden: what the cover cannot reach, the fill never drew.
TEST(HiddenFillsClip, AFillClippedInsideTheCoverIsHidden) {
  davud_ui::testing::NullFrames frames;
  frames.frame([&] { frames.io().DisplaySize = ImVec2(400, 300); }, {}, [&] {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    list.PushClipRect({60, 60}, {140, 140});
    list.AddRectFilled(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(200, 10, 10, 255));
    list.PopClipRect();
    list.AddRectFilled(ImVec2(60, 60), ImVec2(140, 140), kOpaque);
  });
  const auto hidden = davud_ui::look::drop_hidden_fills(*ImGui::GetDrawData());
  EXPECT_EQ(hidden.triangles, 2);
}

// Glyphs sample the font texture: a cover drawn with them is no cover.
TEST(HiddenFillsClip, TextIsNoCover) {
  davud_ui::testing::NullFrames frames;
  frames.frame([&] { frames.io().DisplaySize = ImVec2(400, 300); }, {}, [&] {
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    list.AddRectFilled(ImVec2(50, 50), ImVec2(70, 70), IM_COL32(200, 10, 10, 255));
    list.AddText(ImGui::GetFont(), 200.0F, ImVec2(0, 0), IM_COL32_WHITE, "M");
  });
  EXPECT_EQ(davud_ui::look::drop_hidden_fills(*ImGui::GetDrawData()).triangles, 0);
}

// A picture is a cover only while every one of its pixels is opaque, read
// again once its pixels change.
TEST(HiddenFillsPictures, AnOpaquePictureHidesWhatLiesUnderIt) {
  davud_ui::testing::NullFrames frames;
  ImTextureData picture;
  picture.Create(ImTextureFormat_RGBA32, 4, 4);
  for (int i = 0; i < 16; ++i) static_cast<unsigned char*>(picture.Pixels)[i * 4 + 3] = 255;
  picture.Status = ImTextureStatus_OK;
  davud_ui::look::OpaquePictures pictures;
  const davud_ui::look::OpaqueTexture opaque = [&](const ImTextureData* t) { return pictures(t); };
  auto hidden = [&] {
    frames.frame([&] { frames.io().DisplaySize = ImVec2(400, 300); }, {}, [&] {
      ImDrawList& list = *ImGui::GetBackgroundDrawList();
      list.AddRectFilled(ImVec2(50, 50), ImVec2(150, 150), IM_COL32(200, 10, 10, 255));
      ImTextureRef ref;
      ref._TexData = &picture;
      list.AddImage(ref, ImVec2(40, 40), ImVec2(160, 160), ImVec2(0, 0), ImVec2(1, 1), IM_COL32(226, 226, 226, 255));
    });
    pictures.frame(*ImGui::GetDrawData());
    return davud_ui::look::drop_hidden_fills(*ImGui::GetDrawData(), opaque).triangles;
  };
  EXPECT_EQ(hidden(), 2);
  // One pixel let through: once the toolkit is to upload the change, the
  // picture is read again and no longer hides anything.
  static_cast<unsigned char*>(picture.Pixels)[7] = 254;
  picture.Status = ImTextureStatus_WantUpdates;
  ImVector<ImTextureData*> updated;
  updated.push_back(&picture);
  ImDrawData updating;
  updating.Textures = &updated;
  pictures.frame(updating);
  picture.Status = ImTextureStatus_OK;
  EXPECT_EQ(hidden(), 0);
  picture.DestroyPixels();
}

}  // namespace hidden_fills_test

namespace painted_over_test {

// What lies under the box (50,50)-(150,150) can show unless one opaque
// triangle or rectangle surely fills all of it.
struct Case {
  const char* name;
  std::function<void(ImDrawList&)> draw;
  bool painted_over;
};

TEST(HiddenFillsPaintedOver, OnlyOneOpaqueTriangleOrRectangleFillingTheWholeBoxPaintsItOver) {
  const ImU32 opaque = IM_COL32(20, 21, 25, 255);
  const Case cases[] = {
      {"the box's own rectangle", [&](ImDrawList& l) { l.AddRectFilled({50, 50}, {150, 150}, opaque); }, true},
      {"a bigger rectangle", [&](ImDrawList& l) { l.AddRectFilled({0, 0}, {400, 300}, opaque); }, true},
      {"a cover under translucent fills",
       [&](ImDrawList& l) {
         l.AddRectFilled({0, 0}, {400, 300}, opaque);
         l.AddRectFilled({60, 60}, {90, 90}, IM_COL32(200, 10, 10, 100));
       },
       true},
      {"one triangle holding the box", [&](ImDrawList& l) { l.AddTriangleFilled({0, 0}, {400, 0}, {0, 400}, opaque); }, true},
      {"a triangle leaving out the box's corner", [&](ImDrawList& l) { l.AddTriangleFilled({0, 0}, {290, 0}, {0, 290}, opaque); }, false},
      {"a rectangle a pixel short", [&](ImDrawList& l) { l.AddRectFilled({50, 50}, {149, 150}, opaque); }, false},
      {"a rectangle half a pixel off", [&](ImDrawList& l) { l.AddRectFilled({50.5F, 50}, {150.5F, 150}, opaque); }, false},
      {"a translucent rectangle", [&](ImDrawList& l) { l.AddRectFilled({0, 0}, {400, 300}, IM_COL32(20, 21, 25, 254)); }, false},
      {"a rounded rectangle", [&](ImDrawList& l) { l.AddRectFilled({40, 40}, {160, 160}, opaque, 12.0F); }, false},
      {"a cover clipped short of the box",
       [&](ImDrawList& l) {
         l.PushClipRect({0, 0}, {120, 300});
         l.AddRectFilled({0, 0}, {400, 300}, opaque);
         l.PopClipRect();
       },
       false},
      {"two covers that only together fill it",
       [&](ImDrawList& l) {
         l.AddRectFilled({0, 0}, {100, 300}, opaque);
         l.AddRectFilled({100, 0}, {400, 300}, opaque);
       },
       false},
      {"a cover after a draw callback",
       [&](ImDrawList& l) {
         l.AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
         l.AddRectFilled({0, 0}, {400, 300}, opaque);
       },
       false},
      {"text", [&](ImDrawList& l) { l.AddText(ImGui::GetFont(), 300.0F, ImVec2(0, 0), IM_COL32_WHITE, "M"); }, false},
      {"nothing", [](ImDrawList&) {}, false},
  };
  for (const Case& c : cases) {
    davud_ui::testing::NullFrames frames;
    frames.frame([&] { frames.io().DisplaySize = ImVec2(400, 300); }, {}, [&] { c.draw(*ImGui::GetBackgroundDrawList()); });
    EXPECT_EQ(davud_ui::look::surely_painted_over(*ImGui::GetDrawData(), 50, 50, 100, 100), c.painted_over) << c.name;
  }
}

}  // namespace painted_over_test
