// Icon recipes as shape lists: stroke and corner rules, the fallback for
// unknown names, and the geometry of symbols in square and wide rectangles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>
#include "davud/kit/testing/imgui_state.h"

#include "davud/ui/look/icons.h"

namespace icons_test_detail {

namespace icons = davud_ui::icons;
using icons::Box;
using icons::Point;
using icons::Rect;

// All bits set gives opaque white whichever order the four colour channels are packed in.
constexpr icons::Colour white = 0xFFFFFFFFu;

// Two loops run over this list: the lookup check and the painting test at the end. A name left out
// of it is covered by neither, so a new recipe's name belongs here too.
const char* const all_names[] = {
    "rtz", "end", "fit", "play", "stop", "ffwd", "loop", "zoom", "trim", "link", "plus", "note",
    "info", "gear", "lock", "wave", "split", "click", "minus", "close", "record", "rewind", "pencil", "tracks",
    "speaker", "routing", "selector", "fade_key", "fade_key_shadow", "keyboard", "hand_tool", "scrub_tool",
    "split_down", "time_point", "time_clear", "controller", "appearance", "link_track", "zoom_toggle",
    "time_anchor", "time_remove", "time_stretch", "time_attacks", "time_quantize", "triangle_down",
    "tab_transient", "insertion_follows"};

// Takes the top left corner and the side, not two corners: `square(10, 10, 20)` spans (10,10) to
// (30,30).
Rect square(float x, float y, float side) { return {{x, y}, {x + side, y + side}}; }

// Recipes scale fractions in floating point, so points are compared within 1e-4 and not for
// equality. `what` names the point in a failure message.
void expect_near(Point actual, Point expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
}

TEST(Icons, BaseStrokeAndCornerRules) {
  struct StrokeCase {
    float width, stroke;
  };
  // The expected values fit width / 13 held between 1.3 and 2.4. A width of 26 gives 2.0, 16 would
  // give 1.23 and is raised to 1.3, and 40 would give 3.08 and is lowered to 2.4. The widths 16.9
  // and 31.2 sit exactly on the two limits.
  for (auto c : {StrokeCase{16, 1.3f}, StrokeCase{16.9f, 1.3f}, StrokeCase{26, 2.0f}, StrokeCase{31.2f, 2.4f},
                 StrokeCase{40, 2.4f}, StrokeCase{0, 1.3f}})
    EXPECT_NEAR(icons::base_stroke(c.width), c.stroke, 1e-5) << c.width;
  struct CornerCase {
    float radius;
    int corner;
  };
  // Radii round to the nearest whole number, halves upwards, and are held to 0..255. The pairs 2.5
  // and 2.49, and 255.4 and 1000, stand on either side of those rules; a negative radius becomes
  // 0.
  for (auto c : {CornerCase{2.5f, 3}, CornerCase{2.49f, 2}, CornerCase{0.5f, 1}, CornerCase{255.4f, 255},
                 CornerCase{1000, 255}, CornerCase{-3, 0}})
    EXPECT_EQ(icons::corner_radius(c.radius), c.corner) << c.radius;
}

TEST(Icons, EveryTableNameHasItsOwnRecipe) {
  for (const char* name : all_names) EXPECT_TRUE(icons::known(name)) << name;
}

TEST(Icons, UnknownNamesDrawTheFallbackBox) {
  // Near misses of real names: other capitals, a trailing space, nothing at all, and known names
  // with characters added. A lookup that ignored case or compared only the beginning of a name
  // would accept some of them.
  const std::string refused[] = {"Play", "play ", "", "time_quantize_", "tab_transient_x", "zoom_toggles",
                                 "insertion_followsX", "FADE_KEY"};
  for (const auto& name : refused) {
    EXPECT_FALSE(icons::known(name)) << '"' << name << '"';
    auto shapes = icons::recipe(name, {{10, 20}, {50, 40}}, white);  // 40 wide, 20 tall
    ASSERT_EQ(shapes.size(), 1u) << name;
    const auto& box = std::get<Box>(shapes[0].form);
    // The inset is 40 / 4 = 10 on both axes. Across, 10 + 10 = 20 and 50 - 10 = 40; down, 20 + 10
    // and 40 - 10 both give 30, so in this rectangle the box collapses to a flat line.
    expect_near(box.min, {20, 30}, name);  // a quarter of the width in from every side
    expect_near(box.max, {40, 30}, name);
    EXPECT_EQ(box.corner, 1);
    EXPECT_EQ(box.paint, Box::Paint::StrokeCentred);
    // The 40 wide rectangle reaches the upper limit of the base stroke.
    EXPECT_FLOAT_EQ(box.width, 2.4f);
  }
}

TEST(Icons, PlayTriangleAndItsOutlineWithTransparentColour) {
  // The outline is dropped for the colour value 0 but kept for 0x00FFFFFF, whose alpha is zero as
  // well. The choice therefore hangs on the whole value and not on alpha alone.
  for (auto [colour, outline] : {std::pair{white, 1.6f}, std::pair{icons::Colour{0}, 0.0f},
                                 std::pair{icons::Colour{0x00FFFFFFu}, 1.6f}}) {
    auto shapes = icons::recipe("play", square(10, 10, 20), colour);
    ASSERT_EQ(shapes.size(), 1u);
    const auto& triangle = std::get<icons::FilledPolygon>(shapes[0].form);
    ASSERT_EQ(triangle.points.size(), 3u);
    // The corners are the fractions (0.3, 0.2), (0.8, 0.5) and (0.3, 0.8) of a side of 20, moved
    // by the origin (10, 10): 10 + 0.3 * 20 = 16.
    expect_near(triangle.points[0], {16, 14}, "play a");
    expect_near(triangle.points[1], {26, 20}, "play b");
    expect_near(triangle.points[2], {16, 26}, "play c");
    EXPECT_FLOAT_EQ(triangle.outline, outline);
    EXPECT_EQ(shapes[0].colour, colour);
  }
}

TEST(Icons, WideRectanglesStretchFractionsButNotRadii) {
  const Rect wide{{0, 0}, {40, 20}};
  auto zoom = icons::recipe("zoom", wide, white);
  const auto& ring = std::get<icons::Ring>(zoom[0].form);
  // Each axis is scaled by its own length: 0.43 * 40 = 17.2 across and 0.42 * 20 = 8.4 down.
  expect_near(ring.centre, {17.2f, 8.4f}, "zoom centre");
  EXPECT_FLOAT_EQ(ring.radius, 8.0f);  // 0.2 of the width, also vertically

  for (const char* name : {"link", "link_track"}) {
    // Counted so that the checks inside the loop cannot pass merely because a recipe holds no box.
    int boxes = 0;
    for (const auto& shape : icons::recipe(name, wide, white))
      if (const auto* box = std::get_if<Box>(&shape.form)) {
        ++boxes;
        EXPECT_EQ(box->corner, name == std::string("link") ? 3 : 2) << name;  // from the height
        EXPECT_EQ(box->paint, Box::Paint::StrokeCentred);
      }
    EXPECT_EQ(boxes, 2) << name;
  }
}

TEST(Icons, LinesAreStrokesWithRoundEnds) {
  auto minus = icons::recipe("minus", square(0, 0, 16), white);
  // One line is three shapes: the segment, then a disc at either end. The discs have half the
  // stroke as radius, 1.3 / 2 = 0.65, which is what rounds the ends.
  ASSERT_EQ(minus.size(), 3u);
  const auto& segment = std::get<icons::Segment>(minus[0].form);
  EXPECT_FLOAT_EQ(segment.width, 1.3f);
  EXPECT_FLOAT_EQ(std::get<icons::Disc>(minus[1].form).radius, 0.65f);
  expect_near(std::get<icons::Disc>(minus[2].form).centre, segment.to, "end disc");

  // Never thinner than 1.4, also where the base stroke is 1.3.
  auto chevron = icons::recipe("triangle_down", square(0, 0, 16), white);
  // Two lines of three shapes each. The size is asserted first because the next line indexes into
  // the list.
  ASSERT_EQ(chevron.size(), 6u);
  EXPECT_FLOAT_EQ(std::get<icons::Segment>(chevron[0].form).width, 1.4f);
}

TEST(Icons, FadeKeyIsItsShadowOverADarkBackdrop) {
  auto key = icons::recipe("fade_key", square(0, 0, 30), white);
  auto shadow = icons::recipe("fade_key_shadow", square(0, 0, 30), white);
  // The shadow's shapes follow the backdrop in the same order, so shape i of the shadow is shape i
  // + 1 of the key. The loop below relies on this size.
  ASSERT_EQ(key.size(), shadow.size() + 1);
  // The backdrop keeps its own dark, slightly translucent colour although white was asked for;
  // only the shapes after it take the caller's colour.
  EXPECT_EQ(key[0].colour, IM_COL32(19, 19, 22, 215));
  EXPECT_EQ(std::get<Box>(key[0].form).paint, Box::Paint::Filled);
  EXPECT_EQ(std::get<Box>(key[0].form).corner, 6);
  for (std::size_t i = 0; i < shadow.size(); ++i) EXPECT_EQ(key[i + 1].colour, white);
  EXPECT_EQ(std::get<Box>(shadow[0].form).paint, Box::Paint::StrokeInside);
}

TEST(Icons, ComputedParts) {
  // Gear tooth 2 points straight down from the centre.
  auto gear = icons::recipe("gear", square(0, 0, 100), white);
  ASSERT_EQ(gear.size(), 9u);
  const auto& down = std::get<icons::Segment>(gear[3].form);
  // The centre is (50, 50) and y grows downwards, so this tooth reaches from 22 to 34 points below
  // it.
  expect_near(down.from, {50, 72}, "tooth from");
  expect_near(down.to, {50, 84}, "tooth to");

  // The lock's shackle runs from (0.31, 0.46) over the top to (0.69, 0.46).
  auto lock = icons::recipe("lock", square(0, 0, 100), white);
  const auto& shackle = std::get<icons::OpenPath>(lock[1].form);
  ASSERT_EQ(shackle.points.size(), 13u);
  expect_near(shackle.points.front(), {31, 46}, "shackle start");
  // Point 6 is the middle one of 13. Half the shackle's width is (69 - 31) / 2 = 19, and the arch
  // rises 1.4 times that: 46 - 26.6 = 19.4.
  expect_near(shackle.points[6], {50, 46 - 1.4f * 19}, "shackle top");
  expect_near(shackle.points.back(), {69, 46}, "shackle end");

  // The circular arrow: 22 lines of 23 points, then its head.
  auto arrow = icons::recipe("time_clear", square(0, 0, 100), white);
  // Every line brings its segment and two end discs, hence the factor 3; the head is the one shape
  // more.
  ASSERT_EQ(arrow.size(), 22u * 3 + 1);
  const auto& head = std::get<icons::FilledPolygon>(arrow.back().form);
  // The arc starts at -95 degrees, just left of the top, since y grows downwards. `p` is that
  // start, about (47.5, 26.1), on a circle of radius 29 around (50, 55). The tip lies 19 further
  // along the tangent, against the growing angle, at about (28.5, 27.8).
  const float a0 = -95.0f * 3.14159265f / 180;
  const Point p{50 + 29 * std::cos(a0), 55 + 29 * std::sin(a0)};
  expect_near(head.points[0], {p.x + 19 * std::sin(a0), p.y - 19 * std::cos(a0)}, "arrow tip");

  // The waveform's envelope falls to 0.2 at the ends, around the middle line.
  auto wave = icons::recipe("wave", {{0, 0}, {100, 50}}, white);
  const auto& points = std::get<icons::OpenPath>(wave[0].form).points;
  ASSERT_EQ(points.size(), 25u);
  // The middle line is 25 and the full swing 0.28 * 50 = 14. With sin(-18) about 0.75 and the
  // envelope at 0.2, the last point lies near 27.1.
  EXPECT_NEAR(points.back().y, 25 + 0.28f * 50 * std::sin(-18.0f) * 0.2f, 1e-3);
}

TEST(Icons, DrawingPaintsOnTheToolkitList) {
  ImGuiContext* context = ImGui::CreateContext();
  // Outside a frame the shared tessellation settings are not set up yet.
  ImGui::GetDrawListSharedData()->SetCircleTessellationMaxError(ImGui::GetStyle().CircleTessellationMaxError);
  ImDrawList painter(ImGui::GetDrawListSharedData());
  // A list made by hand has to be reset and given a clip rectangle before anything is added to it.
  painter._ResetForNewFrame();
  painter.PushClipRectFullScreen();
  for (const char* name : all_names) icons::draw(painter, square(0, 0, 24), name, white);
  // A lower bound for all the names together, so small changes to a recipe leave it standing.
  EXPECT_GT(painter.VtxBuffer.Size, 1000);
  ImGui::DestroyContext(context);
}

// An icon drawn again through what was kept of it adds the very vertices and
// indices a fresh painting adds, wherever the draw list stands; another
// rectangle, colour, name or way of drawing paints anew rather than copying.
TEST(Icons, KeptPaintingsAddWhatAFreshPaintingAdds) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetDrawListSharedData()->SetCircleTessellationMaxError(ImGui::GetStyle().CircleTessellationMaxError);
  // Runs `paint` on a new list and returns the vertices, flattened to floats, and the indices, so
  // that two paintings can be compared with plain equality.
  const auto painted = [](auto&& paint) {
    ImDrawList painter(ImGui::GetDrawListSharedData());
    painter._ResetForNewFrame();
    painter.PushClipRectFullScreen();
    // Set here explicitly so that the paintings start from the same flags; the case without
    // anti-aliasing changes them within `paint`, after the first rectangle.
    painter.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
    painter.AddRectFilled({0, 0}, {5, 5}, white, 2.0F);  // the list does not start empty
    paint(painter);
    std::vector<float> vertices;
    for (const ImDrawVert& v : painter.VtxBuffer) vertices.insert(vertices.end(), {v.pos.x, v.pos.y, v.uv.x, v.uv.y, static_cast<float>(v.col)});
    std::vector<unsigned> indices(painter.IdxBuffer.begin(), painter.IdxBuffer.end());
    return std::pair{vertices, indices};
  };
  struct Case {
    const char* what;
    const char* name;
    Rect rect;
    icons::Colour colour;
    bool without_anti_aliasing;
  };
  // The first case repeats what was kept; the others change one thing each, so a failure points at
  // the property that was not compared.
  const Case cases[] = {
      {"the same", "time_attacks", square(3, 4, 20), white, false},
      {"another rectangle", "time_attacks", square(40, 4, 20), white, false},
      {"another colour", "time_attacks", square(3, 4, 20), 0xFF2040FFu, false},
      {"another name", "zoom_toggle", square(3, 4, 20), white, false},
      {"another way of drawing", "time_attacks", square(3, 4, 20), white, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a new `kept`, filled by the same anti-aliased painting.
    icons::Painted kept;
    (void)painted([&](ImDrawList& painter) { icons::draw(painter, square(3, 4, 20), "time_attacks", white, kept); });
    // With nothing kept, the comparison below would only set one fresh painting against another.
    ASSERT_FALSE(kept.indices.empty());
    const auto fresh = painted([&](ImDrawList& painter) {
      if (c.without_anti_aliasing) painter.Flags = ImDrawListFlags_None;
      icons::draw(painter, c.rect, c.name, c.colour);
      // Drawn twice because the second copy stands further along in the list, where its indices
      // need another vertex offset than the first.
      icons::draw(painter, c.rect, c.name, c.colour);
    });
    const auto copied = painted([&](ImDrawList& painter) {
      if (c.without_anti_aliasing) painter.Flags = ImDrawListFlags_None;
      icons::draw(painter, c.rect, c.name, c.colour, kept);
      icons::draw(painter, c.rect, c.name, c.colour, kept);
    });
    EXPECT_EQ(copied.first, fresh.first) << c.what;
    EXPECT_EQ(copied.second, fresh.second) << c.what;
  }
  ImGui::DestroyContext(context);
}

}  // namespace icons_test_detail
