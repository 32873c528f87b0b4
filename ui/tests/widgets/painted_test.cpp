/*
 * Checks the painting helpers: colour arithmetic, mesh building, rounded and bevelled shapes, the
 * fader cap picture and label fitting. Colour and mesh functions are called directly. Shapes are
 * drawn inside a harness frame through `painted`, which returns the vertices they added, so tests
 * can compare positions, colours and texture corners without reading pixels.
 */
#include "davud/ui/widgets/painted.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "davud/ui/widgets/picture_ahead.h"
#include "davud/ui/widgets/text.h"
#include "widget_harness.h"

namespace painted_test_detail {

using namespace davud_ui::widgets;

TEST(PaintedColours, ShadeAndMix) {
  const Rgba c{100, 50, 200, 255};
  const struct {
    float t;
    Rgba want;
  } cases[] = {
      {0.0F, c},
      {1.0F, white},
      {-1.0F, black},
      {0.5F, {178, 153, 228, 255}},   // (100 + 255) / 2 + 0.5 truncated
      {-0.5F, {50, 25, 100, 255}},
      {2.0F, {255, 255, 255, 255}},   // kept within 0..255
  };
  // Positive t moves toward white and negative toward black, channel by channel: for 50 at 0.5,
  // (50 + 255) / 2 + 0.5 = 153. At t = 2 the channel 100 would reach 410 and is held at 255.
  for (const auto& k : cases) EXPECT_EQ(shade(c, k.t), k.want) << k.t;
  // Toward black moves a translucent colour's alpha toward 255 too.
  EXPECT_EQ(shade(Rgba{0, 0, 0, 0}, -1.0F), black);
}

TEST(PaintedColours, CornerRadius) {
  const struct {
    float r;
    int want;
  } cases[] = {{0.0F, 0}, {300.0F, 255}, {2.5F, 3}, {0.5F, 1}, {0.49F, 0}, {-3.0F, 0}, {NAN, 0}};
  // Halves round up, so 2.5 gives 3 while 0.49 gives 0. Negative and NaN radii give 0, and the
  // result stops at 255.
  for (const auto& k : cases) EXPECT_EQ(corner(k.r), k.want) << k.r;
}

TEST(PaintedColours, BrushedGreyNeverRedderThanBlue) {
  // Covers a full turn in half-degree steps; the offsets of -300 and 200 push the grey into both
  // ends of the channel range.
  for (int i = 0; i < 720; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 360.0F;
    for (float b : {-300.0F, -34.0F, 0.0F, 200.0F}) {
      const Rgba c = brushed(a, b);
      EXPECT_LE(c.r, c.b);
      EXPECT_LE(c.g, c.b);
      EXPECT_EQ(c.a, 255);
      // Red is three below blue and green one below before clamping, so a blue of 2 or less leaves
      // red at 0. The comparisons above allow equality because clamping can make channels meet.
      if (c.b <= 2) {
        EXPECT_EQ(c.r, 0);
      }
      if (c.b == 0) {
        EXPECT_EQ(c.g, 0);
      }
    }
  }
  // At a = -pi/4 the bright term peaks: 96 + 138 + 14 x f.
  const float a = -std::numbers::pi_v<float> / 4.0F;
  // Here f is about 0.178, so o = 96 + 138 + 2.49 truncated = 236 and the colour is (233, 235,
  // 236).
  const float f = 0.5F + 0.5F * std::cos(6.0F * a + 0.7F);
  const int o = static_cast<int>(96.0F + 138.0F + 14.0F * f);
  EXPECT_EQ(brushed(a, 0.0F), (Rgba{static_cast<std::uint8_t>(o - 3), static_cast<std::uint8_t>(o - 1),
                                    static_cast<std::uint8_t>(o), 255}));
}

TEST(PaintedMesh, QuadAppendsFourCornersAndTwoTriangles) {
  Mesh mesh;
  const Rgba tl{1, 0, 0, 255}, tr{2, 0, 0, 255}, bl{3, 0, 0, 255}, br{4, 0, 0, 255};
  quad(mesh, {10, 20, 30, 50}, tl, tr, bl, br);
  // A second quad shows that indices are offset by the vertices already in the mesh: its triangles
  // start at 4, not 0.
  quad(mesh, {0, 0, 1, 1}, tl, tr, bl, br);
  ASSERT_EQ(mesh.vertices.size(), 8U);
  EXPECT_EQ(mesh.vertices[1].x, 30);
  EXPECT_EQ(mesh.vertices[1].y, 20);
  EXPECT_EQ(mesh.vertices[2].x, 10);
  EXPECT_EQ(mesh.vertices[2].y, 50);
  EXPECT_EQ(mesh.vertices[3].colour, br);
  const std::vector<std::uint32_t> want{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7};
  EXPECT_EQ(mesh.indices, want);
}

// Runs `paint` on the window's draw list and hands the vertices it added.
template <class F>
std::vector<ImDrawVert> painted(widgets_test::Frames& frames, F&& paint) {
  std::vector<ImDrawVert> out;
  frames.frame([&] {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    // The window's list may already hold vertices, so copying starts where `paint` began. Copies
    // are needed because ImGui reuses the list for the next frame.
    const int first = list.VtxBuffer.Size;
    paint(list);
    for (int i = first; i < list.VtxBuffer.Size; ++i) out.push_back(list.VtxBuffer[i]);
  });
  return out;
}

// Reverses ImGui's default packing, with red in the lowest byte and alpha in the highest:
// 0xFF000001 is red 1, alpha 255.
Rgba unpack(ImU32 c) {
  return {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
          static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>(c >> 24)};
}

TEST(PaintedShapes, RoundedGradientRunsTopToBottomWithClearFringe) {
  widgets_test::Frames frames;
  const Rgba top{200, 100, 0, 255}, bottom{0, 100, 200, 255};
  const Rect rect{10, 10, 110, 60};
  const auto vertices = painted(frames, [&](ImDrawList& l) { rounded_vgradient(l, rect, 6.0F, top, bottom); });
  ASSERT_FALSE(vertices.empty());
  int fringe = 0;
  for (const ImDrawVert& v : vertices) {
    const Rgba c = unpack(v.col);
    // Vertices with zero alpha form the soft outer edge. They must be zero in all channels, and
    // are left out of the gradient check.
    if (c.a == 0) {
      ++fringe;
      EXPECT_EQ(c, (Rgba{0, 0, 0, 0}));
      continue;
    }
    // The gradient follows each vertex's own height: y = 35 lies halfway down 10..60, so t = 0.5.
    // The clamp covers vertices lying slightly outside the rect.
    float t = std::clamp((v.pos.y - rect.top) / rect.height(), 0.0F, 1.0F);
    EXPECT_EQ(c, mix(top, bottom, t)) << v.pos.y;
    if (v.pos.y == rect.top) {
      EXPECT_EQ(c, top);
    }
  }
  EXPECT_GT(fringe, 0);
}

TEST(PaintedShapes, BevelHighlightNeedsRoomAndAnUnpressedFace) {
  widgets_test::Frames frames;
  // A highlight line is one more shape after the face; count shapes by the
  // highlight's colour.
  auto highlight_drawn = [&](float width, float radius, bool pressed) {
    const auto v = painted(frames, [&](ImDrawList& l) {
      bevel_face(l, {0, 0, width, 20}, radius, {120, 120, 120, 255}, pressed);
    });
    for (const ImDrawVert& x : v) {
      // These equal channels are white at alpha 30 after premultiplying, a colour the opaque 120
      // grey face doesn't use.
      if (x.col == packed({30, 30, 30, 30})) return true;
    }
    return false;
  };
  const struct {
    float width;
    float radius;
    bool pressed;
    bool want;
  } cases[] = {
      {14.0F, 5.0F, false, false},  // inner width 12 = 2 x 5 + 2
      {15.0F, 5.0F, false, true},   // one point wider
      {60.0F, 5.0F, true, false},   // pressed faces never have one
      {60.0F, 0.0F, false, true},
  };
  // The highlight needs an inner width, two less than the full width, greater than 2 x radius + 2.
  // With radius 0 and width 60 that is 58 against 2.
  for (const auto& c : cases) EXPECT_EQ(highlight_drawn(c.width, c.radius, c.pressed), c.want) << c.width;
}

TEST(FaderCapPicture, EmbeddedPictureHasTheCapLayout) {
  const std::optional<Picture> picture = decode_premultiplied(fader_cap_png());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 176);
  EXPECT_EQ(picture->height, 272);
  // Pixels are four bytes each, row after row, with alpha last: (88, 39) is at (39 x 176 + 88) x 4
  // + 3 = 27811.
  auto alpha = [&](int x, int y) { return picture->rgba[(static_cast<std::size_t>(y) * 176 + x) * 4 + 3]; };
  // Along the probed lines the cap is opaque on rows 39 to 225 and columns 38 to 137, and the next
  // pixel outside is fully clear. That makes it 100 pixels wide, which the scaling tests below
  // rely on.
  EXPECT_EQ(alpha(88, 39), 255);
  EXPECT_EQ(alpha(88, 225), 255);
  EXPECT_EQ(alpha(38, 132), 255);
  EXPECT_EQ(alpha(137, 132), 255);
  EXPECT_EQ(alpha(88, 38), 0);
  EXPECT_EQ(alpha(88, 226), 0);
  EXPECT_EQ(alpha(37, 132), 0);
  EXPECT_EQ(alpha(138, 132), 0);
  // The grip line is darkest on row 132.
  auto red = [&](int y) { return picture->rgba[(static_cast<std::size_t>(y) * 176 + 88) * 4]; };
  for (int y = 120; y < 145; ++y) {
    if (y != 132) {
      EXPECT_GT(red(y), red(132)) << y;
    }
  }
  EXPECT_FALSE(decode_premultiplied(std::span<const unsigned char>()));
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  // These bytes begin like a PNG but hold no picture, so matching the first four bytes isn't
  // enough to succeed.
  EXPECT_FALSE(decode_premultiplied(junk));
}

