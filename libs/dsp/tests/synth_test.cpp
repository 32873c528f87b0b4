// The subtractive synth: pitch, velocity, voice allocation and stealing,
// glide, the sustain pedal and pitch bend.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/synth.h"
#include "instrument_fixture.h"

namespace davud_dsp::plugins::synth {
namespace synth_test_detail {

using namespace davud_dsp_test::instruments;

constexpr float kRate = 48000.0f;

SubtractiveSynth prepared(std::initializer_list<std::pair<const char*, float>> settings = {}) {
  SubtractiveSynth s;
  s.prepare(kRate, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(s.set_param(id, value)) << id;
  s.reset();
  return s;
}

// A bare sine on one oscillator through an open filter, to read the pitch.
SubtractiveSynth sine_synth(float osc_mix) {
  return prepared({{"osc1_wave", 2}, {"osc2_wave", 2}, {"osc_mix", osc_mix}, {"cutoff", 20000}, {"filter_env_amount", 0}, {"resonance", 0}});
}

TEST(SynthTest, OscillatorsPlayTheNoteAndTheDetunedSecond) {
  auto one = sine_synth(0);
  one.note_on(0, 69, 127);
  const auto a = render_mono(one, 48000);
  EXPECT_NEAR(crossing_frequency(std::span<const float>(a).subspan(4800), kRate), 440.0, 0.05);
  auto two = sine_synth(100);
  two.note_on(0, 69, 127);
  const auto b = render_mono(two, 48000);
  EXPECT_NEAR(crossing_frequency(std::span<const float>(b).subspan(4800), kRate), 440.0 * std::exp2(7.0 / 1200.0), 0.05);
}

TEST(SynthTest, VelocitySensitivityScalesTheVoice) {
  struct Case {
    float sensitivity;
    std::uint8_t velocity;
    float gain;
  };
  for (const Case& c : {Case{0, 1, 1.0f}, Case{0, 127, 1.0f}, Case{100, 64, 64.0f / 127.0f}, Case{70, 127, 1.0f}, Case{50, 0x7F, 1.0f}}) {
    auto s = prepared({{"velocity", c.sensitivity}});
    s.note_on(0, 60, c.velocity);
    render(s, 1, 1);
    EXPECT_FLOAT_EQ(s.voices()[0].velocity_gain, c.gain) << c.sensitivity << " " << int(c.velocity);
  }
}

TEST(SynthTest, TheSeventeenthNoteStealsTheQuietestReleasedOrHeldVoice) {
  auto s = prepared({{"amp_attack", 0.5f}, {"amp_decay", 5000}, {"amp_sustain", 100}});
  // Voices 0..15 held, each started a little later so earlier ones are louder.
  for (std::uint8_t k = 0; k < 16; ++k) {
    s.note_on(0, static_cast<std::uint8_t>(40 + k), 100);
    render(s, 4, 1);
  }
  render(s, 64, 1);
  // All at full sustain: the levels tie and the lowest index goes.
  s.note_on(0, 90, 100);
  render(s, 1, 1);
  EXPECT_EQ(s.voices()[0].note, 90);
  // Release voice 9: a released voice goes before any held one.
  s.note_off(0, 49);
  render(s, 64, 1);
  s.note_on(0, 91, 100);
  render(s, 1, 1);
  EXPECT_EQ(s.voices()[9].note, 91);
}

TEST(SynthTest, TheSameNoteAgainRestartsItsVoiceWithoutResettingIt) {
  auto s = prepared();
  s.note_on(0, 60, 100);
  render(s, 300, 1);
  const float phase = s.voices()[0].osc1.phase;
  const auto filter = s.voices()[0].filter_state;
  s.note_on(0, 60, 100);
  s.note_off(0, 99);  // applied in the same frame, touches nothing
  render(s, 0, 1);
  EXPECT_EQ(s.voices()[0].osc1.phase, phase);
  EXPECT_EQ(s.voices()[0].filter_state, filter);
  EXPECT_EQ(s.voices()[0].amp_env.stage, AdsrStage::Attack);
  EXPECT_TRUE(s.voices()[1].amp_env.idle());
}

TEST(SynthTest, GlideReachesAbout95PercentOfTheIntervalInTheGlideTime) {
  auto s = prepared({{"glide", 100}});
  s.note_on(0, 57, 100);  // 220 Hz: starts at its own pitch after reset
  render(s, 1, 1);
  EXPECT_FLOAT_EQ(s.voices()[0].frequency, 220.0f);
  s.note_off(0, 57);
  s.note_on(0, 69, 100);
  render(s, 4800, 1);
  // Released voice 0 still sounds; the new note found voice 1 and glides from 220 Hz.
  const SynthVoice& v = s.voices()[1];
  EXPECT_EQ(v.note, 69);
  const float done = (v.frequency - 220.0f) / 220.0f;
  EXPECT_NEAR(done, 0.95f, 0.01f);
}

TEST(SynthTest, PedalHoldsReleasesAndAllNotesOffKeepsItDown) {
  auto s = prepared();
  s.midi(0, 0xB0, 64, 127);
  s.note_on(0, 60, 100);
  s.note_off(10, 60);
  render(s, 512, 1);
  EXPECT_TRUE(s.voices()[0].sustained);
  EXPECT_EQ(s.voices()[0].amp_env.stage, AdsrStage::Decay);
  s.midi(0, 0xB0, 64, 63);
  render(s, 1, 1);
  EXPECT_EQ(s.voices()[0].amp_env.stage, AdsrStage::Release);
  // Controller 121 also lifts the pedal.
  s.midi(0, 0xB0, 64, 100);
  s.note_on(0, 62, 100);
  s.note_off(0, 62);
  s.midi(5, 0xB0, 121, 0);
  render(s, 8, 1);
  EXPECT_FALSE(s.pedal());
  EXPECT_EQ(s.voices()[1].amp_env.stage, AdsrStage::Release);
  // All notes off leaves the pedal down: later note-offs are held again.
  s.midi(0, 0xB0, 64, 100);
  s.all_notes_off();
  s.note_on(1, 64, 100);
  s.note_off(2, 64);
  render(s, 8, 1);
  EXPECT_TRUE(s.pedal());
  for (const SynthVoice& v : s.voices()) {
    if (v.note == 64 && !v.amp_env.idle()) {
      EXPECT_TRUE(v.sustained);
    }
  }
}

TEST(SynthTest, PitchBendMovesEveryVoiceAndResetReturnsIt) {
  auto s = sine_synth(0);
  s.note_on(0, 69, 127);
  s.midi(0, 0xE0, 0x7F, 0x7F);
  const auto bent = render_mono(s, 24000);
  EXPECT_NEAR(crossing_frequency(std::span<const float>(bent).subspan(4800), kRate), 440.0 * std::exp2(2.0 * 8191 / 8192 / 12), 0.1);
  s.midi(0, 0xB5, 121, 0);
  render(s, 1, 1);
  EXPECT_EQ(s.bend(), 1.0f);
}

TEST(SynthTest, TailIsTheReleaseTime) {
  auto s = prepared();
  EXPECT_EQ(s.tail_samples(), 14400u);
  s.set_param("amp_release", 10000);
  EXPECT_EQ(s.tail_samples(), 480000u);
}

TEST(SynthTest, CutoffAboveTheStableLimitStaysFinite) {
  SubtractiveSynth s;
  s.prepare(44100.0f, 512, 1);
  s.set_param("cutoff", 20000);
  s.set_param("filter_env_amount", 100);
  s.set_param("resonance", 100);
  s.reset();
  s.note_on(0, 127, 127);
  const auto out = render_mono(s, 44100);
  for (float x : out) ASSERT_TRUE(std::isfinite(x));
  EXPECT_LT(peak(out), 10.0f);
}

}  // namespace synth_test_detail
}  // namespace davud_dsp::plugins::synth
