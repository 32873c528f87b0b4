// A clip's level envelope and its linear gain with fades; the fade curves
// are checked against sox's own fades of a constant signal.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "davud/model/clip.h"
#include "tool_runner.h"

namespace clip_gain_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_model::clip::EnvelopeCursor;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::clip::GainPoint;

// The clip starts at 0, is 1000 long and keeps the default level of 0 dB without fades, so a
// fade-out of 100 begins at position 900 in the cases below.
Clip with_envelope(std::vector<GainPoint> env) {
  Clip c = Clip::audio(ClipId{1}, "a", SourceId{2}, 0, 0, 1000);
  c.gain_env = std::move(env);
  return c;
}

TEST(ClipEnvelope, ValueAtPositions) {
  struct Case {
    std::vector<GainPoint> env;
    std::int64_t pos;
    float db;
  };
  const std::vector<GainPoint> ramp = {{0, 0.0F}, {100, -12.0F}};
  // Two points at the same position make a step: position 0 itself takes the first value, 0 dB,
  // and the ramp after it starts from the second, so position 1 gives -12 + 18 / 100 = -11.82 dB.
  const std::vector<GainPoint> doubled = {{0, 0.0F}, {0, -12.0F}, {100, 6.0F}};
  // Between two points the level runs in a straight line in dB: a quarter of the way down the ramp
  // is -3 dB. Before the first and after the last point their levels hold, and an empty envelope
  // adds 0 dB.
  for (const Case& c : std::vector<Case>{
           {{}, 50, 0.0F},
           {{{100, -6.0F}}, -1000, -6.0F},
           {{{100, -6.0F}}, 100, -6.0F},
           {{{100, -6.0F}}, 5000, -6.0F},
           {ramp, 50, -6.0F},
           {ramp, 0, 0.0F},
           {ramp, -10, 0.0F},
           {ramp, 100, -12.0F},
           {ramp, 1000, -12.0F},
           {ramp, 25, -3.0F},
           {doubled, 0, 0.0F},
           {doubled, 1, -11.82F},
           {doubled, 100, 6.0F},
       }) {
    EXPECT_NEAR(with_envelope(c.env).env_db_at(c.pos), c.db, 1e-5F) << "at " << c.pos;
  }
}

TEST(ClipGain, LevelEnvelopeAndFades) {
  struct Case {
    float gain_db;
    std::vector<GainPoint> env;
    Fade in;
    Fade out;
    std::int64_t pos;
    float gain;
  };
  // A default fade has length 0 and leaves the gain alone everywhere, even outside the clip. A
  // fade with a length is silent beyond its outer end, as positions -20 and 1200 show.
  const Fade none{};
  // Level and envelope add up in dB before conversion, so -3 and -3 give 10^(-6/20) = 0.5011872.
  // From -144 dB down, and for NaN, the gain is exactly 0. The 60 dB case stops at 251.18864,
  // which is 48 dB. In the last case the fades overlap and multiply: 700/800 = 0.875 for the
  // linear one, and (300/400)^3 = 0.421875 for the exponential one.
  for (const Case& c : std::vector<Case>{
           {0.0F, {}, none, none, 500, 1.0F},
           {0.0F, {}, none, none, -500, 1.0F},  // outside the clip without fades: the level gain
           {-6.0F, {}, none, none, 500, 0.5011872F},
           {-144.0F, {}, none, none, 500, 0.0F},
           {-200.0F, {}, none, none, 500, 0.0F},
           {60.0F, {}, none, none, 500, 251.18864F},
           {std::numeric_limits<float>::quiet_NaN(), {}, none, none, 500, 0.0F},
           {-3.0F, {{0, -3.0F}}, none, none, 500, 0.5011872F},
           {0.0F, {{0, -150.0F}}, none, none, 500, 0.0F},
           {0.0F, {}, {100, FadeShape::Linear, 0.0F}, none, 0, 0.0F},
           {0.0F, {}, {100, FadeShape::EqualPower, 0.5F}, none, 0, 0.0F},
           {0.0F, {}, {100, FadeShape::Linear, 0.0F}, none, 25, 0.25F},
           {0.0F, {}, {100, FadeShape::Linear, 0.0F}, none, 100, 1.0F},
           {0.0F, {}, {100, FadeShape::Linear, 0.0F}, none, -20, 0.0F},
           {0.0F, {}, none, {100, FadeShape::Linear, 0.0F}, 900, 1.0F},
           {0.0F, {}, none, {100, FadeShape::Linear, 0.0F}, 950, 0.5F},
           {0.0F, {}, none, {100, FadeShape::Linear, 0.0F}, 1000, 0.0F},
           {0.0F, {}, none, {100, FadeShape::Linear, 0.0F}, 1200, 0.0F},
           {-6.0F, {}, {800, FadeShape::Linear, 0.0F}, {400, FadeShape::Exponential, 0.0F}, 700,
            0.5011872F * 0.875F * 0.421875F},
       }) {
    Clip clip = with_envelope(c.env);
    clip.gain_db = c.gain_db;
    // The tolerance grows with the gain; the fixed part leaves some room where the expected gain
    // is 0.
    EXPECT_NEAR(clip.gain_at_with_fades(c.pos, c.in, c.out), c.gain, c.gain * 1e-6F + 1e-7F)
        << "level " << c.gain_db << " at " << c.pos;
    clip.fade_in = c.in;
    clip.fade_out = c.out;
    // The clip's own fades are set only after the first check, so that check depends on the
    // arguments alone. With the same fades stored, both calls must agree to the bit.
    EXPECT_EQ(clip.gain_at(c.pos), clip.gain_at_with_fades(c.pos, c.in, c.out));
  }
}