// Decoded ahead on a thread or when taken again, a picture is what decoding
// it here gives, and bytes that are no picture give none either way.
TEST(FaderCapPicture, DecodedAheadIsDecodedAlike) {
  const std::optional<Picture> here = decode_premultiplied(fader_cap_png());
  ASSERT_TRUE(here);
  PictureAhead ahead(fader_cap_png());
  // The second take must give the full picture again, not an emptied result.
  for (int take = 0; take < 2; ++take) {
    const std::optional<Picture> got = ahead.take();
    ASSERT_TRUE(got) << take;
    EXPECT_EQ(got->width, here->width);
    EXPECT_EQ(got->height, here->height);
    EXPECT_EQ(got->rgba, here->rgba) << take;
  }
  // Static storage keeps the bytes alive for the whole run, whichever thread reads them.
  static const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  PictureAhead none(junk);
  EXPECT_FALSE(none.take());
  EXPECT_FALSE(none.take());
}

TEST(FaderCapPicture, TextureIsLoadedOncePerContext) {
  widgets_test::Frames frames;
  std::shared_ptr<PictureTexture> first, second;
  frames.frame([&] { first = cap_texture(frames.kit()); });
  frames.frame([&] { second = cap_texture(frames.kit()); });
  ASSERT_TRUE(first);
  // Comparing shared pointers compares addresses, so both frames must have got the very same
  // texture object.
  EXPECT_EQ(first, second);
}

