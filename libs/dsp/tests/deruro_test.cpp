// The piano: partial tuning, weights and decays, the partials kept below
// the sample rate's limit, voice reuse and stealing, pedal and damper, and
// the output channel layout.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/deruro.h"
#include "instrument_fixture.h"

namespace davud_dsp::plugins::deruro {
namespace deruro_test_detail {

using namespace davud_dsp_test::instruments;

// The literal counts below are worked out for this rate, such as 8640 samples for 180 ms, so they
// must change with it.
constexpr float kRate = 48000.0f;

// A parameter id or value that set_param refuses fails the test here instead of quietly leaving
// the default in place.
Deruro prepared(std::initializer_list<std::pair<const char*, float>> settings = {}, std::size_t channels = 2) {
  Deruro d;
  d.prepare(kRate, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(d.set_param(id, value)) << id;
  return d;
}

// Two frames are rendered so the strike has reached a voice before the lookup by note. The
// reference points into d, so d must outlive it. If no active voice has the note, voice 0 comes
// back and the caller's expectations must catch the miss.
const Voice& struck(Deruro& d, std::uint8_t note, std::uint8_t velocity) {
  d.note_on(0, note, velocity);
  render(d, 0, 2);
  for (const Voice& v : d.voices()) {
    if (v.active && v.note == note) return v;
  }
  return d.voices()[0];
}

TEST(DeruroTest, PartialsAreStretchedAndWeightedByVelocityAndTone) {
  // Partial n is expected at n * f * sqrt(1 + b * n^2). At 440 Hz b is about 0.00062, which moves
  // partial 3 from 1320 to about 1323.7 Hz.
  const double b = std::pow(440.0 / 261.6, 1.1) * 0.00035;
  for (const auto& [velocity, tone, slope] : {std::tuple{127, 100.0f, 1.0}, std::tuple{1, 0.0f, 2.3}}) {
    auto d = prepared({{"tone", tone}});
    const Voice& v = struck(d, 69, static_cast<std::uint8_t>(velocity));
    EXPECT_NEAR(v.steps[0], 440.0 * std::sqrt(1.0 + b) / kRate, 1e-9);
    EXPECT_NEAR(v.steps[2], 3 * 440.0 * std::sqrt(1.0 + 9 * b) / kRate, 1e-8);
    // Dividing by the first partial cancels the overall level and leaves the slope: partial 2
    // weighs 0.5 at slope 1.0 and about 0.20 at slope 2.3.
    for (std::size_t k = 1; k < 8; ++k) {
      EXPECT_NEAR(v.amplitudes[k] / v.amplitudes[0], std::pow(k + 1.0, -slope), 1e-5) << velocity << " partial " << k + 1;
    }
  }
}

TEST(DeruroTest, LowNotesDecayLongestWithinTheLimits) {
  auto d = prepared();
  // Note 21 hits the 14 s limit, note 127 about 1.13 s.
  for (const auto& [note, seconds] : {std::pair{21, 14.0}, std::pair{127, 7.0 * std::pow(220.0 / 12543.85, 0.45)}}) {
    const Voice& v = struck(d, static_cast<std::uint8_t>(note), 100);
    // 6.908 is about ln(1000), so this per-sample factor loses 60 dB in the given time. Uncapped,
    // note 21 would get 7 * 8^0.45, about 17.8 s.
    EXPECT_NEAR(v.decays[0], std::exp(-6.908 / (seconds * kRate)), 1e-7) << note;
  }
}

TEST(DeruroTest, PartialsAboveTheLimitStaySilent) {
  struct Case {
    std::uint8_t note;
    std::size_t kept;
  };
  // Stretching counts towards the limit: partial 5 of note 108 lands near 22.8 kHz and is dropped
  // though still below 24 kHz, while partial 4 near 17.7 kHz stays.
  for (const Case& c : {Case{60, 8}, Case{108, 4}, Case{127, 1}}) {
    auto d = prepared();
    const Voice& v = struck(d, c.note, 100);
    float sum = 0.0f;
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(v.amplitudes[k] > 0.0f, k < c.kept) << int(c.note) << " partial " << k + 1;
      sum += v.amplitudes[k];
    }
    // The normalization counts only the kept partials.
    EXPECT_NEAR(sum, std::pow(100.0 / 127.0, 1.6) * 0.3, 1e-5) << int(c.note);
  }
  auto d = prepared();
  d.note_on(0, 255, 127);  // no partial fits: silent and free at once
  EXPECT_EQ(peak(render(d, 16, 2)[0]), 0.0f);
  for (const Voice& v : d.voices()) EXPECT_FALSE(v.active);
}

TEST(DeruroTest, ReusesAStruckNoteAndStealsTheOldest) {
  auto d = prepared();
  struck(d, 60, 100);
  render(d, 100, 2);
  struck(d, 60, 100);
  EXPECT_EQ(d.voices()[0].ramp, 0.0f);
  EXPECT_FALSE(d.voices()[1].active);
  // Notes 61 to 91 are 31 strikes, which fill voices 1 to 31 beside note 60 and leave no voice
  // free.
  for (std::uint8_t n = 61; n < 92; ++n) struck(d, n, 100);
  EXPECT_TRUE(d.voices()[31].active);
  struck(d, 100, 100);  // the 33rd note replaces the oldest strike (note 60)
  EXPECT_EQ(d.voices()[0].note, 100);
}

TEST(DeruroTest, PedalHoldsReleasedNotesAndAllNotesOffLiftsIt) {
  auto d = prepared();
  d.midi(0, 0xB0, 64, 127);
  d.note_on(0, 60, 100);
  d.note_off(100, 60);
  render(d, 512, 2);
  EXPECT_TRUE(d.voices()[0].held);
  EXPECT_TRUE(d.voices()[0].sustained);
  EXPECT_EQ(d.voices()[0].damper, 1.0f);
  // The pedal went down on channel 1 and is lifted here on channel 4, so one pedal state serves
  // both channels.
  d.midi(0, 0xB3, 64, 0);
  render(d, 2, 2);
  EXPECT_FALSE(d.voices()[0].held);
  EXPECT_LT(d.voices()[0].damper, 1.0f);

  d.midi(0, 0xB0, 64, 127);
  d.note_on(0, 62, 100);
  // Nothing has been rendered since the pedal press, so this call must also cancel a press that no
  // block has processed yet.
  d.all_notes_off();
  d.note_on(1, 64, 100);
  render(d, 4, 2);
  EXPECT_FALSE(d.pedal());
  // Pitch bend and controller 121 change nothing.
  auto a = prepared();
  auto b = prepared();
  for (auto* p : {&a, &b}) p->note_on(0, 60, 100);
  b.midi(0, 0xE0, 0x7F, 0x7F);
  b.midi(0, 0xB0, 121, 0);
  // Exact equality needs two fresh instances to render the same samples, so any start state that
  // differed between instances would break it.
  EXPECT_EQ(render(a, 1024, 2), render(b, 1024, 2));
}

TEST(DeruroTest, ChannelLayoutMonoStereoAndFour) {
  auto stereo = prepared({}, 2);
  stereo.note_on(0, 84, 100);  // above middle C: leans right
  const auto s = render(stereo, 2048, 2);
  EXPECT_GT(rms(s[1]), rms(s[0]));

  auto mono = prepared({}, 1);
  mono.note_on(0, 84, 100);
  const auto m = render(mono, 2048, 1);
  for (std::size_t i = 0; i < 2048; ++i) ASSERT_NEAR(m[0][i], 0.5f * (s[0][i] + s[1][i]), 1e-6f) << i;

  auto four = prepared({}, 4);
  four.note_on(0, 84, 100);
  const auto f = render(four, 2048, 4);
  // Further channels repeat the stereo pair bit for bit, even indices left and odd indices right.
  EXPECT_EQ(f[0], s[0]);
  EXPECT_EQ(f[1], s[1]);
  EXPECT_EQ(f[2], s[0]);
  EXPECT_EQ(f[3], s[1]);
}

TEST(DeruroTest, TailIsTheReleaseTime) {
  auto d = prepared();
  EXPECT_EQ(d.tail_samples(), 8640u);
}

TEST(DeruroTest, PlaysInTune) {
  auto d = prepared({{"tone", 0}}, 1);
  d.note_on(0, 57, 127);
  const auto out = render_mono(d, 24000);
  const double b = std::pow(220.0 / 261.6, 1.1) * 0.00035;
  // The stretch shifts 220 Hz by only about 0.03 Hz, far inside the tolerance, so this checks the
  // pitch and not the stretch.
  EXPECT_NEAR(crossing_frequency(out, kRate), 220.0 * std::sqrt(1.0 + b), 0.5);
}

}  // namespace deruro_test_detail
}  // namespace davud_dsp::plugins::deruro
