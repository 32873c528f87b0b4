// Which pixels of the main window a frame changes: drawings made by the toolkit
// on its null backend, painted one after the other, and the rectangles that
// must be painted again for the second.

#include "davud/studio/frame_damage.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <algorithm>
#include <array>
#include <cmath>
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
    EXPECT_TRUE(holds(*parts, {100, 10, 2, 580}) && holds(*parts, {103, 10, 2, 580})) << "playhead last " << last;
    // The pixels whose centres the two lines cover, and the one between: the
    // pixels beside them are not drawn again.
    EXPECT_LE(area(*parts), 5.0 * 600) << "playhead last " << last;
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

// Lanes with level meters drawn in between: `levels[row]` segments beside row `row`.
std::vector<Box> metered_lanes(const std::array<int, 8>& levels) {
  std::vector<Box> boxes;
  for (int row = 0; row < 8; ++row) {
    boxes.push_back({10, 10.0f + 60.0f * row, 700, 50, IM_COL32(40, 90, 160, 255)});
    for (int segment = 0; segment < levels[static_cast<std::size_t>(row)]; ++segment) {
      boxes.push_back({720, 55.0f + 60.0f * row - 6.0f * segment, 8, 4, IM_COL32(60, 220, 60, 255)});
    }
  }
  return boxes;
}

// Meters of one list that gain and lose segments shift every triangle drawn
// between them: the triangles are found again past the change, so only the
// segments that came or went are painted, not the lanes between.
TEST_F(FrameDamageTest, MetersGainingAndLosingSegmentsChangeOnlyTheSegments) {
  const struct {
    const char* what;
    std::array<int, 8> before, now;
  } cases[] = {
      {"the top meter loses one, the bottom one gains one", {3, 0, 0, 0, 0, 0, 0, 2}, {2, 0, 0, 0, 0, 0, 0, 3}},
      {"two meters gain one each", {1, 0, 0, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0, 0, 2}},
      {"every meter changes", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"a meter falls silent and another sounds", {0, 0, 4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 4, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto parts = after({{"lanes", metered_lanes(c.before)}}, {{"lanes", metered_lanes(c.now)}});
    ASSERT_TRUE(parts.has_value()) << c.what;
    double changed = 0;
    for (std::size_t row = 0; row < 8; ++row) {
      const int lo = std::min(c.before[row], c.now[row]);
      const int hi = std::max(c.before[row], c.now[row]);
      for (int segment = lo; segment < hi; ++segment) {
        const Box box{720, 55.0f + 60.0f * static_cast<float>(row) - 6.0f * segment, 8, 4};
        EXPECT_TRUE(holds(*parts, box)) << c.what << ": row " << row << " segment " << segment;
        changed += (box.w + 4) * (box.h + 4);
      }
    }
    // The segments' boxes, and the gaps of the few joined: no lane.
    EXPECT_LE(area(*parts), 2.0 * changed + 12.0 * 60 * 8) << c.what;
    for (const PixelRect& r : *parts) EXPECT_GE(r.x, 700) << c.what << ": a lane was painted again";
  }
}

// A software painter of drawings: the pixel centres inside a triangle and
// its clip rectangle take its first corner's colour over what is there (the
// boxes drawn here are of one colour each), in drawing order.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {
    clear({0, 0, width, height});
  }
  void clear(const PixelRect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) pixels_[static_cast<std::size_t>(y * width_ + x)] = kClearPixel;
    }
  }
  void paint(const ImDrawData& drawing) {
    for (const ImDrawList* list : drawing.CmdLists) {
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
          std::array<const ImDrawVert*, 3> v{};
          for (unsigned i = 0; i < 3; ++i) {
            v[i] = &list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e + i)])];
          }
          triangle(v, cmd.ClipRect);
        }
      }
    }
  }
  friend bool operator==(const Canvas&, const Canvas&) = default;
  // How many pixels differ.
  std::size_t differing(const Canvas& other) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i) n += pixels_[i] != other.pixels_[i] ? 1 : 0;
    return n;
  }

 private:
  static constexpr std::array<int, 4> kClearPixel{25, 25, 25, 255};

  void triangle(const std::array<const ImDrawVert*, 3>& v, const ImVec4& clip) {
    const auto edge = [](ImVec2 a, ImVec2 b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    const float x0 = std::max({clip.x, 0.0f, std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x})});
    const float x1 = std::min({clip.z, static_cast<float>(width_), std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x})});
    const float y0 = std::max({clip.y, 0.0f, std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y})});
    const float y1 = std::min({clip.w, static_cast<float>(height_), std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y})});
    const ImU32 c = v[0]->col;
    const int alpha = static_cast<int>((c >> IM_COL32_A_SHIFT) & 0xFF);
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
      for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
        const float cx = static_cast<float>(x) + 0.5f;
        const float cy = static_cast<float>(y) + 0.5f;
        if (cx < clip.x || cx >= clip.z || cy < clip.y || cy >= clip.w) continue;
        const float a = edge(v[0]->pos, v[1]->pos, cx, cy);
        const float b = edge(v[1]->pos, v[2]->pos, cx, cy);
        const float d = edge(v[2]->pos, v[0]->pos, cx, cy);
        if (!((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0))) continue;
        auto& pixel = pixels_[static_cast<std::size_t>(y * width_ + x)];
        for (int k = 0; k < 3; ++k) {
          const int source = static_cast<int>((c >> (8 * k)) & 0xFF);
          pixel[static_cast<std::size_t>(k)] = (source * alpha + pixel[static_cast<std::size_t>(k)] * (255 - alpha) + 127) / 255;
        }
      }
    }
  }

  int width_;
  int height_;
  std::vector<std::array<int, 4>> pixels_;
};