TEST(FaderCapPicture, UprightCapIsScaledFromTheRectWidth) {
  widgets_test::Frames frames;
  // A 25-point wide rect draws a 44 x 68 point cap from y - 32.5 to y + 35.5.
  const auto v = painted(frames, [&](ImDrawList& l) { chrome_cap(frames.kit(), l, {100, 0, 125, 48}, 200.0F); });
  // Four vertices are one textured rectangle. The cap's 100 pixels fit 25 points, a scale of 0.25,
  // so the 176 x 272 picture covers 44 x 68 points.
  ASSERT_EQ(v.size(), 4U);
  float x0 = 1e9F, x1 = -1e9F, y0 = 1e9F, y1 = -1e9F;
  for (const ImDrawVert& x : v) {
    x0 = std::min(x0, x.pos.x), x1 = std::max(x1, x.pos.x);
    y0 = std::min(y0, x.pos.y), y1 = std::max(y1, x.pos.y);
  }
  // The picture is centred on the rect, whose middle is (100 + 125) / 2 = 112.5; the rect's top
  // and bottom play no part in where it lands.
  EXPECT_FLOAT_EQ(x0, 112.5F - 22.0F);
  EXPECT_FLOAT_EQ(x1, 112.5F + 22.0F);
  EXPECT_FLOAT_EQ(y0, 200.0F - 32.5F);
  EXPECT_FLOAT_EQ(y1, 200.0F + 35.5F);
}

