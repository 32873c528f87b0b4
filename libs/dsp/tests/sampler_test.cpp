// The sampler: playback rate, key and velocity ranges, channel mapping,
// forward and ping-pong loops, start offset, one-shot and gate modes.
// A ramp sample (value = frame index) makes every output sample read back
// as the position the voice played.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "davud/dsp/plugins/sampler.h"
#include "instrument_fixture.h"

namespace davud_dsp::plugins::sampler {
namespace sampler_test_detail {

using namespace davud_dsp_test::instruments;

constexpr float kRate = 48000.0f;

// Unity gain: full velocity sensitivity off, instant attack, full sustain.
Sampler prepared(std::initializer_list<std::pair<const char*, float>> settings = {}, std::size_t channels = 1) {
  // The caller's settings come after the two defaults and can therefore override them. The sample
  // is left for each case to set, and notes played without one are ignored.
  Sampler s;
  s.prepare(kRate, 512, channels);
  for (const auto& [id, value] : {std::pair<const char*, float>{"velocity", 0}, {"attack", 0.1f}}) s.set_param(id, value);
  for (const auto& [id, value] : settings) EXPECT_TRUE(s.set_param(id, value)) << id;
  return s;
}

// The position each output frame read, from a ramp sample under the
// attack envelope's first frames (unity level from the fifth frame on).
std::vector<float> positions(Sampler& s, std::size_t frames) { return render_mono(s, frames); }

// The same audio with every channel's samples side by side in one buffer,
// as a mapped interleaved file holds them.
class WovenSource final : public SampleSource {
 public:
  // The frame count comes from the first channel, so the others must be at least as long.
  explicit WovenSource(const std::vector<std::vector<float>>& channels)
      : channels_(channels.size()), frames_(channels.empty() ? 0 : channels[0].size()), data_(frames_ * channels_) {
    for (std::size_t c = 0; c < channels_; ++c) {
      // Frame 3 of channel 1 in a stereo source lands at 3 x 2 + 1 = 7.
      for (std::size_t f = 0; f < frames_; ++f) data_[f * channels_ + c] = channels[c][f];
    }
  }
  float sample_rate() const override { return kRate; }
  std::size_t num_channels() const override { return channels_; }
  std::optional<SampleChannel> channel(std::size_t index) const override {
    if (index >= channels_) return std::nullopt;
    // The channel starts at its own index and steps by the channel count through data_, without a
    // copy, so the source must outlive its use.
    return SampleChannel(data_.data() + index, frames_, channels_);
  }

 private:
  // Members are initialised in the order declared here, and data_ takes its size from the two
  // before it.
  std::size_t channels_;
  std::size_t frames_;
  std::vector<float> data_;
};

// Both samplers get the same settings, note and velocity and differ only in the spacing of the
// samples in memory, so each output must match to the bit.
TEST(SamplerTest, InterleavedSamplesPlayAsPlanarOnes) {
  struct Case {
    const char* name;
    std::size_t sides;    // the sample's channels
    std::size_t outputs;  // the sampler's
    std::initializer_list<std::pair<const char*, float>> settings;
    std::uint8_t note;
  };
  const Case cases[] = {
      {"mono onto mono at the root", 1, 1, {}, 60},
      {"mono onto stereo a fifth up", 1, 2, {}, 67},
      {"stereo onto stereo an octave down", 2, 2, {}, 48},
      {"stereo onto three outputs", 2, 3, {}, 61},
      {"three channels onto stereo", 3, 2, {}, 59},
      {"a forward loop", 2, 2, {{"loop_mode", 1}, {"loop_start", 25}, {"loop_end", 75}}, 64},
      {"a ping-pong loop", 2, 2, {{"loop_mode", 2}, {"loop_start", 25}, {"loop_end", 75}}, 70},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> channels(c.sides, std::vector<float>(700));
    for (std::size_t k = 0; k < c.sides; ++k) {
      // The phase moves by one radian per channel, so a mixed-up channel changes the output.
      for (std::size_t f = 0; f < 700; ++f) channels[k][f] = std::sin(0.03f * static_cast<float>(f) + static_cast<float>(k));
    }
    Sampler planar = prepared(c.settings, c.outputs);
    Sampler woven = prepared(c.settings, c.outputs);
    planar.set_sample(std::make_shared<VectorSource>(kRate, channels));
    woven.set_sample(std::make_shared<WovenSource>(channels));
    planar.note_on(0, c.note, 100);
    woven.note_on(0, c.note, 100);
    // Four blocks are 2,048 frames. The 700-frame sample ends or loops inside them, and positions
    // have to carry over from block to block.
    for (int block = 0; block < 4; ++block) {
      const Buffers want = render(planar, 512, c.outputs);
      const Buffers got = render(woven, 512, c.outputs);
      for (std::size_t k = 0; k < c.outputs; ++k) {
        for (std::size_t f = 0; f < 512; ++f) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k][f]), std::bit_cast<std::uint32_t>(want[k][f]))
              << c.name << " block " << block << " output " << k << " frame " << f;
        }
      }
    }
  }
}

