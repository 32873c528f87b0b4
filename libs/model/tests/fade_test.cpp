// Fade gain curves, the curvature solvers, shape ids and the fade's JSON form.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "davud/model/fade.h"

namespace fade_test {

using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::clip::from_id;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The five shapes the JSON reader accepts. The loops below cover what is listed here, so a new
// shape has to be added by hand.
constexpr FadeShape kShapes[] = {FadeShape::Linear, FadeShape::EqualPower, FadeShape::SCurve,
                                 FadeShape::Exponential, FadeShape::Logarithmic};

// The length plays no part in these checks, because gain() takes the position as a fraction, 0 at
// the start and 1 at the end.
Fade fade(FadeShape shape, float curvature) { return Fade{100, shape, curvature}; }

// Equality is exact on purpose: any shape and curvature, even one out of range or NaN, must give
// precisely 0 and 1 at the ends. Positions outside the fade hold the nearest end, and a NaN
// position counts as the start.
TEST(FadeGain, EndPointsNeverMove) {
  for (FadeShape shape : kShapes) {
    for (float c : {-7.0F, -1.0F, -0.3F, 0.0F, 0.6F, 1.0F, 3.0F, kNaN, kInf}) {
      const Fade f = fade(shape, c);
      for (float x : {-1.0F, 0.0F, kNaN, -kInf}) EXPECT_EQ(f.gain(x), 0.0F) << int(shape) << " c " << c << " x " << x;
      for (float x : {1.0F, 1.5F, kInf}) EXPECT_EQ(f.gain(x), 1.0F) << int(shape) << " c " << c << " x " << x;
    }
  }
}

TEST(FadeGain, Table) {
  struct Case {
    FadeShape shape;
    float curvature;
    float x;
    float gain;
  };
  // The expected numbers follow one rule: the base gain g has odds g / (1 - g), and curvature c
  // multiplies them by 16 to the power c. Linear at 0.5 has odds 1, so c = 0.5 gives odds 4 and
  // gain 4/5. Exponential at 0.5 is 0.125 with odds 1/7; c = 1 makes that 16/7, a gain of 16/23.
  // Curvature is limited to -1..1, but a non-finite one counts as 0, so minus infinity does not
  // become -1.
  const std::vector<Case> cases = {
      {FadeShape::Linear, 0.0F, 0.5F, 0.5F},
      {FadeShape::EqualPower, 0.0F, 0.5F, 0.70710677F},
      {FadeShape::SCurve, 0.0F, 0.5F, 0.5F},
      {FadeShape::Exponential, 0.0F, 0.5F, 0.125F},
      {FadeShape::Logarithmic, 0.0F, 0.5F, 0.875F},
      {FadeShape::Linear, 1.0F, 0.5F, 16.0F / 17.0F},
      {FadeShape::Linear, 0.5F, 0.5F, 0.8F},
      {FadeShape::Linear, -1.0F, 0.5F, 1.0F / 17.0F},
      {FadeShape::Exponential, 1.0F, 0.5F, 0.6956522F},
      {FadeShape::Logarithmic, -1.0F, 0.5F, 0.3043478F},
      {FadeShape::EqualPower, -1.0F, 0.5F, 0.131106F},
      // Out-of-range and non-finite curvatures.
      {FadeShape::Linear, 3.0F, 0.5F, 16.0F / 17.0F},
      {FadeShape::Linear, -7.0F, 0.5F, 1.0F / 17.0F},
      {FadeShape::Exponential, kNaN, 0.5F, 0.125F},
      {FadeShape::Exponential, -kInf, 0.5F, 0.125F},
      // Base curves away from the midpoint.
      {FadeShape::Linear, 0.0F, 0.25F, 0.25F},
      {FadeShape::EqualPower, 0.0F, 0.25F, 0.38268343F},
      {FadeShape::SCurve, 0.0F, 0.25F, 0.14644662F},
      {FadeShape::Exponential, 0.0F, 0.25F, 0.015625F},
      {FadeShape::Logarithmic, 0.0F, 0.25F, 0.578125F},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(fade(c.shape, c.curvature).gain(c.x), c.gain, 1e-6F)
        << davud_model::clip::name(c.shape) << " c " << c.curvature << " x " << c.x;
  }
}

TEST(FadeCurvature, MidpointSolver) {
  struct Case {
    FadeShape shape;
    float own;
    float wanted;
    float curvature;
  };
  // The solver runs the gain rule backwards from the shape's base gain at 0.5. With a finite
  // wanted gain the fade's own curvature is ignored: Exponential with 0.7 still answers 0 for
  // 0.125. With a non-finite one the own curvature comes back as gain() would use it, so 5 returns
  // as 1 and NaN as 0.
  const std::vector<Case> cases = {
      {FadeShape::EqualPower, 0.0F, 0.70710677F, 0.0F},
      {FadeShape::Exponential, 0.7F, 0.125F, 0.0F},
      {FadeShape::Linear, 0.0F, 16.0F / 17.0F, 1.0F},
      {FadeShape::Linear, 0.0F, 0.0F, -1.0F},  // counts as 0.001
      {FadeShape::Linear, 0.0F, 1.0F, 1.0F},   // counts as 0.999
      // A gain that is not finite stands for the fade's own midpoint gain.
      {FadeShape::SCurve, 0.4F, kNaN, 0.4F},
      {FadeShape::Logarithmic, -0.65F, kInf, -0.65F},
      {FadeShape::Linear, 5.0F, kNaN, 1.0F},
      {FadeShape::EqualPower, kNaN, kNaN, 0.0F},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(fade(c.shape, c.own).curvature_for_midpoint_gain(c.wanted), c.curvature, 2e-6F)
        << davud_model::clip::name(c.shape) << " own " << c.own << " wanted " << c.wanted;
  }
}

TEST(FadeCurvature, SolverRoundTripsThroughGain) {
  for (FadeShape shape : kShapes) {
    for (float x : {0.1F, 0.3F, 0.5F, 0.8F, 0.95F}) {
      for (float t : {0.05F, 0.2F, 0.5F, 0.7F, 0.9F}) {
        const Fade f = fade(shape, 0.0F);
        const float base = f.gain(x);
        // Leaves out bases at the edge of the solver's gain range. Logarithmic at 0.95, for
        // example, has a base gain of 0.999875.
        if (base <= 0.001F || base >= 0.999F) continue;
        const float c = f.curvature_for_gain_at(x, t);
        ASSERT_TRUE(std::isfinite(c));
        // A result at the limit means the wanted gain may be out of reach, so there is nothing to
        // compare. Linear at 0.1 has odds 1/9, and a gain of 0.9 needs odds 9, a factor of 81
        // where 16 is the most; curvature 1 reaches just 0.64.
        if (c <= -1.0F || c >= 1.0F) continue;
        EXPECT_NEAR(fade(shape, c).gain(x), t, 1e-5F) << davud_model::clip::name(shape) << " x " << x << " t " << t;
      }
    }
  }
  // Non-finite inputs stand for 0.5; the fade's own curvature is not consulted.
  EXPECT_NEAR(fade(FadeShape::Linear, 0.9F).curvature_for_gain_at(kNaN, kNaN), 0.0F, 1e-7F);
  // Exact equality holds because the result is cut off at the limit, not computed to land near it.
  EXPECT_EQ(fade(FadeShape::Linear, 0.0F).curvature_for_gain_at(0.5F, 0.9999F), 1.0F);
}

TEST(FadeShapeId, Labels) {
  struct Case {
    std::string id;
    std::optional<FadeShape> shape;
  };
  // Case is ignored, and the words may be joined by a space, an underscore, a hyphen or nothing.
  // Other separators and shortened names give no shape. This is looser than the JSON reader, which
  // refuses both "Equal Power" and "linear".
  for (const Case& c : std::vector<Case>{
           {"Linear", FadeShape::Linear},
           {"Equal Power", FadeShape::EqualPower},
           {"equal_power", FadeShape::EqualPower},
           {"EQUAL-POWER", FadeShape::EqualPower},
           {"EqualPower", FadeShape::EqualPower},
           {"s curve", FadeShape::SCurve},
           {"S_CURVE", FadeShape::SCurve},
           {"S-Curve", FadeShape::SCurve},
           {"exponential", FadeShape::Exponential},
           {"Logarithmic", FadeShape::Logarithmic},
           {"", std::nullopt},
           {"lin", std::nullopt},
           {"equal.power", std::nullopt},
           {"log", std::nullopt},
       }) {
    EXPECT_EQ(from_id<FadeShape>(c.id), c.shape) << c.id;
  }
}

TEST(FadeJson, Forms) {
  using davud_json::from_text;
  EXPECT_EQ(davud_json::to_text(Fade{4800, FadeShape::EqualPower, 0.0F}, davud_json::Layout::Compact),
            R"({"len":4800,"shape":"EqualPower","curvature":0.0})");
  // A NaN curvature is written as 0.0, which is also how gain() treats it, so the stored fade
  // sounds the same.
  EXPECT_EQ(davud_json::to_text(Fade{1, FadeShape::SCurve, kNaN}, davud_json::Layout::Compact),
            R"({"len":1,"shape":"SCurve","curvature":0.0})");
  EXPECT_EQ(from_text<Fade>(R"({"len":10,"shape":"Linear"})"), (Fade{10, FadeShape::Linear, 0.0F}));
  EXPECT_EQ(from_text<Fade>(R"([10,"Logarithmic"])"), (Fade{10, FadeShape::Logarithmic, 0.0F}));
  EXPECT_EQ(from_text<Fade>(R"([10,"Logarithmic",-0.35])"), (Fade{10, FadeShape::Logarithmic, -0.35F}));
  // Keys may come in any order, unknown ones are skipped, and a shape may also be an object with
  // its name as the key and null as the value. The reader keeps a curvature of 2 and a negative
  // length as they are; the curvature is limited when the gain is worked out.
  EXPECT_EQ(from_text<Fade>(R"({"curvature":2,"x":[],"shape":{"SCurve":null},"len":-3})"),
            (Fade{-3, FadeShape::SCurve, 2.0F}));

  struct Bad {
    std::string text;
    std::string error;
  };
  // text() adds the position to the message, so these strings also fix where an error is reported.
  // A missing field is noticed at the closing brace, column 18 in the first case; a duplicate at
  // the end of the second key; a bad value at its own last character.
  for (const Bad& b : std::vector<Bad>{
           {R"({"shape":"Linear"})", "missing field `len` at line 1 column 18"},
           {R"({"len":1})", "missing field `shape` at line 1 column 9"},
           {R"({"len":1,"shape":"Linear","len":2})", "duplicate field `len` at line 1 column 31"},
           {R"({"len":1,"shape":"Equal Power"})",
            "unknown variant `Equal Power`, expected one of `Linear`, `EqualPower`, `SCurve`, `Exponential`, "
            "`Logarithmic` at line 1 column 30"},
           {R"({"len":1,"shape":"linear"})", "unknown variant `linear`, expected one of `Linear`, `EqualPower`, "
                                             "`SCurve`, `Exponential`, `Logarithmic` at line 1 column 25"},
           {R"([1])", "invalid length 1, expected struct Fade with 3 elements at line 1 column 3"},
           {R"("Linear")", "invalid type: string \"Linear\", expected struct Fade at line 1 column 8"},
           {R"({"len":1.5,"shape":"Linear"})", "invalid type: floating point `1.5`, expected i64 at line 1 column 10"},
       }) {
    const auto read = from_text<Fade>(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error().text(), b.error);
  }
}

}  // namespace fade_test