TEST(FaderCapPicture, TurnedCapPutsThePictureTopAlongTheLeftEdge) {
  widgets_test::Frames frames;
  const auto v =
      painted(frames, [&](ImDrawList& l) { chrome_cap_across(frames.kit(), l, {0, 100, 48, 125}, 50.0F); });
  // The rect's height now sets the scale, again 25 / 100, and the picture's sides swap: 68 wide
  // from 50 - 32.5 = 17.5, and 44 high around y = 112.5.
  ASSERT_EQ(v.size(), 4U);
  // top-left, top-right, bottom-right, bottom-left with their texture corners
  const struct {
    float x, y, u, w;
  } want[] = {{17.5F, 90.5F, 1, 0}, {85.5F, 90.5F, 1, 1}, {85.5F, 134.5F, 0, 1}, {17.5F, 134.5F, 0, 0}};
  // The vertex order matters. Both left corners have w = 0, the top of the picture, which shows a
  // turn rather than a stretch.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].pos.x, want[i].x) << i;
    EXPECT_FLOAT_EQ(v[i].pos.y, want[i].y) << i;
    EXPECT_FLOAT_EQ(v[i].uv.x, want[i].u) << i;
    EXPECT_FLOAT_EQ(v[i].uv.y, want[i].w) << i;
  }
}

TEST(PaintedShapes, RaisedKeyFaceColour) {
  widgets_test::Frames frames;
  const Rgba a{100, 100, 100, 255}, b{200, 0, 50, 255};
  Rgba same, mixed, hovered;
  frames.frame([&] {
    ImDrawList& l = *ImGui::GetWindowDrawList();
    // raised_key returns the face colour it used, the even mix of its two colours: (100 + 200) / 2
    // = 150 for red. Hovering moves that 7 % toward white.
    same = raised_key(l, {0, 0, 20, 20}, a, a, false);
    mixed = raised_key(l, {0, 0, 20, 20}, a, b, false);
    hovered = raised_key(l, {0, 0, 20, 20}, a, b, true);
  });
  EXPECT_EQ(same, a);
  EXPECT_EQ(mixed, (Rgba{150, 50, 75, 255}));
  EXPECT_EQ(hovered, mix(mixed, white, 0.07F));
}

// A label too wide for its face is drawn smaller, half a point at a time,
// down to the least size; one that fits keeps its size.
TEST(FittedText, ShrinksToTheRoomDownToTheLeast) {
  widgets_test::Frames frames;
  frames.frame([] {
    const std::string_view word = "Count-In";
    const float wide = text_size(Family::Bold, 10.0F, word).first;
    EXPECT_EQ(fitted_size(Family::Bold, 10.0F, word, wide + 1.0F, 7.0F), 10.0F);
    // The size must fit, yet half a point more must not, so the result is the largest half-point
    // step that fits.
    const float fitted = fitted_size(Family::Bold, 10.0F, word, wide * 0.85F, 7.0F);
    EXPECT_LT(fitted, 10.0F);
    EXPECT_LE(text_size(Family::Bold, fitted, word).first, wide * 0.85F);
    EXPECT_GT(text_size(Family::Bold, fitted + 0.5F, word).first, wide * 0.85F) << "no smaller than needed";
    // One point of room can't hold the word even at 7.0, and the size still stops there, so a
    // label can overflow its room.
    EXPECT_EQ(fitted_size(Family::Bold, 10.0F, word, 1.0F, 7.0F), 7.0F);
  });
}

}  // namespace painted_test_detail