// The frame painted in parts over the pixels of the one before gives the
// pixels of the frame painted whole: in-between triangles shifted, boxes
// that came or went, translucent boxes drawn in another order.
TEST_F(FrameDamageTest, PaintingThePartsGivesThePixelsOfAWholePaint) {
  const Box a{300, 200, 80, 60, IM_COL32(250, 40, 40, 128)};
  const Box b{340, 230, 80, 60, IM_COL32(40, 40, 250, 128)};
  std::vector<Box> inserted = lanes(100, false);
  inserted.insert(inserted.begin() + 2, Box{420, 130, 30, 20, IM_COL32(0, 200, 0, 200)});
  const struct {
    const char* what;
    std::vector<Shown> before, now;
  } cases[] = {
      {"a playhead moves", {{"lanes", lanes(100, false)}}, {{"lanes", lanes(103, false)}}},
      {"a playhead between pixels moves", {{"lanes", lanes(100.3F, false)}}, {{"lanes", lanes(101.9F, false)}}},
      {"a playhead moves half a pixel", {{"lanes", lanes(100.5F, true)}}, {{"lanes", lanes(101.0F, true)}}},
      {"meters gain and lose segments",
       {{"lanes", metered_lanes({3, 0, 1, 0, 0, 5, 0, 2})}},
       {{"lanes", metered_lanes({2, 0, 1, 1, 0, 4, 0, 3})}}},
      {"meters gain segments", {{"lanes", metered_lanes({1, 0, 0, 0, 0, 0, 0, 1})}}, {{"lanes", metered_lanes({2, 0, 0, 0, 0, 0, 0, 3})}}},
      {"a box comes", {{"lanes", lanes(100, false)}}, {{"lanes", inserted}}},
      {"a box goes", {{"lanes", inserted}}, {{"lanes", lanes(100, false)}}},
      {"translucent boxes drawn in another order", {{"lanes", {a, b}}}, {{"lanes", {b, a}}}},
      {"a box drawn over another", {{"lanes", {a, {600, 500, 10, 10}}}}, {{"lanes", {a, {600, 500, 10, 10}, b}}}},
      {"a popup comes over a moving playhead",
       {{"lanes", lanes(100, true)}},
       {{"lanes", lanes(104, true)}, {"popup", {{90, 200, 120, 80, IM_COL32(200, 200, 200, 180)}}}}},
  };
  for (const auto& c : cases) {
    FrameDamage damage;
    Canvas shown(800, 600);
    ImDrawData& first = frame(c.before);
    shown.paint(first);
    damage.painted(first, kClear, 800, 600);
    ImDrawData& second = frame(c.now);
    const auto parts = damage.changed(second, kClear, 800, 600);
    ASSERT_TRUE(parts.has_value()) << c.what;
    Canvas whole(800, 600);
    whole.paint(second);
    for (const PixelRect& part : *parts) shown.clear(part);
    {
      const Restricted within(second, *parts, &damage);
      shown.paint(second);
    }
    EXPECT_EQ(shown.differing(whole), 0u) << c.what;
    EXPECT_GT(Canvas(800, 600).differing(whole), 0u) << c.what << ": nothing painted";
  }
}