TEST(SamplerTest, RateFollowsSourceRateNoteAndKeyTracking) {
  struct Case {
    std::uint8_t note;
    float key_track;
    float transpose;
    double rate;
  };
  // The rate is source rate / output rate x 2^(semitones / 12), with note 60 as the root. For 44.1
  // kHz on 48 kHz the base is 0.91875.
  const double base = 44100.0 / 48000.0;
  // The last row asks for 67 + 48 = 115 semitones, a rate of about 705, and gets the upper limit
  // of 256.
  for (const Case& c : {Case{60, 1, 0, base}, Case{72, 1, 0, 2 * base}, Case{48, 1, 0, base / 2}, Case{72, 0, 0, base},
                        Case{60, 1, 12, 2 * base}, Case{127, 1, 48, 256.0}}) {
    auto s = prepared({{"key_track", c.key_track}, {"transpose", c.transpose}});
    s.set_sample(ramp_source(1000, 44100.0f));
    s.note_on(0, c.note, 100);
    // One frame is rendered so that the queued note has started before its voice is read.
    render(s, 1, 1);
    EXPECT_NEAR(s.voices()[0].rate, c.rate, 1e-9) << int(c.note);
  }
}

TEST(SamplerTest, NotesOutsideTheRangesOrWithoutASampleAreIgnored) {
  struct Case {
    float key_low, key_high, vel_low, vel_high;
    std::uint8_t note, velocity;
    bool plays;
  };
  // Bounds are inclusive, and a pair given the wrong way round is put in order: 80 and 40 still
  // admit note 60 but not 81.
  const Case cases[] = {
      {40, 80, 1, 127, 60, 100, true},   {40, 80, 1, 127, 39, 100, false}, {40, 80, 1, 127, 81, 100, false},
      {80, 40, 1, 127, 60, 100, true},   {80, 40, 1, 127, 81, 100, false}, {0, 127, 50, 100, 60, 49, false},
      {0, 127, 100, 50, 60, 100, true},  {0, 127, 100, 50, 60, 101, false}, {40, 80, 1, 127, 80, 127, true},
  };
  for (const Case& c : cases) {
    auto s = prepared({{"key_low", c.key_low}, {"key_high", c.key_high}, {"vel_low", c.vel_low}, {"vel_high", c.vel_high}});
    s.set_sample(ramp_source(1000));
    s.note_on(0, c.note, c.velocity);
    EXPECT_EQ(peak(render(s, 64, 1)[0]) > 0.0f, c.plays) << int(c.note) << " " << int(c.velocity);
  }
  auto empty = prepared();
  empty.note_on(0, 60, 100);
  EXPECT_EQ(peak(render(empty, 64, 1)[0]), 0.0f);
  // Without a sample the note must not take up a voice, beyond merely staying silent.
  EXPECT_TRUE(empty.voices()[0].env.idle());
}

TEST(SamplerTest, ChannelsMapMonoToAllAndStereoOneToOne) {
  auto mono_on_stereo = prepared({}, 2);
  mono_on_stereo.set_sample(ramp_source(100));
  mono_on_stereo.note_on(0, 60, 127);
  auto out = render(mono_on_stereo, 50, 2);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_GT(peak(out[0]), 0.0f);

  auto stereo_on_mono = prepared({}, 1);
  stereo_on_mono.set_sample(ramp_source(100, kRate, 2));
  stereo_on_mono.note_on(0, 60, 127);
  out = render(stereo_on_mono, 50, 1);
  EXPECT_FLOAT_EQ(out[0][20], 20.0f);  // channel 0 of the ramp, not channel 1 (1020)

  auto stereo_on_three = prepared({}, 3);
  stereo_on_three.set_sample(ramp_source(100, kRate, 2));
  stereo_on_three.note_on(0, 60, 127);
  // The 9.0f must not survive in any output: one without a matching channel has to end up at zero.
  out = render(stereo_on_three, 50, 3, 9.0f);
  EXPECT_FLOAT_EQ(out[1][20], 1020.0f);
  EXPECT_EQ(peak(out[2]), 0.0f);  // cleared, then nothing added
}

