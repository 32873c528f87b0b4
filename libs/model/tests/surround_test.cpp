// Surround panning: from a stereo pan, the repair, equality and stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "davud/model/surround.h"
#include "mixer_test_support.h"

namespace surround_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::mixer::SurroundPan;

// Builds SurroundPan values by hand, from a stereo pan or from JSON text, and compares them with
// the expected result. Reading and repair are separate steps: text is taken with its numbers as
// written, and sanitize then brings the fields into range. Most checks use the type's own
// equality, under which NaN differs from itself and -0.0 equals 0.0.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::nanf("");

TEST(SurroundPan, FromStereo) {
  // Each pair is the pan given and the x expected. A finite pan is held to -1..1, so 3 gives 1,
  // but an infinite one goes to the centre like NaN: kInf gives 0, not 1.
  const std::pair<float, float> cases[] = {{0.25F, 0.25F}, {-3.0F, -1.0F}, {3.0F, 1.0F}, {kNan, 0.0F},
                                           {kInf, 0.0F},   {-kInf, 0.0F},  {-1.0F, -1.0F}};
  for (const auto& [pan, x] : cases) {
    SurroundPan expected;
    expected.x = x;
    EXPECT_EQ(SurroundPan::from_stereo(pan), expected) << pan;
  }
  const SurroundPan p = SurroundPan::from_stereo(0.25F);
  EXPECT_EQ(p.y, 1.0F);
  EXPECT_EQ(p.center, 100.0F);
  EXPECT_EQ(p.lfe_db, -144.0F);
}

TEST(SurroundPan, Sanitize) {
  // Every field lies outside its range and stops at the nearer end: x and y at 1 and -1, z at 0,
  // divergence at 1, center at 100, lfe_db at 12.
  SurroundPan wild{3.0F, -7.0F, -1.0F, 2.0F, 150.0F, 20.0F};
  wild.sanitize();
  EXPECT_EQ(wild, (SurroundPan{1.0F, -1.0F, 0.0F, 1.0F, 100.0F, 12.0F}));

  SurroundPan broken{kNan, kInf, kNan, -kInf, kNan, -200.0F};
  broken.sanitize();
  EXPECT_EQ(broken, (SurroundPan{0.0F, 1.0F, 0.0F, 0.0F, 100.0F, -144.0F}));

  // In range: unchanged bit for bit (a -0.0 stays -0.0).
  const SurroundPan in_range{-0.0F, 0.5F, 1.0F, 0.125F, 0.0F, 12.0F};
  SurroundPan copy = in_range;
  copy.sanitize();
  // Compares bytes, because == would miss a lost sign on the zero.
  EXPECT_EQ(std::memcmp(&copy, &in_range, sizeof copy), 0);
  // Both axes at their limit stay put: x and y are clamped separately, not to a circle.
  SurroundPan corner{1.0F, 1.0F, 0.0F, 0.0F, 100.0F, -144.0F};
  corner.sanitize();
  EXPECT_EQ(corner.x, 1.0F);
  EXPECT_EQ(corner.y, 1.0F);
}

TEST(SurroundPan, Equality) {
  SurroundPan a;
  a.z = kNan;
  const SurroundPan b = a;
  EXPECT_NE(a, b);
  SurroundPan zero;
  zero.x = -0.0F;
  EXPECT_EQ(zero, SurroundPan{});
}

TEST(SurroundPan, JsonForm) {
  EXPECT_EQ(compact(SurroundPan{}), R"({"x":0.0,"y":1.0,"z":0.0,"divergence":0.0,"center":100.0,"lfe_db":-144.0})");
  EXPECT_EQ(read_ok<SurroundPan>("{}"), SurroundPan{});
  SurroundPan left;
  left.x = -0.5F;
  EXPECT_EQ(read_ok<SurroundPan>(R"({"x": -0.5})"), left);
  EXPECT_EQ(read_ok<SurroundPan>(R"({"x": -0.5, "w": [1, {}]})"), left);
  SurroundPan front;
  front.x = 0.5F;
  front.y = 0.0F;
  EXPECT_EQ(read_ok<SurroundPan>("[0.5, 0]"), front);
  // Read as they are; the repair clamps.
  EXPECT_EQ(read_ok<SurroundPan>(R"({"center": 500})").center, 500.0F);
  EXPECT_EQ(error_of<SurroundPan>(R"({"x": 1, "x": 2})"), "duplicate field `x`");
  EXPECT_EQ(error_of<SurroundPan>("[1, 2, 3, 4, 5, 6, 7]"), "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(error_of<SurroundPan>(R"({"x": "left"})"), "invalid type: string \"left\", expected f32");
  EXPECT_EQ(error_of<SurroundPan>(R"({"x": null})"), "invalid type: null, expected f32");
  EXPECT_EQ(error_of<SurroundPan>("true"), "invalid type: boolean `true`, expected struct SurroundPan");

  const SurroundPan odd{0.1F, -0.3F, 0.7F, 0.35F, 12.5F, -3.25F};
  EXPECT_EQ(read_ok<SurroundPan>(compact(odd)), odd);
  // Not finite: written as the field's default, so the text always reads back.
  SurroundPan broken;
  broken.center = kNan;
  // Comes back as the default -144, not as the upper limit 12.
  broken.lfe_db = kInf;
  EXPECT_EQ(read_ok<SurroundPan>(compact(broken)), SurroundPan{});
}

}  // namespace surround_test