// A triangle whose box reaches a part but which covers none of its pixels
// (the far half of a window's background under a level meter, a thin edge
// passing by) is left out of the narrowed drawing; the pixels are those of
// the drawing painted whole.
TEST_F(FrameDamageTest, TrianglesReachingAPartOnlyByTheirBoxesAreLeftOut) {
  const auto shapes = [] {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(ImVec2(20, 40), ImVec2(780, 110), IM_COL32(40, 90, 160, 255), 12.0f);
    painter.AddLine(ImVec2(10, 200), ImVec2(780, 260), IM_COL32(220, 220, 90, 255), 1.0f);
    painter.AddLine(ImVec2(10, 300), ImVec2(780, 420), IM_COL32(90, 220, 220, 200), 2.0f);
  };
  const auto shown_with = [](float level) {
    return std::vector<Shown>{{"background", {{0, 0, 800, 600, IM_COL32(30, 30, 34, 255)}}},
                              {"meters", {{700, 20, 10, level}, {300, 0, 2, 600, IM_COL32(255, 255, 255, 255)}}}};
  };
  FrameDamage damage;
  Canvas shown(800, 600);
  ImDrawData& first = frame(shown_with(100), shapes);
  shown.paint(first);
  damage.painted(first, kClear, 800, 600);
  ImDrawData& second = frame(shown_with(130), shapes);
  const auto parts = damage.changed(second, kClear, 800, 600);
  ASSERT_TRUE(parts.has_value());
  ASSERT_FALSE(parts->empty());
  // Triangles whose boxes reach a part.
  int reaching = 0;
  for (const ImDrawList* list : second.CmdLists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (unsigned i = 0; i < 3; ++i) {
          const ImVec2 p = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e + i)])].pos;
          x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        reaching += std::any_of(parts->begin(), parts->end(), [&](const PixelRect& r) {
          return x1 >= static_cast<float>(r.x) && x0 <= static_cast<float>(r.x + r.w) && y1 >= static_cast<float>(r.y) &&
                 y0 <= static_cast<float>(r.y + r.h);
        });
      }
    }
  }
  Canvas whole(800, 600);
  whole.paint(second);
  for (const PixelRect& part : *parts) shown.clear(part);
  int kept = 0;
  {
    const Restricted within(second, *parts, &damage);
    for (const ImDrawList* list : second.CmdLists) {
      for (const ImDrawCmd& cmd : list->CmdBuffer) kept += static_cast<int>(cmd.ElemCount / 3);
    }
    shown.paint(second);
  }
  EXPECT_EQ(shown.differing(whole), 0u);
  // The background's lower left half, below its diagonal, reaches the meter's part by its box alone.
  EXPECT_LT(kept, reaching);
}

