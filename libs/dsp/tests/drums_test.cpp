// The drum synth: the General MIDI note map, pitch sweeps, hat choke,
// voice stealing, one-shot behaviour and the fade of all-notes-off.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/dsp/plugins/drums.h"
#include "instrument_fixture.h"

namespace davud_dsp::plugins::drums {
namespace drums_test_detail {

using namespace davud_dsp_test::instruments;

// One millisecond is 48 frames at this rate, and the frame counts and tail lengths below are
// written out on that basis.
constexpr float kRate = 48000.0f;

DrumSynth prepared(std::initializer_list<std::pair<const char*, float>> settings = {}) {
  DrumSynth d;
  d.prepare(kRate, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(d.set_param(id, value)) << id;
  return d;
}

// A voice is free exactly when its kind is empty, so adding up has_value() as 0 or 1 counts the
// voices in use.
std::size_t sounding(const DrumSynth& d) {
  std::size_t n = 0;
  for (const DrumVoice& v : d.voices()) n += v.kind.has_value();
  return n;
}

TEST(DrumSynthTest, PlaysTheGeneralMidiMap) {
  struct Case {
    std::uint8_t note;
    std::optional<DrumKind> kind;
    float base;
  };
  // An empty kind marks a note that must take no voice and stay silent. The base frequency is
  // checked for toms alone, and the 0 in other rows is just a filler.
  const Case cases[] = {
      {35, DrumKind::Kick, 0},       {36, DrumKind::Kick, 0},        {37, DrumKind::Clap, 0},    {38, DrumKind::Snare, 0},
      {39, DrumKind::Clap, 0},       {40, DrumKind::Snare, 0},       {41, DrumKind::Tom, 82},    {42, DrumKind::ClosedHat, 0},
      {43, DrumKind::Tom, 82},       {44, DrumKind::ClosedHat, 0},   {45, DrumKind::Tom, 110},   {46, DrumKind::OpenHat, 0},
      {47, DrumKind::Tom, 147},      {48, DrumKind::Tom, 147},       {49, DrumKind::Crash, 0},   {50, DrumKind::Tom, 196},
      {51, DrumKind::Ride, 0},       {57, DrumKind::Crash, 0},       {59, DrumKind::Ride, 0},    {34, std::nullopt, 0},
      {52, std::nullopt, 0},         {60, std::nullopt, 0},          {127, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // A new synth for each note guarantees that the hit lands in voice 0, which the checks below
    // read.
    auto d = prepared();
    d.note_on(0, c.note, 100);
    const auto out = render(d, 256, 1);
    if (!c.kind) {
      EXPECT_EQ(sounding(d), 0u) << int(c.note);
      EXPECT_EQ(peak(out[0]), 0.0f) << int(c.note);
      continue;
    }
    ASSERT_EQ(sounding(d), 1u) << int(c.note);
    EXPECT_EQ(d.voices()[0].kind, c.kind) << int(c.note);
    EXPECT_GT(peak(out[0]), 0.001f) << int(c.note);
    // Toms sweep down from 1.6 times their base, so note 45 starts at 176 Hz and ends at 110 Hz.
    if (c.kind == DrumKind::Tom) {
      EXPECT_FLOAT_EQ(d.voices()[0].end_frequency, c.base);
      EXPECT_FLOAT_EQ(d.voices()[0].start_frequency, 1.6f * c.base);
    }
  }
}

TEST(DrumSynthTest, KickSweepsDownAndFollowsItsTuning) {
  // The tuning is in semitones and scales both ends of the sweep: 12 doubles 170 to 340 Hz and 48
  // to 96 Hz.
  for (const auto& [tune, start, end] : {std::tuple{0.0f, 170.0f, 48.0f}, std::tuple{12.0f, 340.0f, 96.0f}}) {
    auto d = prepared({{"kick_tune", tune}});
    d.note_on(0, 36, 127);
    const auto out = render_mono(d, 24000);
    EXPECT_FLOAT_EQ(d.voices()[0].start_frequency, start);
    EXPECT_FLOAT_EQ(d.voices()[0].end_frequency, end);
    // The body settles near the end frequency after the 120 ms sweep.
    const double late = crossing_frequency(std::span<const float>(out).subspan(14400, 4800), kRate);
    // The window covers 300 to 400 ms after the hit and holds fewer than five cycles of 48 Hz, so
    // the measured frequency gets an 8 % margin.
    EXPECT_NEAR(late, end, end * 0.08) << tune;
  }
}

TEST(DrumSynthTest, AClosedHatChokesRingingOpenHats) {
  auto d = prepared();
  d.note_on(0, 46, 127);
  render(d, 4800, 1);
  const float before = d.voices()[0].amp;
  d.note_on(0, 42, 0);  // velocity 0: no hit, no choke
  render(d, 1, 1);
  // A choked voice would need a factor near 0.9904 to lose 60 dB in 720 frames, so a value above
  // 0.999 shows that the open hat still has its own slow decay.
  EXPECT_GT(d.voices()[0].amp_coefficient, 0.999f);
  d.note_on(0, 42, 127);
  render(d, 720, 1);  // 15 ms
  const float after = d.voices()[0].amp;
  // The choke takes the envelope down 60 dB, a factor of 0.001, in 15 ms; the limit leaves 10 %
  // for rounding and the exact start.
  EXPECT_LT(after / before, 1.1e-3f);
}

TEST(DrumSynthTest, The25thHitTakesTheOldestVoice) {
  auto d = prepared({{"cymbal_decay", 6000}});
  // Rendering between strikes gives the hits a clear order, and the long decay keeps all 24 voices
  // busy until the extra hit arrives.
  for (int k = 0; k < 24; ++k) {
    d.note_on(0, 49, 100);
    render(d, 2, 1);
  }
  EXPECT_EQ(sounding(d), 24u);
  d.note_on(0, 36, 100);
  render(d, 1, 1);
  EXPECT_EQ(d.voices()[0].kind, DrumKind::Kick);
  // The age is a strike number and not a running time: the 25th hit carries 25 one frame after it
  // lands, so the lowest number marks the oldest voice.
  EXPECT_EQ(d.voices()[0].age, 25u);
}

TEST(DrumSynthTest, ReleasesAndControllersDoNothingButAllNotesOffFades) {
  auto a = prepared();
  auto b = prepared();
  for (auto* d : {&a, &b}) d->note_on(0, 49, 100);
  b.note_off(10, 49);
  b.note_off_channel(20, 9, 49);
  b.midi(30, 0xB0, 123, 0);
  b.midi(40, 0xB0, 64, 127);
  // Controller 123 sent as a MIDI message leaves the crash ringing, unlike the all_notes_off()
  // call below. The exact comparison also relies on two fresh synths producing identical samples.
  EXPECT_EQ(render(a, 2048, 1), render(b, 2048, 1));

  a.all_notes_off();
  const auto faded = render_mono(a, 1440);  // 30 ms
  // The last 100 frames, from about 28 ms on, must lie some 54 dB below the first 100.
  EXPECT_LT(peak(std::span<const float>(faded).subspan(1340)), peak(std::span<const float>(faded).first(100)) * 2e-3f);
}

TEST(DrumSynthTest, EveryHitLastsAtLeast50Milliseconds) {
  auto d = prepared({{"hat_decay", 20}});
  d.note_on(0, 42, 127);
  // 50 ms are 2400 frames. The voice must still be taken one frame before that point and be free
  // one frame after it, despite the 20 ms decay setting.
  render(d, 2399, 1);
  EXPECT_EQ(sounding(d), 1u);
  render(d, 2, 1);
  EXPECT_EQ(sounding(d), 0u);
}

TEST(DrumSynthTest, ParameterChangesAffectOnlyLaterHits) {
  auto d = prepared();
  d.note_on(0, 36, 127);
  render(d, 100, 1);
  // The decay factor is fixed when the hit starts, so the ringing kick must keep this value after
  // the parameter changes.
  const float coefficient = d.voices()[0].amp_coefficient;
  d.set_param("kick_decay", 50);
  render(d, 100, 1);
  EXPECT_EQ(d.voices()[0].amp_coefficient, coefficient);
  d.note_on(0, 36, 127);
  render(d, 1, 1);
  // The first kick still rings in voice 0, so the second lands in voice 1, where the shorter decay
  // shows as a smaller per-sample factor.
  EXPECT_LT(d.voices()[1].amp_coefficient, coefficient);
}

TEST(DrumSynthTest, ClapIsThreeBurstsThenATail) {
  auto d = prepared();
  d.note_on(0, 39, 127);
  const auto out = render_mono(d, 4800);
  // 528 frames between bursts at 48 kHz: each burst restarts loud.
  for (std::size_t burst : {0u, 528u, 1056u}) EXPECT_GT(peak(std::span<const float>(out).subspan(burst, 64)), 0.02f) << burst;
  // The first window ends 8 frames before the second burst, so the first burst must have died down
  // before the level jumps again at frame 528.
  EXPECT_LT(peak(std::span<const float>(out).subspan(440, 80)), peak(std::span<const float>(out).subspan(528, 80)));
}

TEST(DrumSynthTest, TailIsTheLongerDecay) {
  auto d = prepared();
  EXPECT_EQ(d.tail_samples(), 96000u);
  d.set_param("cymbal_decay", 200);
  d.set_param("open_hat_decay", 100);
  d.set_param("tom_decay", 50);
  // With cymbal, open hat and tom shortened, the kick is the longest: 450 ms * 48 = 21600 frames.
  EXPECT_EQ(d.tail_samples(), 21600u);  // the kick's 450 ms
  d.set_param("kick_decay", 50);
  d.set_param("snare_decay", 50);
  d.set_param("hat_decay", 20);
  // The clap's length bounds the tail from below here, since none of the decays set in this test
  // shortens it: 272 * 48 = 13056.
  EXPECT_EQ(d.tail_samples(), 13056u);  // the clap's 272 ms
}

// Whatever decay is longest, the tail covers it: an open hat of 3 s with
// short kick and cymbals still rings until the reported tail ends.
TEST(DrumSynthTest, TheTailCoversTheLongestRingingHit) {
  auto d = prepared({{"open_hat_decay", 3000}, {"kick_decay", 50}, {"cymbal_decay", 200}});
  EXPECT_EQ(d.tail_samples(), 144000u);
  d.note_on(0, 46, 127);
  const auto out = render_mono(d, d.tail_samples() + 4800);
  // One second in, the hat must still be audible, so a voice cut off early cannot pass the silence
  // check after the tail.
  EXPECT_GT(peak(std::span<const float>(out).subspan(48000, 4800)), 1e-3f);
  // Past the tail the hit has fallen by 60 dB.
  EXPECT_LT(peak(std::span<const float>(out).subspan(d.tail_samples())), 1e-3f);
}

}  // namespace drums_test_detail
}  // namespace davud_dsp::plugins::drums
