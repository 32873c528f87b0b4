/*
 * Drives the phaser and the ring modulator with synthetic signals and checks measured levels, tail
 * lengths, echo times and modulation values. Most tests bring a processor to a known state through
 * settle_fx, run buffers through it in place and then inspect those buffers. The phaser is also
 * compared with stored samples: phaser_output renders each entry of kPhaserCases, and the same
 * function supplies both the check and the rewriting of the stored list. That list is matched by
 * position, so its order and the order of the cases must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "davud/dsp/plugins/phaser.h"
#include "davud/dsp/plugins/ring_mod.h"
#include "fx_b_fixture.h"
#include "pinned_samples.h"

namespace davud_dsp::plugins::modulation {
namespace phaser_ring_test_detail {

using davud_dsp_test::fx_b::impulse;
using davud_dsp_test::fx_b::peak_of;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;

// Prepares, applies the settings and resets last, so the signal starts from cleared state with the
// settings already in place. A refused id is reported by name but does not stop the test.
template <class P>
void settle_fx(P& p, std::initializer_list<std::pair<const char*, float>> settings, std::size_t channels = 1) {
  p.prepare(48000, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();
}

TEST(PhaserTest, StaticChainNotchesAtTheCentre) {
  // Two stages shift by 180 degrees at the corner: half dry, half wet cancel there.
  auto level_at = [](double hz) {
    // A fresh phaser for each frequency, so no filter state carries over. Depth 0 holds the corner
    // still at the centre, and choice 0 is the two-stage chain.
    Phaser p;
    settle_fx(p, {{"depth", 0}, {"feedback", 0}, {"mix", 50}, {"stages", 0}, {"center", 800}});
    std::vector<std::vector<float>> x{sine_wave(hz, 48000, 24000)};
    run_blocks(p, x);
    // The first 12000 samples, a quarter of a second, are left out so the onset does not hide the
    // notch.
    return peak_of(std::span<const float>(x[0]).subspan(12000));
  };
  EXPECT_LT(level_at(800), 0.5f * 0.01f);
  // Far from the corner the two stages together shift by nearly 0 or nearly 360 degrees, so wet
  // and dry add up again.
  EXPECT_GT(level_at(50), 0.5f * 0.9f);
  EXPECT_GT(level_at(15000), 0.5f * 0.9f);
}

TEST(PhaserTest, StageChoiceSelectsTheChainLength) {
  // Values are rounded and limited to the last choice: 2.4 becomes 2 and selects 6 stages, 99
  // becomes 4 and selects 12, -5 becomes 0 and selects 2.
  const std::pair<float, std::size_t> cases[] = {{0, 2}, {1, 4}, {2, 6}, {3, 8}, {4, 12}, {99, 12}, {-5, 2}, {2.4f, 6}};
  for (const auto& [value, stages] : cases) {
    Phaser p;
    p.set_param("stages", value);
    EXPECT_EQ(p.stage_count(), stages) << value;
  }
  // NaN and a subnormal both give the first choice, and a half rounds up: 2.5 gives 3, where
  // half-to-even would give 2.
  EXPECT_EQ(choice_index(std::nanf("")), 0u);
  EXPECT_EQ(choice_index(1e-40f), 0u);
  EXPECT_EQ(choice_index(2.5f), 3u);
}

TEST(PhaserTest, ExtremeSettingsStayBoundedAndTailIsATenthOfASecond) {
  Phaser p;
  settle_fx(p, {{"depth", 100}, {"feedback", 95}, {"center", 4000}, {"rate", 5}, {"stages", 4}, {"mix", 100}}, 2);
  std::vector<std::vector<float>> x{sine_wave(3000, 48000, 48000, 4.0f), sine_wave(50, 48000, 48000, 4.0f)};
  run_blocks(p, x);
  // A loose limit that catches a feedback loop running away; it does not pin the level.
  for (const auto& channel : x) EXPECT_LT(peak_of(channel), 1000.0f);
  EXPECT_EQ(p.tail_samples(), 4800u);
}

// Pins of the phaser's output in the settings its defaults do not reach:
// every parameter at its extremes, one and three channels (a channel
// without a partner runs alone), blocks of odd sizes, a tail into silence
// where the states flush, samples that are not finite, every setting
// changed half-way, and rates of 1 and 8 kHz where the corner meets its
// upper limit. The values (every kPhaserPinStride-th sample of each channel)
// live in phaser_pins.inc; DAVUD_WRITE_PHASER_PINS=<file> rewrites it from
// the current code when an output change is intended.
struct PhaserPin {
  const char* name;
  std::vector<std::vector<float>> channels;
};

// At 48000 frames this keeps 787 samples of each channel, indices 0 to 47946. A new stride needs
// the list written again, since the check compares sample counts as well as values.
constexpr std::size_t kPhaserPinStride = 61;

#include "phaser_pins.inc"

// The rate also sets the length, as each case renders one second. The settings go in before the
// reset; the halfway ones are applied while the signal runs, with no reset after them.
struct PhaserCase {
  const char* name;
  std::vector<std::pair<const char*, float>> settings;
  std::size_t channels;
  float rate;
  enum class Input { tones, into_silence, bad_samples } input;
  std::vector<std::pair<const char*, float>> halfway;
};

// Entries are compared with the stored list by index and name, so adding, moving or renaming one
// means writing that list again.
const PhaserCase kPhaserCases[] = {
    {"extremes_high", {{"depth", 100}, {"feedback", 95}, {"center", 4000}, {"rate", 5}, {"stages", 4}, {"mix", 100}}, 3, 48000,
     PhaserCase::Input::tones, {}},
    {"extremes_low", {{"depth", 100}, {"feedback", -95}, {"center", 100}, {"rate", 0.02f}, {"stages", 0}, {"mix", 0}}, 2, 48000,
     PhaserCase::Input::tones, {}},
    {"mono_eight_stages", {{"stages", 3}, {"feedback", 60}, {"mix", 70}}, 1, 48000, PhaserCase::Input::tones, {}},
    {"into_silence", {{"feedback", 95}, {"stages", 1}}, 2, 48000, PhaserCase::Input::into_silence, {}},
    {"bad_samples", {{"feedback", 95}, {"depth", 0}}, 3, 48000, PhaserCase::Input::bad_samples, {}},
    {"halfway_change", {}, 2, 48000, PhaserCase::Input::tones,
     {{"stages", 4}, {"feedback", -80}, {"depth", 10}, {"center", 3000}, {"mix", 90}, {"rate", 4}}},
    {"rate_8k", {{"center", 4000}, {"depth", 100}}, 2, 8000, PhaserCase::Input::tones, {}},
    {"rate_1k", {{"center", 4000}}, 2, 1000, PhaserCase::Input::tones, {}},
};

// A second of tones with noise in blocks of 1 to 700 frames.
std::vector<std::vector<float>> phaser_output(const PhaserCase& c) {
  const auto frames = static_cast<std::size_t>(c.rate);
  std::vector<std::vector<float>> x(c.channels, std::vector<float>(frames));
  // Any fixed nonzero seed would repeat the noise on each run; from zero a xorshift sequence stays
  // at zero.
  std::uint32_t noise = 0x2468aceu;
  for (std::size_t i = 0; i < frames; ++i) {
    // Dropping 8 bits leaves 24, which a float holds exactly, so n lies in [-0.5, 0.5).
    const float n = static_cast<float>(pinned_samples::xorshift(noise) >> 8) * 0x1p-24f - 0.5f;
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
      // Each channel has its own tone and odd ones get the noise inverted, so channels that are
      // swapped or mixed up change the result.
      float v = 0.4f * std::sin((0.0577f - 0.0166f * static_cast<float>(ch)) * static_cast<float>(i)) + (ch & 1 ? -0.1f : 0.1f) * n;
      if (c.input == PhaserCase::Input::into_silence && i > frames / 4) v = 0.0f;
      // The offset by channel keeps two channels from going bad in the same frame. Channel 0 is
      // hit at 17, 1014 and 2011, whose remainders by 3 are 2, 0 and 1: minus infinity, NaN, then
      // plus infinity.
      if (c.input == PhaserCase::Input::bad_samples && i % 997 == 17 + ch) {
        v = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? INFINITY : -INFINITY);
      }
      x[ch][i] = v;
    }
  }
  Phaser p;
  // The 700 must cover the longest block drawn below.
  p.prepare(c.rate, 700, c.channels);
  for (const auto& [id, value] : c.settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();
  // The change comes between blocks, at the first one starting at or after the middle, so the
  // transition itself is part of the pinned output.
  pinned_samples::in_random_blocks(
      x, 99, 700, frames / 2, [&] { for (const auto& [id, value] : c.halfway) EXPECT_TRUE(p.set_param(id, value)) << id; },
      [&](Channels views, std::size_t n) { p.process(views, n); });
  return x;
}

void write_phaser_pins(const char* path) {
  pinned_samples::write_channel_pins(path,
                                     "// Generated by phaser_ring_test with DAVUD_WRITE_PHASER_PINS set.\n"
                                     "const std::vector<PhaserPin> kPhaserPins = {\n",
                                     kPhaserCases,
                                     [](const auto& c) { return pinned_samples::NamedOutput{c.name, phaser_output(c), kPhaserPinStride}; });
}

TEST(PhaserPins, EveryPinnedSampleIsWithinOneMillionth) {
  // The list is compiled in, so a run that writes the file still compares with the old values; the
  // new ones count after a rebuild.
  if (const char* path = std::getenv("DAVUD_WRITE_PHASER_PINS")) write_phaser_pins(path);
  ASSERT_EQ(kPhaserPins.size(), std::size(kPhaserCases));
  for (std::size_t k = 0; k < kPhaserPins.size(); ++k) {
    const PhaserPin& pin = kPhaserPins[k];
    SCOPED_TRACE(pin.name);
    ASSERT_EQ(std::string(pin.name), kPhaserCases[k].name);
    std::vector<const std::vector<float>*> pinned;
    for (const auto& channel : pin.channels) pinned.push_back(&channel);
    // expect_pinned accepts more output channels than pinned ones, so the exact count is checked
    // here.
    ASSERT_EQ(pinned.size(), kPhaserCases[k].channels);
    pinned_samples::expect_pinned(phaser_output(kPhaserCases[k]), pinned, kPhaserPinStride);
  }
}

TEST(RingModTest, DefaultsMultiplyByA440HzSine) {
  RingMod r;
  settle_fx(r, {});
  EXPECT_EQ(r.tail_samples(), 0u);
  auto input = sine_wave(97, 48000, 4800);
  std::vector<std::vector<float>> x{input};
  run_blocks(r, x);
  double phase = 0.0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // One step is 440 / 48000, about 0.00917 of a cycle, so the first sample is multiplied by
    // about 0.0576 and not by 0.
    phase += 440.0 / 48000.0;  // the carrier advances before each frame
    if (phase >= 1.0) phase -= 1.0;
    ASSERT_NEAR(x[0][i], input[i] * std::sin(2 * std::numbers::pi * phase), 2e-4) << i;
  }
}

TEST(RingModTest, ResonatorTailFollowsResonanceAndCarrier) {
  RingMod r;
  settle_fx(r, {{"effect", 2}});
  EXPECT_EQ(r.tail_samples(), 1196u);
  settle_fx(r, {{"effect", 1}});
  EXPECT_EQ(r.tail_samples(), 96u);
  // Without resonance nothing recirculates, and the tail is a single period: 48000 / 5 = 9600
  // samples.
  settle_fx(r, {{"effect", 3}, {"resonance", 0}, {"frequency", 20}, {"mod_depth", 100}});
  EXPECT_EQ(r.tail_samples(), 9600u);  // one period of the lowest carrier, 5 Hz
}

TEST(RingModTest, ResonatorRingsAtTheCarrierPeriod) {
  RingMod r;
  // A carrier that divides the sample rate evenly puts the echoes on whole samples, so each can be
  // read at one index.
  settle_fx(r, {{"effect", 2}, {"frequency", 480}, {"resonance", 50}});
  std::vector<std::vector<float>> x{impulse(400)};
  run_blocks(r, x);
  // 480 Hz is 100 samples: echoes of half the level, scaled by 1 - resonance.
  EXPECT_NEAR(x[0][0], 0.5f, 1e-5f);
  EXPECT_NEAR(x[0][100], 0.25f, 1e-4f);
  EXPECT_NEAR(x[0][200], 0.125f, 1e-4f);
  EXPECT_NEAR(x[0][50], 0.0f, 1e-5f);
}

TEST(RingModTest, SwitchingEffectClearsTheLines) {
  RingMod r;
  settle_fx(r, {{"effect", 2}, {"resonance", 95}});
  std::vector<std::vector<float>> x{impulse(512)};
  run_blocks(r, x);
  // There is no reset here, so the change of effect alone must empty the lines. At resonance 95 an
  // uncleared echo would still be audible over the 4096 silent samples.
  EXPECT_TRUE(r.set_param("effect", 3));
  std::vector<std::vector<float>> silence{std::vector<float>(4096, 0.0f)};
  run_blocks(r, silence);
  EXPECT_EQ(peak_of(silence[0]), 0.0f);
}

TEST(RingModTest, SampleAndHoldChangesOncePerCycleAndRepeatsAfterReset) {
  RingMod r;
  settle_fx(r, {{"mod_source", 2}, {"mod_rate", 1}, {"mod_depth", 50}});
  std::vector<float> held;
  std::vector<std::vector<float>> block{std::vector<float>(16000, 0.1f)};
  // Seven blocks cover two full holds and the start of a third, so both a held value and a change
  // are seen twice.
  for (int k = 0; k < 7; ++k) {
    run_blocks(r, block, 16000);
    held.push_back(r.held_value());
  }
  // 3 blocks make one 48000-sample hold.
  EXPECT_EQ(held[0], held[1]);
  EXPECT_EQ(held[1], held[2]);
  EXPECT_NE(held[2], held[3]);
  EXPECT_EQ(held[3], held[5]);
  EXPECT_NE(held[5], held[6]);
  for (float v : held) EXPECT_TRUE(v >= -1.0f && v < 1.0f);
  // The reset restarts the random sequence as well as the cycle, so the first value comes back.
  r.reset();
  run_blocks(r, block, 16000);
  EXPECT_EQ(r.held_value(), held[0]);
}

TEST(RingModTest, EnvelopeSourceOnSilenceKeepsTheCarrierAtItsFrequency) {
  RingMod silent_env;
  settle_fx(silent_env, {{"mod_source", 1}, {"mod_depth", 100}, {"effect", 2}, {"frequency", 480}});
  RingMod unmodulated;
  settle_fx(unmodulated, {{"effect", 2}, {"frequency", 480}});
  // The impulse itself raises the envelope; compare the response to a tiny one.
  std::vector<std::vector<float>> a{impulse(400)};
  // At this level the envelope barely moves the carrier, and the tolerance of 1e-9 is a thousandth
  // of the impulse.
  a[0][0] = 1e-6f;
  auto b = a;
  run_blocks(silent_env, a);
  run_blocks(unmodulated, b);
  for (std::size_t i = 0; i < 400; ++i) ASSERT_NEAR(a[0][i], b[0][i], 1e-9f) << i;
}

}  // namespace phaser_ring_test_detail
}  // namespace davud_dsp::plugins::modulation