// Narrowed, boxes lying inside clip rectangles of their own are drawn as one
// command cut to the rectangle alone; a box its clip cuts keeps its clip; one
// that reaches past the rectangle alone is cut to it; the pixels are those of
// the drawing painted whole.
TEST_F(FrameDamageTest, NeighboursInsideTheirClipsAreDrawnAsOneAndACutBoxKeepsItsClip) {
  const struct {
    ImVec4 clip;
    Box box;
  } clipped[] = {
      {{100, 100, 200, 200}, {110, 110, 50, 50, IM_COL32(200, 80, 40, 255)}},
      {{200, 100, 300, 200}, {210, 120, 40, 30, IM_COL32(40, 200, 80, 160)}},
      {{300, 100, 400, 200}, {290, 130, 60, 40, IM_COL32(40, 80, 200, 255)}},  // cut at x = 300
      {{400, 100, 500, 200}, {420, 140, 60, 20, IM_COL32(90, 90, 90, 255)}},   // past the rectangle, not its clip
  };
  ImDrawData& drawing = frame({{"boxes", {}}}, [&] {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    for (const auto& c : clipped) {
      painter.PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
      painter.AddRectFilled(ImVec2(c.box.x, c.box.y), ImVec2(c.box.x + c.box.w, c.box.y + c.box.h), c.box.colour);
      painter.PopClipRect();
    }
  });
  Canvas whole(800, 600);
  whole.paint(drawing);
  const std::vector<PixelRect> rects{{50, 50, 400, 200}};
  Canvas parts = whole;
  parts.clear(rects[0]);
  {
    const Restricted within(drawing, rects);
    const ImDrawList& list = *drawing.CmdLists[0];
    const auto clip_of = [&](int c) {
      const ImVec4 r = list.CmdBuffer[c].ClipRect;
      return std::array<float, 4>{r.x, r.y, r.z, r.w};
    };
    const std::array<float, 4> alone{50, 50, 450, 250};
    ASSERT_EQ(list.CmdBuffer.Size, 3);
    EXPECT_EQ(list.CmdBuffer[0].ElemCount, 12u);
    EXPECT_EQ(clip_of(0), alone);
    EXPECT_EQ(list.CmdBuffer[1].ElemCount, 6u);
    EXPECT_EQ(clip_of(1), (std::array<float, 4>{300, 100, 400, 200}));
    EXPECT_EQ(list.CmdBuffer[2].ElemCount, 6u);
    EXPECT_EQ(clip_of(2), alone);
    parts.paint(drawing);
  }
  EXPECT_EQ(parts.differing(whole), 0u);
}

// Runs said to hold what they held in the frame before are not looked into,
// but only when the drawing last painted is that frame's: a playhead moved
// inside runs said to be the same is not seen, and is seen when a frame
// came between.
TEST_F(FrameDamageTest, RunsSaidToBeTheSameAreTakenAsTheyAreOnlyAfterTheFrameBefore) {
  using davud_ui::waveform::SameRun;
  std::vector<SameRun> said;
  const auto whole = [&](const ImDrawList& list) {
    said.assign(1, SameRun{0, static_cast<std::size_t>(list.VtxBuffer.Size), 0,
                           static_cast<std::size_t>(list.IdxBuffer.Size)});
    return std::span<const SameRun>(said);
  };
  const auto none = [](const ImDrawList&) { return std::span<const SameRun>{}; };
  const struct {
    const char* what;
    bool frame_between;
    bool runs_said;
    bool playhead_seen;
  } cases[] = {
      {"nothing said", false, false, true},
      {"said after the frame before", false, true, false},
      {"said after a frame between", true, true, true},
  };
  for (const auto& c : cases) {
    FrameDamage damage;
    damage.painted(frame({{"lanes", lanes(100, false)}}), kClear, 800, 600);
    if (c.frame_between) frame({{"lanes", lanes(100, false)}});
    const auto parts = damage.changed(frame({{"lanes", lanes(103, false)}}), kClear, 800, 600,
                                      c.runs_said ? davud_studio::window::SameRunsOf(whole) : davud_studio::window::SameRunsOf(none));
    ASSERT_TRUE(parts.has_value()) << c.what;
    EXPECT_EQ(holds(*parts, {103, 10, 2, 580}), c.playhead_seen) << c.what;
  }
}

