#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/tape.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::tape {
namespace {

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

}  // namespace
}  // namespace davud_dsp::plugins::tape
