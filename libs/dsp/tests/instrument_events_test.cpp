// The instrument event queue, the block dispatch that applies events at
// their frames, the translation of channel messages, the envelope and the
// preparation rules the instruments share.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/dsp/plugins/adsr.h"
#include "davud/dsp/plugins/instrument_events.h"
#include "davud/dsp/plugins/synth.h"
#include "instrument_fixture.h"

namespace davud_dsp::plugins::synth {
namespace instrument_events_test_detail {

using namespace davud_dsp_test::instruments;

// The limit holds for pushes of any kind: the two note-offs are refused and counted. take_dropped
// returns the count and clears it, so the second call gives 0.
TEST(EventQueueTest, HoldsAtMost512AndCountsWhatItDrops) {
  EventQueue queue;
  for (std::size_t i = 0; i < kEventCapacity; ++i) EXPECT_TRUE(queue.push(i, EventKind::note_on(60, 1)));
  EXPECT_FALSE(queue.push(0, EventKind::note_off(60)));
  EXPECT_FALSE(queue.push(0, EventKind::note_off(61)));
  EXPECT_EQ(queue.size(), kEventCapacity);
  EXPECT_EQ(queue.take_dropped(), 2u);
  EXPECT_EQ(queue.take_dropped(), 0u);
  EXPECT_EQ(kQueueFullMessage, "instrument event queue full; dropping event");
  EXPECT_EQ(kEventLogTarget, "davud_dsp::plugins::synth");
}

// Events with equal offsets must keep their order. If note 1's off at offset 5 moved ahead of its
// on, the note would be left sounding.
TEST(EventQueueTest, SortsByOffsetKeepingTheOrderOfArrival) {
  EventQueue queue;
  queue.push(5, EventKind::note_on(1, 1));
  queue.push(0, EventKind::note_on(2, 1));
  queue.push(5, EventKind::note_off(1));
  queue.push(0, EventKind::all_notes_off());
  const auto sorted = queue.sorted();
  const std::vector<Event> expected{{EventKind::note_on(2, 1), 0}, {EventKind::all_notes_off(), 0}, {EventKind::note_on(1, 1), 5}, {EventKind::note_off(1), 5}};
  EXPECT_EQ(std::vector<Event>(sorted.begin(), sorted.end()), expected);
}

// The frame at which each event is applied, from a block of `frames`.
std::vector<std::size_t> applied_at(std::initializer_list<std::size_t> offsets, std::size_t frames) {
  EventQueue queue;
  // The modulo keeps the note number within MIDI's 0 to 127 for offsets of any size.
  for (std::size_t o : offsets) queue.push(o, EventKind::note_on(static_cast<std::uint8_t>(o % 128), 1));
  std::vector<std::size_t> at;
  std::size_t frame = 0;
  // The second callback runs after a frame, so `frame` holds the index of the next one to render.
  // An event at offset 3 is recorded as 3 once frames 0, 1 and 2 are done.
  run_block(queue, frames, [&](const EventKind&) { at.push_back(frame); }, [&](std::size_t i) { frame = i + 1; });
  EXPECT_TRUE(queue.empty());
  return at;
}

TEST(EventDispatchTest, EventsApplyAtTheirFramesAndLateOnesBeforeTheLastFrame) {
  EXPECT_EQ(applied_at({3, 0, 7}, 16), (std::vector<std::size_t>{0, 3, 7}));
  // Offset 1000 in a block of 256 frames: applied before frame 255.
  EXPECT_EQ(applied_at({1000}, 256), (std::vector<std::size_t>{255}));
  // The largest offset must be clamped too; adding to it would wrap around to a small number.
  EXPECT_EQ(applied_at({std::numeric_limits<std::size_t>::max()}, 4), (std::vector<std::size_t>{3}));
  // A block of no frames applies everything at once.
  EXPECT_EQ(applied_at({5, 9}, 0), (std::vector<std::size_t>{0, 0}));
}

// The low four bits of the status are the channel, and these cases vary it without changing the
// result. Pitch bend and controller reset mean something to the synth alone, and note messages
// translate to nothing for both.
TEST(MidiTranslationTest, ControllersAndBendByInstrument) {
  struct Case {
    const char* what;
    std::uint8_t status, d1, d2;
    std::optional<EventKind> synth, piano;
  };
  const Case cases[] = {
      {"bend centre", 0xE3, 0x00, 0x40, EventKind::pitch_bend(1.0f), std::nullopt},
      {"pedal at 63 is up", 0xB0, 64, 63, EventKind::sustain_pedal(false), EventKind::sustain_pedal(false)},
      {"pedal at 64 is down", 0xBF, 64, 64, EventKind::sustain_pedal(true), EventKind::sustain_pedal(true)},
      {"all sound off", 0xB2, 120, 0, EventKind::all_notes_off(), EventKind::all_notes_off()},
      {"all notes off", 0xB0, 123, 0, EventKind::all_notes_off(), EventKind::all_notes_off()},
      {"reset controllers", 0xB0, 121, 0, EventKind::reset_controllers(), std::nullopt},
      {"other controller", 0xB0, 7, 100, std::nullopt, std::nullopt},
      {"note on message", 0x90, 60, 100, std::nullopt, std::nullopt},
      {"note off message", 0x80, 60, 0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate_midi(MidiFlavour::Synth, c.status, c.d1, c.d2), c.synth) << c.what;
    EXPECT_EQ(translate_midi(MidiFlavour::Piano, c.status, c.d1, c.d2), c.piano) << c.what;
  }
  // The bend spans two semitones each way around 8192. Value 0 gives exactly -2 semitones, while
  // the top value 16383 is 8191 steps up and stops just short of +2.
  EXPECT_NEAR(translate_midi(MidiFlavour::Synth, 0xE0, 0, 0)->ratio, std::exp2(-2.0 / 12.0), 1e-6);
  EXPECT_NEAR(translate_midi(MidiFlavour::Synth, 0xE0, 0x7F, 0x7F)->ratio, std::exp2((8191.0 / 8192.0 * 2.0) / 12.0), 1e-6);
}

// -144 dB and NaN both give silence. 1000 dB gives 1e10, the gain of 200 dB, because the unlimited
// value of 1e50 does not fit a float.
TEST(LevelGainTest, DecibelsToGain) {
  EXPECT_EQ(level_gain(-144.0f), 0.0f);
  EXPECT_EQ(level_gain(std::nanf("")), 0.0f);
  EXPECT_FLOAT_EQ(level_gain(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(level_gain(-6.0f), 0.50118723f);
  EXPECT_FLOAT_EQ(level_gain(1000.0f), 1e10f);
}

TEST(AdsrTest, StagesFollowTheSettings) {
  // At 1000 Hz-equivalent numbers: 4-frame attack, fast decay to 50 %.
  const AdsrSettings s = AdsrSettings::from(4.0f, 1.0f, 50.0f, 1.0f, 1000.0f);
  // 4 ms at 1000 Hz is 4 frames, so the level rises by a quarter per frame and reaches 1 on the
  // fourth step, where the stage turns to Decay.
  EXPECT_FLOAT_EQ(s.attack_step, 0.25f);
  EXPECT_FLOAT_EQ(s.sustain, 0.5f);
  EXPECT_NEAR(s.decay_coefficient, 0.001f, 1e-6f);
  Adsr env;
  env.start();
  for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) EXPECT_FLOAT_EQ(env.step(s), expected);
  EXPECT_EQ(env.stage, AdsrStage::Decay);
  env.step(s);
  env.step(s);
  // With a coefficient near 0.001 two steps are enough to come to rest on the sustain level, and
  // the next step returns it.
  EXPECT_EQ(env.stage, AdsrStage::Sustain);
  EXPECT_FLOAT_EQ(env.step(s), 0.5f);
  env.release();
  while (!env.idle()) env.step(s);
  // Idle means a level of exactly 0, not just a small one.
  EXPECT_EQ(env.level, 0.0f);
  // Releasing an idle envelope leaves it idle.
  env.release();
  EXPECT_TRUE(env.idle());
  // Non-finite times fall back to an instant attack and fast curves.
  const AdsrSettings bad = AdsrSettings::from(std::numeric_limits<float>::infinity(), std::nanf(""), std::nanf(""), std::nanf(""), 48000.0f);
  // A step of 1 completes the attack in a single frame.
  EXPECT_EQ(bad.attack_step, 1.0f);
  EXPECT_EQ(bad.decay_coefficient, 0.001f);
  EXPECT_EQ(bad.sustain, 0.0f);
}

// The preparation rules, seen through the synth: the tail (release time at
// the prepared rate) and the channels it writes.
TEST(InstrumentPrepareTest, RateAndChannelsAreSanitised) {
  struct Case {
    float rate;
    std::size_t tail;
  };
  // The tail is 0.3 s at the rate in use. 500 Hz and NaN both give 14400 samples, the tail at
  // 48000 Hz, while 2 MHz is limited to 1536000 Hz, giving 460800. 44100 is kept as it is.
  for (const Case& c : {Case{500.0f, 14400}, Case{std::nanf(""), 14400}, Case{2'000'000.0f, 460800}, Case{44100.0f, 13230}}) {
    SubtractiveSynth synth;
    synth.prepare(c.rate, 512, 2);
    EXPECT_EQ(synth.tail_samples(), c.tail) << c.rate;
  }
  SubtractiveSynth synth;
  synth.prepare(48000.0f, 64, 100);
  synth.note_on(0, 60, 100);
  // The output is prefilled with 0.5 to show which channels are written. Of the 100 asked for,
  // channel 63 is the last one changed and 64 onwards keep the fill. The block of 256 frames is
  // also longer than the prepared 64.
  const auto out = render(synth, 256, 100, 0.5f);
  EXPECT_NE(out[63][100], 0.5f);
  EXPECT_EQ(out[64][100], 0.5f);
  EXPECT_EQ(out[99][100], 0.5f);
}

TEST(InstrumentPrepareTest, ANoteAndItsReleaseInOneBlock) {
  SubtractiveSynth synth;
  synth.prepare(48000.0f, 512, 1);
  synth.note_on(0, 60, 100);
  synth.note_off(0, 60);
  // Released from level 0 before its first frame: silent at once.
  const auto out = render(synth, 512, 1);
  EXPECT_EQ(peak(out[0]), 0.0f);
  // Silence alone could come from a voice still active at level 0, so the envelope's stage is
  // checked as well.
  EXPECT_TRUE(synth.voices()[0].amp_env.idle());
}

TEST(InstrumentPrepareTest, AllNotesOffAfterQueuedNotesReleasesThemAtFrameZero) {
  SubtractiveSynth synth;
  synth.prepare(48000.0f, 512, 1);
  synth.note_on(0, 60, 100);
  synth.note_on(300, 64, 100);
  // This is queued at offset 0, so sorting puts it after note 60 and before note 64 at frame 300,
  // although it was called last. Note 60 is released before it sounds and note 64 stays held.
  synth.all_notes_off();
  render(synth, 512, 1);
  for (const SynthVoice& voice : synth.voices()) {
    if (voice.amp_env.idle()) continue;
    EXPECT_EQ(voice.note, 64);
    EXPECT_TRUE(voice.held);
  }
  EXPECT_EQ(synth.take_dropped_events(), 0u);
  // The render emptied the queue, so 512 of these fit and the last is dropped. A note with
  // velocity 0 takes up a place like any other.
  for (int i = 0; i < 513; ++i) synth.note_on(0, 60, 0);
  EXPECT_EQ(synth.take_dropped_events(), 1u);
}

}  // namespace instrument_events_test_detail
}  // namespace davud_dsp::plugins::synth