// Parts near each other go to the screen as one rectangle, parts far apart
// each on its own; every part is sent.
TEST(SentTogether, NearPartsAreSentAsOneAndFarOnesApart) {
  using davud_studio::window::sent_together;
  const std::vector<PixelRect> meters{{149, 283, 10, 255}, {149, 591, 10, 24}, {149, 668, 10, 24},
                                      {149, 745, 10, 24}, {149, 822, 10, 101}};
  std::vector<PixelRect> meters_and_playhead = meters;
  meters_and_playhead.push_back({663, 154, 9, 774});
  const struct {
    const char* what;
    std::vector<PixelRect> parts;
    std::vector<PixelRect> sent;
  } cases[] = {
      {"nothing", {}, {}},
      {"one part", {{10, 10, 5, 5}}, {{10, 10, 5, 5}}},
      {"a column of meters", meters, {{149, 283, 10, 640}}},
      {"meters and a playhead far off", meters_and_playhead, {{149, 283, 10, 640}, {663, 154, 9, 774}}},
      {"two corners of the window", {{0, 0, 20, 20}, {1500, 900, 20, 20}}, {{0, 0, 20, 20}, {1500, 900, 20, 20}}},
  };
  for (const auto& c : cases) {
    const std::vector<PixelRect> sent = sent_together(c.parts);
    EXPECT_EQ(sent, c.sent) << c.what;
    for (const PixelRect& part : c.parts) {
      EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const PixelRect& r) {
        return r.x <= part.x && r.y <= part.y && r.x + r.w >= part.x + part.w && r.y + r.h >= part.y + part.h;
      })) << c.what;
    }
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
  EXPECT_TRUE(holds(*parts, {100, 10, 6, 580}));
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
    // Rows 0 and 1 reach the first, two triangles each, and of the playhead the half holding its right edge
    // (the other half's pixels lie further down); of row 4 the half above its diagonal reaches the second.
    // The other halves reach them by their boxes alone.
    EXPECT_EQ(triangles, 2 * 2 + 1 + 1);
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

// With the boxes lent, blocks of triangles wholly inside a part are kept
// whole, and the commands come out as they do without the boxes: the same
// triangles under the same clip rectangles, whether the part lies inside a
// command's clip or a clip cuts through the boxes.
TEST_F(FrameDamageTest, TheBoxesOfTheDrawingPaintedGiveTheSameCommands) {
  const auto rows = [](float shift) {
    return [shift] {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      const auto box = [&](float x, float y, float w) {
        painter.AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + 30), IM_COL32(40, 90, 160, 255));
      };
      for (int row = 0; row < 8; ++row) {
        const float y = 10.0f + 60.0f * static_cast<float>(row) + (row == 1 || row == 2 ? shift : 0.0f);
        if (row % 4 == 1) {
          // Boxes inside a clip whose right edge falls within a pixel, the
          // last ending in that pixel: the clip is kept for them.
          painter.PushClipRect(ImVec2(52, 0), ImVec2(402.7f, 600));
          for (int k = 0; k < 68; ++k) box(60.0f + 5.0f * static_cast<float>(k), y + static_cast<float>(k % 7), 4);
          box(398.5f, y, 4);
        } else if (row % 4 == 3) {
          // A clip that cuts through the boxes.
          painter.PushClipRect(ImVec2(52, 0), ImVec2(403, 600));
          for (int k = 0; k < 120; ++k) box(10.0f + 5.0f * static_cast<float>(k), y + static_cast<float>(k % 7), 4);
        } else {
          for (int k = 0; k < 120; ++k) box(10.0f + 5.0f * static_cast<float>(k), y + static_cast<float>(k % 7), 4);
        }
        if (row % 2 == 1) painter.PopClipRect();
      }
    };
  };
  // The vertices and clip rectangle of each command a narrowed drawing keeps.
  using Kept = std::vector<std::pair<std::array<float, 4>, std::vector<ImDrawIdx>>>;
  const auto commands = [](ImDrawData& drawing, const std::vector<PixelRect>& rects, const FrameDamage* shown) {
    Kept kept;
    const Restricted within(drawing, rects, shown);
    for (const ImDrawList* list : drawing.CmdLists) {
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        std::vector<ImDrawIdx> corners;
        for (unsigned e = 0; e < cmd.ElemCount; ++e) {
          corners.push_back(static_cast<ImDrawIdx>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)]));
        }
        kept.emplace_back(std::array<float, 4>{cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w},
                          std::move(corners));
      }
    }
    return kept;
  };
  FrameDamage damage;
  int narrowed_frames = 0;
  // Rows 1 and 2 move.
  for (float shift : {0.0f, 1.0f, 3.0f, 0.0f}) {
    ImDrawData& drawing = frame({{"rows", {}}}, rows(shift));
    const auto parts = damage.changed(drawing, kClear, 800, 600);
    damage.painted(drawing, kClear, 800, 600);
    if (!parts || parts->empty()) continue;
    ++narrowed_frames;
    EXPECT_EQ(commands(drawing, *parts, &damage), commands(drawing, *parts, nullptr)) << "shift " << shift;
  }
  EXPECT_EQ(narrowed_frames, 3);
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