TEST(SamplerTest, ForwardLoopCyclesThroughTheRegion) {
  auto s = prepared({{"loop_mode", 1}, {"loop_start", 25}, {"loop_end", 75}});
  s.set_sample(ramp_source(1000));
  s.note_on(0, 60, 127);
  const auto p = positions(s, 2000);
  // Frames 0 to 3 are left out because the attack still scales them.
  for (std::size_t i = 4; i < 750; ++i) ASSERT_FLOAT_EQ(p[i], static_cast<float>(i)) << i;
  // The region is 250 up to but not including 750, so frame 750 reads position 250 again and the
  // cycle repeats every 500 frames.
  for (std::size_t i = 750; i < 2000; ++i) ASSERT_FLOAT_EQ(p[i], static_cast<float>(250 + (i - 750) % 500)) << i;
  // The loop goes on through the release.
  s.note_off(0, 60);
  EXPECT_GT(peak(render(s, 64, 1)[0]), 0.0f);
}

TEST(SamplerTest, PingPongTurnsExactlyAtTheEndsOfTheRegion) {
  auto s = prepared({{"loop_mode", 2}, {"loop_start", 25}, {"loop_end", 75}});
  s.set_sample(ramp_source(1000));
  s.note_on(0, 60, 127);
  const auto p = positions(s, 1800);
  EXPECT_FLOAT_EQ(p[749], 749.0f);
  EXPECT_FLOAT_EQ(p[750], 750.0f);  // reflected overshoot: 750 - 0
  EXPECT_FLOAT_EQ(p[751], 749.0f);
  // Each leg takes 500 frames, so the turn at 750 is followed by the turn at 250 on frame 1,250.
  EXPECT_FLOAT_EQ(p[1250], 250.0f);
  EXPECT_FLOAT_EQ(p[1251], 251.0f);
  // An overshoot past the end of a fractional step is reflected, not clipped.
  // Region 250.25..750.75 at two frames per frame: 752 overshoots by 1.25.
  auto fast = prepared({{"loop_mode", 2}, {"loop_start", 25}, {"loop_end", 75}, {"transpose", 12}});
  fast.set_sample(ramp_source(1001));
  fast.note_on(0, 60, 127);
  const auto q = positions(fast, 400);
  EXPECT_FLOAT_EQ(q[375], 750.0f);
  // From 750 the next step of two would reach 752. Reflected at 750.75 it becomes 2 x 750.75 - 752
  // = 749.5, and the voice then runs backwards by two.
  EXPECT_FLOAT_EQ(q[376], 749.5f);
  EXPECT_FLOAT_EQ(q[377], 747.5f);
}

TEST(SamplerTest, AStartBehindTheLoopPlaysToTheEndAndStops) {
  // The start at 60 percent lies behind the loop's end at 50, so playback never crosses that end
  // and the loop does not engage.
  auto s = prepared({{"loop_mode", 1}, {"loop_start", 10}, {"loop_end", 50}, {"start", 60}});
  s.set_sample(ramp_source(1001));
  s.note_on(0, 60, 127);
  const auto p = positions(s, 600);
  EXPECT_FLOAT_EQ(p[4], 604.0f);
  // Frame 1,000 is the last of the ramp; the next output is silent and the voice is free.
  EXPECT_FLOAT_EQ(p[400], 1000.0f);
  EXPECT_EQ(p[401], 0.0f);
  EXPECT_TRUE(s.voices()[0].env.idle());
}

TEST(SamplerTest, OneShotIgnoresNoteOffButNotAllNotesOff) {
  auto s = prepared({{"play_mode", 1}, {"release", 1}});
  s.set_sample(ramp_source(1000));
  s.note_on(0, 60, 127);
  // The note-off at frame 10 must have no effect: the ramp is still at full level on its last
  // frame, 999.
  s.note_off(10, 60);
  const auto p = positions(s, 1200);
  EXPECT_FLOAT_EQ(p[999], 999.0f);
  EXPECT_EQ(p[1000], 0.0f);
  // A release of 1 ms is 48 frames, and a one-shot adds the whole sample of 1,000 frames because
  // it can still play to its end.
  EXPECT_EQ(s.tail_samples(), 48u + 1000u);

  auto looped = prepared({{"play_mode", 1}, {"loop_mode", 1}, {"release", 1}});
  looped.set_sample(ramp_source(1000));
  looped.note_on(0, 60, 127);
  looped.note_off(0, 60);
  // 3,000 frames are three times the sample's length, so a voice still active here is kept going
  // by the loop despite the note-off.
  render(looped, 3000, 1);
  EXPECT_FALSE(looped.voices()[0].env.idle());
  looped.all_notes_off();
  // The 2,000 frames leave far more than the 48 the release needs.
  render(looped, 2000, 1);
  EXPECT_TRUE(looped.voices()[0].env.idle());
}