TEST(ClipGain, FadeOutMirrorsFadeIn) {
  for (FadeShape shape : {FadeShape::Linear, FadeShape::EqualPower, FadeShape::SCurve, FadeShape::Exponential,
                          FadeShape::Logarithmic}) {
    Clip clip = with_envelope({});
    // Two fades of 300 in a clip of 1000 do not meet, so each position sees one curve and the
    // other factor is 1. The curvature is not zero so that a bend turned the wrong way would show.
    clip.fade_in = clip.fade_out = Fade{300, shape, -0.4F};
    for (std::int64_t d = 0; d <= 300; d += 7) {
      EXPECT_EQ(clip.gain_at(d), clip.gain_at(clip.length - d)) << int(shape) << " " << d;
    }
  }
}

TEST(ClipGain, CursorGivesTheSameGainsAsAFreshLookup) {
  std::mt19937_64 random(7);
  std::vector<GainPoint> env;
  std::int64_t at = -50;
  for (int i = 0; i < 400; ++i) {
    // Steps of 0 to 39 keep the points in ascending order.
    at += static_cast<std::int64_t>(random() % 40);  // repeated positions included
    env.emplace_back(at, static_cast<float>(random() % 4000) / 100.0F - 30.0F);
  }
  Clip clip = with_envelope(env);
  clip.length = at + 100;
  clip.fade_in = {50, FadeShape::SCurve, 0.3F};
  clip.fade_out = {70, FadeShape::Logarithmic, 0.0F};
  // One cursor serves both calls at every position, so whatever it remembers from the last lookup
  // carries over. It may change the cost of a lookup but never the result, hence the exact
  // comparisons.
  EnvelopeCursor cursor;
  // A playhead moving forward sample by sample, then a jump back and a jump ahead.
  std::vector<std::int64_t> positions;
  for (std::int64_t p = -100; p < at + 150; ++p) positions.push_back(p);
  for (std::int64_t p : {std::int64_t{5}, at - 3, std::int64_t{-70}, at + 10'000, std::int64_t{300}}) positions.push_back(p);
  for (std::int64_t p : positions) {
    ASSERT_EQ(clip.env_db_at(p, cursor), clip.env_db_at(p)) << p;
    ASSERT_EQ(clip.gain_at(p, cursor), clip.gain_at(p)) << p;
  }
  // The envelope has 400 points, so this cursor points far past its end, as one kept from a longer
  // envelope would. The lookup has to recover and not index with it.
  EnvelopeCursor wild{123456};
  EXPECT_EQ(clip.gain_at(40, wild), clip.gain_at(40));
}

// sox's fades of a constant signal: "t" is linear, "q" a quarter sine and
// "h" a half cosine, the same curves as three of the fade shapes. The other
// two shapes are cubic curves that sox does not make.
TEST(ClipGain, FadesAgreeWithSox) {
  davud_model_test::require_tool("/usr/bin/sox");
  constexpr std::int64_t kLength = 4800;
  constexpr std::int64_t kFadeIn = 1000;
  constexpr std::int64_t kFadeOut = 1500;
  constexpr float kLevel = 0.5F;
  const std::vector<float> constant(kLength, kLevel);
  std::string bytes(constant.size() * sizeof(float), '\0');
  // The floats are written in the machine's own byte order, which is how sox reads raw f32 unless
  // told otherwise.
  std::memcpy(bytes.data(), constant.data(), bytes.size());
  const auto input = davud_model_test::scratch("fade_constant.f32");
  davud_model_test::write_file(input, bytes);

  struct Case {
    FadeShape shape;
    const char* sox_type;
  };
  for (const Case& c : {Case{FadeShape::Linear, "t"}, Case{FadeShape::EqualPower, "q"}, Case{FadeShape::SCurve, "h"}}) {
    const auto output = davud_model_test::scratch(std::string("fade_") + c.sox_type + ".f32");
    // The s suffix makes sox count the lengths in samples, and a stop position of 0 places the end
    // of the fade-out at the end of the audio.
    const std::string command = "/usr/bin/sox -r 48000 -c 1 -t f32 " + input.string() + " -t f32 " + output.string() +
                                " fade " + c.sox_type + " " + std::to_string(kFadeIn) + "s 0 " +
                                std::to_string(kFadeOut) + "s 2>&1";
    const auto result = davud_model_test::run_tool(command);
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
    const std::string rendered = davud_model_test::read_file(output);
    // The copy below takes its size from the rendered data, so a longer result would overrun the
    // vector.
    ASSERT_EQ(rendered.size(), bytes.size()) << c.sox_type;
    std::vector<float> theirs(kLength);
    std::memcpy(theirs.data(), rendered.data(), rendered.size());

    Clip clip = with_envelope({});
    clip.length = kLength;
    clip.fade_in = {kFadeIn, c.shape, 0.0F};
    clip.fade_out = {kFadeOut, c.shape, 0.0F};
    float worst = 0.0F;
    for (std::int64_t i = 0; i < kLength; ++i) {
      // The input is constant, so each sox sample is the fade's gain times kLevel. Only the
      // largest difference is kept, which gives one message per curve.
      worst = std::max(worst, std::abs(theirs[static_cast<std::size_t>(i)] - kLevel * clip.gain_at(i)));
    }
    EXPECT_LT(worst, 1e-4F) << davud_model::clip::name(c.shape) << " against sox fade " << c.sox_type;
  }
}

}  // namespace clip_gain_test
