#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "davud/dsp/plugins/tape.h"
#include "fx_b_fixture.h"
#include "pinned_samples.h"

namespace davud_dsp::plugins::tape {
namespace tape_test_detail {

using davud_dsp_test::fx_b::impulse;
using davud_dsp_test::fx_b::peak_of;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;

TapeMachine machine(std::initializer_list<std::pair<const char*, float>> settings, float rate = 48000.0f) {
  TapeMachine t;
  t.prepare(rate, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(t.set_param(id, value)) << id;
  t.reset();
  return t;
}

float steady_level(TapeMachine& t, double hz, float amplitude) {
  std::vector<std::vector<float>> x{sine_wave(hz, 48000, 24000, amplitude)};
  run_blocks(t, x);
  return peak_of(std::span<const float>(x[0]).subspan(12000));
}

TEST(TapeMachineTest, CleanSettingsKeepAQuietSineNearlyUnchanged) {
  TapeMachine t = machine({{"drive", 0}, {"formula", 0}, {"bump", 0}, {"wow", 0}, {"mix", 100}, {"output", 0}});
  const float level = steady_level(t, 1000, 0.01f);
  // Small-signal gain of tanh around the bias is 1 - tanh(0.08)^2.
  EXPECT_NEAR(20 * std::log10(level / 0.01f), 20 * std::log10(1 - std::pow(std::tanh(0.08f), 2.0f)), 0.3);
}

TEST(TapeMachineTest, HotFormulaTurnsTheInputDownAndTheOutputUp) {
  // D = -3 dB: the saturator sees -3 dB, the output gives back 72 % of it.
  TapeMachine hot = machine({{"drive", 0}, {"formula", 2}, {"bump", 0}});
  TapeMachine modern = machine({{"drive", 0}, {"formula", 0}, {"bump", 0}});
  const float hot_level = steady_level(hot, 1000, 0.01f);
  const float modern_level = steady_level(modern, 1000, 0.01f);
  const float small_signal_ratio = (1 - std::pow(std::tanh(0.05f), 2.0f)) / (1 - std::pow(std::tanh(0.08f), 2.0f));
  EXPECT_NEAR(20 * std::log10(hot_level / modern_level / small_signal_ratio), -3.0 + 2.16, 0.05);
}

TEST(TapeMachineTest, DriveAddsHarmonicsAndHeadBumpLiftsTheLows) {
  TapeMachine driven = machine({{"drive", 100}, {"formula", 1}});
  std::vector<std::vector<float>> x{sine_wave(200, 48000, 24000, 0.8f)};
  run_blocks(driven, x);
  const std::span<const float> tail(x[0].data() + 4800, 19200);
  const double fundamental = davud_dsp_test::fx_b::windowed_magnitude(tail, 200, 48000);
  const double second = davud_dsp_test::fx_b::windowed_magnitude(tail, 400, 48000);
  const double third = davud_dsp_test::fx_b::windowed_magnitude(tail, 600, 48000);
  EXPECT_GT(second / fundamental, 0.003);  // the bias makes even harmonics
  EXPECT_GT(third / fundamental, 0.01);

  TapeMachine bump = machine({{"drive", 0}, {"speed", 1}, {"bump", 1}});
  TapeMachine flat = machine({{"drive", 0}, {"speed", 1}, {"bump", 0}});
  EXPECT_NEAR(20 * std::log10(steady_level(bump, 72, 0.01f) / steady_level(flat, 72, 0.01f)), 2.0, 0.3);
}

TEST(TapeMachineTest, RollOffFollowsSpeedAndRate) {
  EXPECT_EQ(machine({{"speed", 0}}, 44100).roll_off_hz(), 11000.0f);
  EXPECT_EQ(machine({{"speed", 0}}, 16000).roll_off_hz(), 7200.0f);
  EXPECT_EQ(machine({{"speed", 2}}, 48000).roll_off_hz(), 21000.0f);
}

TEST(TapeMachineTest, WowDelaysOnlyTheWetPathAndReportsIt) {
  TapeMachine t = machine({{"wow", 1}, {"drive", 0}, {"bump", 0}});
  EXPECT_EQ(t.latency(), 2u);
  std::vector<std::vector<float>> x{impulse(64)};
  run_blocks(t, x);
  EXPECT_EQ(x[0][0], 0.0f);
  EXPECT_EQ(x[0][1], 0.0f);
  EXPECT_GT(std::fabs(x[0][2]), 0.1f);
  EXPECT_TRUE(t.set_param("wow", 0));
  EXPECT_EQ(t.latency(), 0u);
  t.reset();
  x = {impulse(64)};
  run_blocks(t, x);
  EXPECT_GT(std::fabs(x[0][0]), 0.1f);
}

TEST(TapeMachineTest, SilenceGivesExactZeros) {
  for (float formula : {0.0f, 1.0f, 2.0f}) {
    TapeMachine t = machine({{"formula", formula}, {"drive", 100}, {"wow", 100}});
    std::vector<std::vector<float>> x{std::vector<float>(4096, 0.0f)};
    run_blocks(t, x);
    EXPECT_EQ(peak_of(x[0]), 0.0f) << formula;
  }
}


// Pins of the settings the shared effect pins leave out, so that work on
// the machine's speed cannot move a sample by more than 1e-6 on any of its
// paths: every parameter at its ends, wow on and off, one to five channels
// (each lane group of the filters, full and part-filled), blocks of random
// sizes from 1 to 700 frames, loud input, input with NaN, infinities and
// samples the drive overflows, a tail of silence that the filters flush
// to zeros, changes in the middle of the stream and rates of 8 and 192
// kHz. The pinned values (every pin_stride-th sample of each channel)
// live in tape_pins.inc; DAVUD_WRITE_TAPE_PINS=<file> rewrites it from the
// current code when an output change is intended.
namespace pins {

constexpr std::size_t kTapePinStride = 499;  // at 48 kHz, in proportion at other rates

std::size_t pin_stride(float rate) { return static_cast<std::size_t>(kTapePinStride * rate / 48000.0f) | 1; }

struct TapePin {
  const char* name;
  std::vector<std::vector<float>> channels;
};

#include "tape_pins.inc"

struct PinCase {
  const char* name;
  float rate;
  std::size_t channels;
  std::vector<std::pair<const char*, float>> settings;
  // Applied half a second in.
  std::vector<std::pair<const char*, float>> midway;
  bool bad_samples;
  float gain;
};

const std::vector<PinCase>& pin_cases() {
  static const std::vector<PinCase> cases = {
      {"slow_vintage_driven", 48000, 2, {{"speed", 0}, {"formula", 1}, {"drive", 100}, {"output", 12}}, {}, false, 1.0f},
      {"fast_hot_clean_flat", 48000, 1, {{"speed", 2}, {"formula", 2}, {"drive", 0}, {"bump", 0}, {"output", -24}}, {}, false, 1.0f},
      {"wow_half_mix", 48000, 3, {{"wow", 100}, {"mix", 50}}, {{"wow", 0}, {"mix", 0}}, false, 1.0f},
      {"wow_comes_on", 48000, 5, {{"wow", 0}, {"drive", 10}}, {{"wow", 37}, {"drive", 90}, {"speed", 2}, {"formula", 2}}, false, 1.0f},
      {"loud_with_bad_samples", 48000, 2, {{"drive", 70}}, {{"mix", 30}, {"bump", 0}}, true, 30.0f},
      {"rate_8k", 8000, 2, {{"wow", 60}, {"speed", 0}}, {}, false, 1.0f},
      {"rate_192k", 192000, 4, {{"drive", 100}, {"formula", 1}}, {{"output", -10}}, false, 1.0f},
  };
  return cases;
}

// A second of tones with noise, a different mix per channel, then five
// seconds of silence, long enough for the filters' tails to fall below the
// flush level at every rate.
std::vector<std::vector<float>> pin_input(const PinCase& c) {
  const auto sounding = static_cast<std::size_t>(c.rate);
  std::vector<std::vector<float>> x(c.channels, std::vector<float>(6 * sounding, 0.0f));
  std::uint32_t noise = 0x9e3779b9u;
  for (std::size_t i = 0; i < sounding; ++i) {
    const float n = static_cast<float>(pinned_samples::xorshift(noise) >> 8) * 0x1p-24f - 0.5f;
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
      const float tone = std::sin((0.0577f - 0.009f * static_cast<float>(ch)) * static_cast<float>(i) * 48000.0f / c.rate);
      x[ch][i] = c.gain * (0.4f * tone + (ch % 2 ? -0.1f : 0.1f) * n);
    }
  }
  if (c.bad_samples) {
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1000; i + 900 < sounding; i += 3001) {
      x[0][i] = std::numeric_limits<float>::quiet_NaN();
      x[1][i + 7] = inf;
      x[0][i + 501] = -inf;
      x[1][i + 900] = 3e38f;
    }
  }
  return x;
}

std::vector<std::vector<float>> pin_output(const PinCase& c) {
  TapeMachine t;
  t.prepare(c.rate, 700, c.channels);
  for (const auto& [id, value] : c.settings) EXPECT_TRUE(t.set_param(id, value)) << c.name << " " << id;
  t.reset();
  std::vector<std::vector<float>> x = pin_input(c);
  pinned_samples::in_random_blocks(
      x, 4321, 700, x[0].size() / 12,
      [&] { for (const auto& [id, value] : c.midway) EXPECT_TRUE(t.set_param(id, value)) << c.name << " " << id; },
      [&](Channels views, std::size_t n) { t.process(views, n); });
  return x;
}

void write_tape_pins(const char* path) {
  pinned_samples::write_channel_pins(path,
                                     "// Generated by tape_test with DAVUD_WRITE_TAPE_PINS set.\n"
                                     "const std::vector<TapePin> kTapePins = {\n",
                                     pin_cases(),
                                     [](const auto& c) { return pinned_samples::NamedOutput{c.name, pin_output(c), pin_stride(c.rate)}; });
}

TEST(TapePins, EveryPinnedSampleIsWithinOneMillionth) {
  if (const char* path = std::getenv("DAVUD_WRITE_TAPE_PINS")) write_tape_pins(path);
  ASSERT_EQ(kTapePins.size(), pin_cases().size());
  for (std::size_t k = 0; k < kTapePins.size(); ++k) {
    const PinCase& c = pin_cases()[k];
    const TapePin& pin = kTapePins[k];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::string(pin.name), c.name);
    ASSERT_EQ(pin.channels.size(), c.channels);
    std::vector<const std::vector<float>*> pinned;
    for (const auto& channel : pin.channels) pinned.push_back(&channel);
    pinned_samples::expect_pinned(pin_output(c), pinned, pin_stride(c.rate));
  }
}

// The pins are of real sound, and their silent tails flush to exact zeros.
TEST(TapePins, PinnedOutputsSoundAndEndInZeros) {
  for (const TapePin& pin : kTapePins) {
    for (const auto& channel : pin.channels) {
      float peak = 0.0f;
      for (const float v : channel) peak = std::max(peak, std::fabs(v));
      EXPECT_GT(peak, 0.01f) << pin.name;
      EXPECT_EQ(channel.back(), 0.0f) << pin.name;
    }
  }
}

}  // namespace pins

}  // namespace tape_test_detail
}  // namespace davud_dsp::plugins::tape