TEST(SamplerTest, TheSameNoteInGateModeReleasesTheFirstVoice) {
  auto s = prepared();
  s.set_sample(ramp_source(10000));
  s.note_on(0, 60, 127);
  s.note_on(100, 60, 127);
  // The second note starts at frame 100, so by the end of this block the first voice has been
  // fading for 100 frames. It is expected in its release, not cut off.
  render(s, 200, 1);
  EXPECT_FALSE(s.voices()[0].held);
  EXPECT_EQ(s.voices()[0].env.stage, synth::AdsrStage::Release);
  EXPECT_TRUE(s.voices()[1].held);
}

TEST(SamplerTest, StealingTakesReleasedVoicesFirstThenTheQuietest) {
  auto s = prepared({{"loop_mode", 1}, {"release", 5000}});
  s.set_sample(ramp_source(1000));
  // Fills all 32 voices, with voice k playing note 40 + k. The loop keeps any of them from ending
  // by itself.
  for (std::uint8_t k = 0; k < 32; ++k) s.note_on(0, static_cast<std::uint8_t>(40 + k), 127);
  render(s, 64, 1);
  // Every voice held at full level: the tie goes to the lowest index.
  s.note_on(0, 100, 127);
  render(s, 1, 1);
  EXPECT_EQ(s.voices()[0].note, 100);
  // Note 45 belongs to voice 5. With so long a release its level has hardly dropped after 16
  // frames, so it is chosen for being released, not for being quiet.
  s.note_off(0, 45);
  render(s, 16, 1);
  s.note_on(0, 101, 127);
  render(s, 1, 1);
  EXPECT_EQ(s.voices()[5].note, 101);
  EXPECT_TRUE(s.voices()[5].held);
}

TEST(SamplerTest, ANewSampleStopsEveryVoice) {
  auto s = prepared();
  s.set_sample(ramp_source(10000));
  s.note_on(0, 60, 127);
  render(s, 10, 1);
  EXPECT_TRUE(s.set_sample(ramp_source(10000)));
  // The voices stop inside set_sample, before any further rendering, since their positions refer
  // to the old sample.
  EXPECT_TRUE(s.voices()[0].env.idle());
  EXPECT_EQ(peak(render(s, 10, 1)[0]), 0.0f);
  // Null is accepted and removes the sample, after which notes are ignored as on a fresh sampler.
  EXPECT_TRUE(s.set_sample(nullptr));
  s.note_on(0, 60, 127);
  EXPECT_EQ(peak(render(s, 10, 1)[0]), 0.0f);
}

TEST(SamplerTest, CubicInterpolation) {
  const std::vector<float> ramp{0, 1, 2, 3, 4, 5};
  // Catmull-Rom reproduces straight lines inside the sample.
  for (double p : {1.0, 1.25, 2.5, 3.75}) EXPECT_NEAR(interpolate(ramp, p), p, 1e-6) << p;
  const std::vector<float> bump{0, 0, 1, 0, 0};
  // Half-way between two samples Catmull-Rom weighs its four neighbours -1, 9, 9, -1 over 16. Here
  // only the third is 1, which gives 9 / 16 = 0.5625.
  EXPECT_FLOAT_EQ(interpolate(bump, 1.5), 0.5625f);
  // Positions outside the sample, and NaN, which no range contains, read as silence.
  EXPECT_EQ(interpolate(bump, 7.0), 0.0f);
  EXPECT_EQ(interpolate(bump, std::nan("")), 0.0f);
  const std::vector<float> bad{0, std::numeric_limits<float>::infinity(), 0};
  // An infinite neighbour would make the result infinite or NaN; it is replaced by zero.
  EXPECT_EQ(interpolate(bad, 0.5), 0.0f);
}

// Played at an octave up, a 220 Hz sine sample sounds at 440 Hz.
TEST(SamplerTest, KeyTrackingTransposesTheSample) {
  auto s = prepared();
  s.set_sample(sine_source(220.0, 48000));
  s.note_on(0, 72, 127);
  // 20,000 frames hold about 183 cycles at 440 Hz, enough to measure the frequency closely from
  // its zero crossings.
  const auto out = render_mono(s, 20000);
  EXPECT_NEAR(crossing_frequency(out, kRate), 440.0, 0.05);
}

}  // namespace sampler_test_detail
}  // namespace davud_dsp::plugins::sampler
