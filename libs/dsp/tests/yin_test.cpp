#include "davud/dsp/pitch_detect/yin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace yin_test {

using davud_dsp::pitch_detect::audio_to_notes;
using davud_dsp::pitch_detect::DetectedNote;
using davud_dsp::pitch_detect::yin;

// Appends a sine of `hz` with RMS `level` (0 for silence), its phase
// continuous across calls.
struct ToneWriter {
  double rate;
  double phase = 0.0;
  std::vector<float> out;

  ToneWriter& add(double hz, double level, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) {
      out.push_back(static_cast<float>(level * std::sqrt(2.0) * std::sin(phase)));
      phase += 2.0 * M_PI * hz / rate;
    }
    return *this;
  }
};

double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct PitchCase {
  double hz;
  double rate;
};

class YinPitchTable : public testing::TestWithParam<PitchCase> {};

TEST_P(YinPitchTable, FindsTheFundamental) {
  const PitchCase c = GetParam();
  ToneWriter w{c.rate};
  w.add(c.hz, 0.3, 2'208);
  const auto f = yin(w.out, static_cast<float>(c.rate), 50.0F, 1600.0F, 0.15F);
  ASSERT_TRUE(f.has_value()) << c.hz;
  EXPECT_NEAR(*f, c.hz, c.hz * 0.002) << c.hz;  // within 3.5 cents
}

INSTANTIATE_TEST_SUITE_P(Table, YinPitchTable,
                         testing::Values(PitchCase{55.0, 48'000.0}, PitchCase{110.0, 48'000.0},
                                         PitchCase{261.63, 44'100.0}, PitchCase{440.0, 48'000.0},
                                         PitchCase{880.0, 44'100.0}, PitchCase{1'500.0, 48'000.0},
                                         PitchCase{196.0, 22'050.0}));

TEST(YinTest, NothingWithoutAUsableFrameRateOrLagRange) {
  ToneWriter w{48'000.0};
  w.add(440.0, 0.3, 2'208);
  const std::span<const float> all(w.out);
  EXPECT_FALSE(yin(all.first(63), 48'000.0F, 50.0F, 1600.0F, 0.15F));
  for (const float rate : {0.0F, -48'000.0F, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(yin(all, rate, 50.0F, 1600.0F, 0.15F)) << rate;
  }
  // 1000 .. 1001 Hz at 48 kHz: lags 47 .. 48 leave no room for a dip.
  EXPECT_FALSE(yin(all, 48'000.0F, 1'000.0F, 1'001.0F, 0.15F));
  // Silence: the difference is 0 everywhere and d' stays 1.
  const std::vector<float> quiet(2'208, 0.0F);
  EXPECT_FALSE(yin(quiet, 48'000.0F, 50.0F, 1600.0F, 0.15F));
  // A threshold of 0 is never undercut.
  EXPECT_FALSE(yin(all, 48'000.0F, 50.0F, 1600.0F, 0.0F));
  // 64 samples are enough for a 3 kHz tone searched from 1 kHz (lags 2 .. 32).
  ToneWriter high{48'000.0};
  high.add(3'000.0, 0.3, 64);
  const auto f = yin(high.out, 48'000.0F, 1'000.0F, 20'000.0F, 0.15F);
  ASSERT_TRUE(f.has_value());
  EXPECT_NEAR(*f, 3'000.0F, 15.0F);
}

// Pitches outside 50 .. 1600 Hz are not searched: a 40 Hz tone makes no
// note, and a 2 kHz one is never read as its own note (95) but, like any
// tone above the range, at a period multiple inside it (1 kHz, note 83).
TEST(AudioToNotesTest, OutOfRangePitchesAndQuietAudioMakeNoNotes) {
  ToneWriter low{48'000.0};
  low.add(40.0, 0.25, 48'000);
  EXPECT_TRUE(audio_to_notes(low.out, 48'000.0F).empty());
  ToneWriter high{48'000.0};
  high.add(2'000.0, 0.25, 48'000);
  for (const DetectedNote& n : audio_to_notes(high.out, 48'000.0F)) EXPECT_LE(n.note, 91);
  ToneWriter quiet{48'000.0};
  quiet.add(440.0, 0.0099, 48'000);
  EXPECT_TRUE(audio_to_notes(quiet.out, 48'000.0F).empty());
  EXPECT_TRUE(audio_to_notes(std::vector<float>(48'000, 0.0F), 48'000.0F).empty());
  ToneWriter short_tone{48'000.0};
  short_tone.add(440.0, 0.25, 2'207);  // one sample short of a frame
  EXPECT_TRUE(audio_to_notes(short_tone.out, 48'000.0F).empty());
  short_tone.add(440.0, 0.25, 1'105);  // frames at 0, 552, 1104
  EXPECT_EQ(audio_to_notes(short_tone.out, 48'000.0F).size(), 1u);
}

// Non-finite samples count as 0: scattered through a tone they leave its
// pitch and note alone, and a stretch of them is silence.
TEST(AudioToNotesTest, NonFiniteSamplesCountAsZero) {
  ToneWriter w{48'000.0};
  w.add(440.0, 0.25, 48'000);
  std::vector<float> spoiled = w.out;
  spoiled[1'000] = std::numeric_limits<float>::quiet_NaN();
  spoiled[20'000] = std::numeric_limits<float>::infinity();
  const auto f = yin(std::span<const float>(spoiled).first(2'208), 48'000.0F, 50.0F, 1600.0F, 0.15F);
  ASSERT_TRUE(f.has_value());
  EXPECT_NEAR(*f, 440.0F, 2.0F);
  const auto notes = audio_to_notes(spoiled, 48'000.0F);
  ASSERT_FALSE(notes.empty());
  for (const DetectedNote& n : notes) EXPECT_EQ(n.note, 69);
  EXPECT_TRUE(audio_to_notes(std::vector<float>(48'000, std::numeric_limits<float>::infinity()), 48'000.0F).empty());
}

// The velocity follows the loudest frame's RMS: min(2P, 1) x 87 + 40.
struct LevelCase {
  double level;
  std::uint8_t velocity;
};

class VelocityTable : public testing::TestWithParam<LevelCase> {};

TEST_P(VelocityTable, SteadyToneIsOneNoteToTheEnd) {
  const LevelCase c = GetParam();
  ToneWriter w{48'000.0};
  w.add(440.0, c.level, 48'000);
  EXPECT_EQ(audio_to_notes(w.out, 48'000.0F), (std::vector<DetectedNote>{{0, 48'000, 69, c.velocity}}));
}

INSTANTIATE_TEST_SUITE_P(Table, VelocityTable,
                         testing::Values(LevelCase{0.25, 83}, LevelCase{0.1, 57}, LevelCase{0.02, 43},
                                         LevelCase{0.5, 127}, LevelCase{0.7, 127}));

TEST(AudioToNotesTest, RateFallsBackTo48k) {
  ToneWriter w{48'000.0};
  w.add(440.0, 0.25, 48'000);
  for (const float rate : {0.0F, std::numeric_limits<float>::quiet_NaN(), -1.0F}) {
    EXPECT_EQ(audio_to_notes(w.out, rate), (std::vector<DetectedNote>{{0, 48'000, 69, 83}})) << rate;
  }
}

// Frame length 0.046 x rate within 256 .. 8192, hop a quarter of it: a
// steady tone's note ends with the samples, and the frame length decides
// how much audio makes a note at all.
struct FrameCase {
  float rate;
  std::size_t width;
};

TEST(AudioToNotesTest, FrameLengthFollowsTheRate) {
  for (const FrameCase c : {FrameCase{48'000.0F, 2'208}, FrameCase{44'100.0F, 2'028}, FrameCase{8'000.0F, 368},
                            FrameCase{5'000.0F, 256}, FrameCase{192'000.0F, 8'192}}) {
    const std::size_t hop = c.width / 4;
    ToneWriter w{c.rate};
    w.add(220.0, 0.25, c.width + 2 * hop - 1);  // two frames: too few for a note
    EXPECT_TRUE(audio_to_notes(w.out, c.rate).empty()) << c.rate;
    w.add(220.0, 0.25, 1);  // three frames
    const auto notes = audio_to_notes(w.out, c.rate);
    ASSERT_EQ(notes.size(), 1u) << c.rate;
    EXPECT_EQ(notes[0].note, 57) << c.rate;
    EXPECT_EQ(notes[0].end, w.out.size()) << c.rate;
  }
}

// A change from note 60 to 62: the first note ends where the first frame
// that does not read 60 starts, the second starts at the first frame that
// reads 62; both lie on the frame grid around the change.
TEST(AudioToNotesTest, ChangeOfNoteSplitsIntoTwo) {
  ToneWriter w{48'000.0};
  w.add(midi_hz(60), 0.25, 24'000).add(midi_hz(62), 0.25, 24'000);
  const auto notes = audio_to_notes(w.out, 48'000.0F);
  ASSERT_EQ(notes.size(), 2u);
  const std::uint64_t hop = 552;
  EXPECT_EQ(notes[0], (DetectedNote{0, notes[0].end, 60, 83}));
  EXPECT_EQ(notes[1], (DetectedNote{notes[1].start, 48'000, 62, 83}));
  EXPECT_EQ(notes[0].end % hop, 0u);
  EXPECT_EQ(notes[1].start % hop, 0u);
  EXPECT_LE(notes[0].end, notes[1].start);
  EXPECT_GT(notes[0].end, 24'000 - 2'208);  // a frame wholly before the change reads 60
  EXPECT_LE(notes[0].end, 24'000);          // a frame starting past the change cannot
  EXPECT_LE(notes[1].start, 24'000);
  EXPECT_GT(notes[1].start, 24'000 - 2'208);
}

// A blip that two frames read is dropped, one that three read is a note.
// Its level, 0.0113, is above the voicing level of 0.01 only in frames that
// hold it whole (three quarters of it give 0.0098), so the frames that count
// are exactly those inside it.
TEST(AudioToNotesTest, TwoFrameBlipIsDropped) {
  const std::size_t width = 2'208, hop = 552;
  ToneWriter two{48'000.0};
  two.add(440.0, 0.0, 11 * hop).add(440.0, 0.0113, width + hop).add(440.0, 0.0, 20 * hop);
  EXPECT_TRUE(audio_to_notes(two.out, 48'000.0F).empty());

  ToneWriter three{48'000.0};
  three.add(440.0, 0.0, 11 * hop).add(440.0, 0.0113, width + 2 * hop).add(440.0, 0.0, 20 * hop);
  const auto notes = audio_to_notes(three.out, 48'000.0F);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].start, 11 * hop);
  EXPECT_EQ(notes[0].end, 14 * hop);  // the first frame that is no longer voiced
  EXPECT_EQ(notes[0].note, 69);
}

}  // namespace yin_test
