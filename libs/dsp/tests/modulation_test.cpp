/*
 * Checks the delay-based effects, ModDelay and the chorus and flanger forms of ModFx, along with
 * the interpolated read from DelayLine. Most tests call settle to reach a steady state, send an
 * impulse or sine through run_blocks, which overwrites the buffers, and then look at exact sample
 * positions. With mix at 100 the dry signal is gone, so what remains is the echo alone. Positions
 * differ by effect: ModDelay echoes at the full delay, ModFx one sample earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/dsp/plugins/modulation.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::modulation {
namespace modulation_test_detail {

using davud_dsp_test::fx_b::argmax_abs;
using davud_dsp_test::fx_b::impulse;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;

// Works on the caller's object so that one helper serves each plugin type. Parameters not listed
// keep their defaults, and some tests lean on that: the first ModDelay test never sets a time and
// expects the 250 ms default.
template <class P>
void settle(P& p, std::initializer_list<std::pair<const char*, float>> settings, float rate = 48000.0f, std::size_t channels = 1) {
  p.prepare(rate, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();  // every glide lands on its target
}

TEST(CubicReadTest, InterpolatesBetweenNeighboursAndLimitsTheDelay) {
  DelayLine line;
  line.allocate(60);  // 64 samples
  for (int i = 0; i < 64; ++i) line.write(static_cast<float>(i));  // newest is 63
  // Read before a write: d samples back from the next write is 64 - d.
  EXPECT_FLOAT_EQ(cubic_read(line, 5.0f), 59.0f);
  EXPECT_FLOAT_EQ(cubic_read(line, 5.5f), 58.5f);  // a ramp is reproduced exactly
  // With 64 samples stored, a delay of 0 becomes 2 and reads 64 - 2 = 62; the huge delay below
  // becomes 60 and reads 4.
  EXPECT_FLOAT_EQ(cubic_read(line, 0.0f), 62.0f);  // limited to 2
  EXPECT_FLOAT_EQ(cubic_read(line, 1e9f), 4.0f);   // limited to length - 4
  DelayLine empty;
  // A line that was never allocated has nothing to read and yields 0.
  EXPECT_EQ(cubic_read(empty, 10.0f), 0.0f);
}

TEST(ModDelayTest, ImpulseComesBackAfterTheDelayTime) {
  ModDelay d;
  // Depth 0 holds the read point still and feedback 0 leaves a single echo, so only the low-pass
  // shapes the result.
  settle(d, {{"mod_depth", 0}, {"mix", 100}, {"feedback", 0}, {"lpf", 20000}});
  std::vector<std::vector<float>> x{impulse(13000)};
  run_blocks(d, x);
  // One-pole coefficient, about 0.073 here: the echo starts at 1 - c = 0.927 and its next sample
  // is c times that, 0.068.
  const float c = std::exp(-2.0f * std::numbers::pi_v<float> * 20000.0f / 48000.0f);
  EXPECT_EQ(argmax_abs(x[0]), 12000u);
  EXPECT_NEAR(x[0][12000], 1.0f - c, 1e-5f);
  EXPECT_NEAR(x[0][12001], (1.0f - c) * c, 1e-5f);
  for (std::size_t i = 0; i < 12000; ++i) ASSERT_EQ(x[0][i], 0.0f) << i;
}

TEST(ModDelayTest, FeedbackRepeatsEveryDelayTimeAndGetsDarker) {
  ModDelay d;
  settle(d, {{"time", 10}, {"mod_depth", 0}, {"mix", 100}, {"feedback", -50}, {"lpf", 2000}});
  std::vector<std::vector<float>> x{impulse(2000)};
  run_blocks(d, x);
  // 10 ms = 480 samples; each repeat is inverted, halved and smeared further.
  float previous = 1.0f;
  // The impulse sits at sample 0, so window 1 covers 480 to 959 and window 3 ends at 1919, inside
  // the 2000 samples.
  for (std::size_t repeat = 1; repeat <= 3; ++repeat) {
    const std::span<const float> window(x[0].data() + 480 * repeat, 480);
    // The first echo has not yet been through the feedback and is positive; each further pass
    // multiplies by -0.5 and flips the sign.
    const float sign = repeat % 2 == 1 ? 1.0f : -1.0f;
    float biggest = 0.0f;
    for (float s : window) biggest = std::max(biggest, s * sign);
    EXPECT_GT(biggest, 0.0f) << repeat;
    // The low-pass flattens the peak on top of the halving, so half the previous peak is an upper
    // bound and not the expected value.
    EXPECT_LT(biggest, previous * 0.5f + 1e-5f) << repeat;
    previous = biggest;
  }
}

TEST(ModDelayTest, TailFollowsFeedbackAndTime) {
  struct Case {
    float time, feedback;
    double samples;
  };
  // Expected tail is the number of repeats until feedback has decayed by 60 dB, at most 500, plus
  // one, times the delay. For 30 % that is 60 / 10.46 + 1 = 6.74 repeats; for 99 % the 687 repeats
  // are capped, giving 501. The sign of the feedback makes no difference.
  const Case cases[] = {
      {250, 30, 80850.0},  // about 6.74 repeats of 12000
      {250, 0, 12000.0},
      {1000, 99, (std::min(-60.0 / (20.0 * std::log10(0.99)), 500.0) + 1.0) * 48000.0},
      {1000, -99, 501.0 * 48000.0},
  };
  for (const Case& c : cases) {
    ModDelay d;
    settle(d, {{"time", c.time}, {"feedback", c.feedback}});
    EXPECT_NEAR(static_cast<double>(d.tail_samples()), c.samples, 40.0) << c.time << " " << c.feedback;
  }
}

TEST(ModDelayTest, LowPassCoefficientFollowsTheRate) {
  // Before prepare the coefficient is computed at 48000 Hz; prepare recomputes
  // it, so a 20 kHz low-pass at 96 kHz passes more of the first echo.
  auto first_echo = [](float rate) {
    ModDelay d;
    // Has to come before prepare, since the test is about a coefficient that already exists when
    // the rate changes. One left at its 48 kHz value would give 0.927 at both rates, where 96 kHz
    // expects 0.730.
    EXPECT_TRUE(d.set_param("lpf", 20000));
    d.prepare(rate, 512, 1);
    EXPECT_TRUE(d.set_param("mix", 100));
    EXPECT_TRUE(d.set_param("feedback", 0));
    d.reset();
    std::vector<std::vector<float>> x{impulse(static_cast<std::size_t>(rate / 4) + 10)};
    run_blocks(d, x);
    // A quarter of the rate is the default 250 ms: sample 12000 at 48 kHz, 24000 at 96 kHz.
    return x[0][static_cast<std::size_t>(rate / 4)];
  };
  EXPECT_NEAR(first_echo(48000), 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 20000.0f / 48000.0f), 1e-5f);
  EXPECT_NEAR(first_echo(96000), 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 20000.0f / 96000.0f), 1e-5f);
}

TEST(ModFxTest, ImpulseAtTheDelayTimeWithoutDepth) {
  // Write-before-read: the wet impulse lands one sample before the nominal delay.
  struct Case {
    ModFx::Kind kind;
    float delay_ms;
    std::size_t at;
  };
  const Case cases[] = {
      {ModFx::Kind::Chorus, 12, 575},
      {ModFx::Kind::Chorus, 30, 1439},
      {ModFx::Kind::Flanger, 2, 95},
      {ModFx::Kind::Flanger, 10, 479},
  };
  for (const Case& c : cases) {
    ModFx fx(c.kind);
    // Each delay is a whole number of samples, for example 12 ms = 576, so interpolation returns
    // the impulse at full height, at 576 - 1 = 575.
    settle(fx, {{"depth", 0}, {"delay", c.delay_ms}, {"mix", 100}, {"feedback", 0}});
    std::vector<std::vector<float>> x{impulse(2048)};
    run_blocks(fx, x);
    EXPECT_EQ(argmax_abs(x[0]), c.at) << c.delay_ms;
    EXPECT_NEAR(x[0][c.at], 1.0f, 1e-5f) << c.delay_ms;
  }
}

TEST(ModFxTest, FlangerNeverReadsCloserThanOneSample) {
  ModFx fx = ModFx::flanger();
  // At 8 kHz the whole sweep (0.05 to 0.1 ms) is under two samples, so every
  // read sits on the 2-sample limit: one sample of delay, written before read.
  settle(fx, {{"depth", 100}, {"delay", 0.1f}, {"mix", 100}, {"feedback", 0}, {"rate", 5}}, 8000);
  std::vector<std::vector<float>> x{impulse(64)};
  run_blocks(fx, x);
  // Nothing comes through at once, because the dry path is muted and the wet read is one sample
  // late.
  EXPECT_EQ(x[0][0], 0.0f);
  EXPECT_EQ(x[0][1], 1.0f);
  for (std::size_t i = 2; i < x[0].size(); ++i) EXPECT_EQ(x[0][i], 0.0f) << i;
}

TEST(ModFxTest, NegativeFlangerFeedbackInvertsTheRepeats) {
  ModFx fx = ModFx::flanger();
  settle(fx, {{"depth", 0}, {"delay", 1}, {"mix", 100}, {"feedback", -50}});
  std::vector<std::vector<float>> x{impulse(400)};
  run_blocks(fx, x);
  // 1 ms = 48 samples read as 47; each pass adds the one-frame wet loop.
  EXPECT_NEAR(x[0][47], 1.0f, 1e-5f);
  // 47 + 48 = 95, scaled once by -0.5; the next pass lands at 143 with 0.25.
  EXPECT_NEAR(x[0][95], -0.5f, 1e-5f);
  EXPECT_NEAR(x[0][143], 0.25f, 1e-5f);
}

TEST(ModFxTest, SpreadShiftsTheOddChannel) {
  // Both channels get the same sine, so a difference can only come from the modulation. Without
  // spread they must match bit for bit.
  for (float spread : {0.0f, 100.0f}) {
    ModFx fx = ModFx::chorus();
    settle(fx, {{"spread", spread}, {"rate", 2}}, 48000, 2);
    std::vector<std::vector<float>> x{sine_wave(330, 48000, 24000), sine_wave(330, 48000, 24000)};
    run_blocks(fx, x);
    float difference = 0.0f;
    // The largest gap over the whole run is taken, because at single samples the two channels may
    // happen to agree.
    for (std::size_t i = 0; i < x[0].size(); ++i) difference = std::max(difference, std::fabs(x[0][i] - x[1][i]));
    if (spread == 0.0f) {
      EXPECT_EQ(difference, 0.0f);
    } else {
      EXPECT_GT(difference, 0.05f);
    }
  }
}

TEST(ModFxTest, TailHasATwoHundredMillisecondFloor) {
  ModFx chorus = ModFx::chorus();
  settle(chorus, {});
  // 0.2 s * 48000 = 9600.
  EXPECT_EQ(chorus.tail_samples(), 9600u);
  ModFx flanger = ModFx::flanger();
  settle(flanger, {{"feedback", -95}, {"delay", 10}});
  // Same decay rule as for ModDelay: 95 % needs about 134.7 repeats, below the cap, so the tail is
  // 135.7 * 480, roughly 65100 samples.
  const double r = std::min(-60.0 / (20.0 * std::log10(0.95)), 500.0) + 1.0;
  EXPECT_NEAR(static_cast<double>(flanger.tail_samples()), 10.0 * r * 48.0, 2.0);
}

TEST(ModulatedDelayTest, NanInputGivesSilentDryAndCleanLines) {
  ModDelay d;
  // The 1 ms delay is far shorter than the 4000-frame buffer, so a bad value stored in the line
  // would come back out many times. A mix of 50 keeps the dry path in the check too.
  settle(d, {{"time", 1}, {"mix", 50}});
  ModFx fx = ModFx::flanger();
  settle(fx, {});
  for (Plugin* p : {static_cast<Plugin*>(&d), static_cast<Plugin*>(&fx)}) {
    std::vector<std::vector<float>> x{std::vector<float>(4000, 0.0f)};
    x[0][0] = std::numeric_limits<float>::quiet_NaN();
    x[0][1] = std::numeric_limits<float>::infinity();
    run_blocks(*p, x);
    for (float s : x[0]) ASSERT_EQ(s, 0.0f) << p->info().id;
  }
}

TEST(ModulatedDelayTest, ExtraChannelsPassUntouchedAndUnpreparedDoesNothing) {
  ModDelay prepared_once;
  prepared_once.prepare(48000, 512, 1);
  ModFx unprepared = ModFx::chorus();
  for (Plugin* p : {static_cast<Plugin*>(&prepared_once), static_cast<Plugin*>(&unprepared)}) {
    std::vector<std::vector<float>> x{sine_wave(100, 48000, 600), sine_wave(200, 48000, 600)};
    // run_blocks works in place, so the input has to be copied first.
    const auto before = x;
    run_blocks(*p, x);
    // Only channel 1 is compared: the prepared delay was set up for one channel and may change
    // channel 0.
    EXPECT_EQ(x[1], before[1]) << p->info().id;
  }
}

}  // namespace modulation_test_detail
}  // namespace davud_dsp::plugins::modulation
