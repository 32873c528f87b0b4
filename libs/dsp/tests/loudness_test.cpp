// The loudness meter against libebur128 (an independent BS.1770 / EBU R128
// implementation) on tones, noise and gated programmes.

#include "davud/dsp/meter/loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "loudness_oracle.h"

namespace davud_dsp_test::loudness_test {
namespace loudness_test_detail {

using davud_dsp::meter::LoudnessMeter;
using namespace davud_dsp_test::loudness_oracle;

struct Lcg {
  std::uint32_t state = 22222;
  float next() {  // uniform in [-1, 1)
    state = state * 1664525U + 1013904223U;
    return static_cast<float>(state >> 8) / 8388608.0F - 1.0F;
  }
};

float db_gain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// A sine per channel (channel c a little quieter and higher than c - 1).
Planar tone(std::uint32_t rate, std::size_t channels, double seconds, double freq, double db, double phase = 0.0) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  Planar out(channels, std::vector<float>(frames));
  for (std::size_t c = 0; c < channels; ++c) {
    const float gain = db_gain(db - 1.5 * double(c));
    const double f = freq * (1.0 + 0.1 * double(c));
    for (std::size_t i = 0; i < frames; ++i) {
      out[c][i] = gain * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * double(i) / rate + phase));
    }
  }
  return out;
}

Planar noise(std::uint32_t rate, std::size_t channels, double seconds, double db, std::uint32_t seed = 7) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  Planar out(channels, std::vector<float>(frames));
  Lcg lcg{seed};
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels; ++c) out[c][i] = db_gain(db) * lcg.next();
  }
  return out;
}

void append(Planar& to, const Planar& more) {
  if (to.empty()) to.resize(more.size());
  for (std::size_t c = 0; c < more.size(); ++c) to[c].insert(to[c].end(), more[c].begin(), more[c].end());
}

// Loud and quiet passages, silence and a fade: the gates and the range matter.
Planar programme(std::uint32_t rate, std::size_t channels) {
  Planar out;
  append(out, noise(rate, channels, 3.0, -14.0, 1));
  append(out, noise(rate, channels, 2.0, -90.0, 2));  // below the absolute gate
  append(out, tone(rate, channels, 3.0, 440.0, -32.0));
  append(out, noise(rate, channels, 1.5, -6.0, 3));
  Planar fade = noise(rate, channels, 4.0, -20.0, 4);
  for (auto& channel : fade) {
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] *= 1.0F - 0.98F * float(i) / float(channel.size());
  }
  append(out, fade);
  append(out, tone(rate, channels, 1.5, 2000.0, -24.0));
  return out;
}

struct Signal {
  std::string name;
  std::function<Planar(std::uint32_t, std::size_t)> make;
  // White noise fills the band up to Nyquist, where the meter's 48-tap
  // interpolator rolls off earlier than libebur128's: its true peak then
  // lies between the sample peak and libebur128's.
  bool full_band = false;
  // Above +20 LUFS the gates are decided by 1 LU bins: blocks near the
  // relative gate may fall on the wrong side of it, by up to a few tenths.
  double integrated_tolerance = 0.05;
};

class LoudnessAtRate : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(LoudnessAtRate, AgreesWithLibebur128) {
  const std::vector<Signal> signals{
      {"tone", [](std::uint32_t r, std::size_t c) { return tone(r, c, 3.2, 997.0, -12.0); }},
      {"low tone", [](std::uint32_t r, std::size_t c) { return tone(r, c, 3.2, 60.0, -9.0); }},
      // A quarter of the rate at 45 degrees: every sample misses the crest by 3 dB.
      {"intersample peaks", [](std::uint32_t r, std::size_t c) { return tone(r, c, 3.2, r / 4.0, -4.0, 0.785398); }},
      {"noise", [](std::uint32_t r, std::size_t c) { return noise(r, c, 3.2, -10.0); }, true},
      {"gated programme", programme, true},
      // Far above full scale (a bounce through a runaway gain): the gates
      // work on the loudness itself, not on a bin that holds all of it.
      {"tone at +80 dBFS", [](std::uint32_t r, std::size_t c) { return tone(r, c, 3.2, 997.0, 80.0); }},
      {"programme 90 dB up",
       [](std::uint32_t r, std::size_t c) {
         Planar out = programme(r, c);
         for (auto& channel : out) {
           for (float& v : channel) v *= db_gain(90.0);
         }
         return out;
       },
       true, 0.2},
  };
  const std::uint32_t rate = GetParam();
  {
    for (const std::size_t channels : {std::size_t{1}, std::size_t{2}, std::size_t{6}}) {
      for (const auto& signal : signals) {
        const std::string what = signal.name + " @ " + std::to_string(rate) + " Hz x " + std::to_string(channels);
        const Planar audio = signal.make(rate, channels);
        const std::size_t frames = audio[0].size();
        LoudnessMeter meter(static_cast<float>(rate), channels);
        Oracle oracle(rate, channels, true);
        // Odd chunks cross the 100 ms blocks everywhere; readings are taken
        // on whole seconds, where both measure the same windows.
        const std::size_t chunk = 333;
        std::size_t done = 0;
        std::size_t next_check = 3 * rate;
        while (done < frames) {
          const std::size_t n = std::min({chunk, frames - done, next_check - done});
          feed(meter, audio, done, n);
          oracle.add(audio, done, n);
          done += n;
          if (done == next_check) {
            const Readings want = oracle.read();
            const Readings got = read(meter);
            EXPECT_NEAR(got.momentary, want.momentary, 0.05) << what << " at " << done;
            EXPECT_NEAR(got.short_term, want.short_term, 0.05) << what << " at " << done;
            next_check = std::min(frames, done + rate);
          }
        }
        const Readings want = oracle.read();
        const Readings got = read(meter);
        EXPECT_NEAR(got.integrated, want.integrated, signal.integrated_tolerance) << what;
        // Short-term values every 100 ms here, every second in libebur128.
        EXPECT_NEAR(got.range, want.range, 1.0) << what;
        if (signal.full_band) {
          EXPECT_GE(got.true_peak_db, sample_peak_db(audio) - 1e-4) << what;
          EXPECT_LE(got.true_peak_db, want.true_peak_db + 0.2) << what;
        } else {
          EXPECT_NEAR(got.true_peak_db, want.true_peak_db, 0.2) << what;
        }
        EXPECT_EQ(meter.blocks, frames / meter.step) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, LoudnessAtRate, ::testing::Values(44100U, 48000U, 96000U));

TEST(LoudnessMeter, KnownLevelsAndFloors) {
  // A 1 kHz sine at full scale in each of two channels reads about 0 LUFS
  // (BS.1770's calibration: -3.01 LUFS for one channel).
  const Planar audio = [] {
    Planar both(2, std::vector<float>(48000 * 2));
    for (std::size_t i = 0; i < both[0].size(); ++i) {
      both[0][i] = both[1][i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
    }
    return both;
  }();
  LoudnessMeter meter(48000.0F, 2);
  EXPECT_EQ(meter.sample_rate, 48000.0F);
  EXPECT_EQ(meter.channels(), 2U);
  feed(meter, audio, 0, 4799);
  EXPECT_EQ(meter.blocks, 0U);
  feed(meter, audio, 4799, 1);
  EXPECT_EQ(meter.blocks, 1U);
  feed(meter, audio, 4800, 3 * 4800 - 1);
  EXPECT_EQ(meter.blocks, 3U);
  // Fewer than four blocks: no momentary or short-term reading yet.
  EXPECT_EQ(meter.momentary_lufs(), LoudnessMeter::kFloor);
  EXPECT_EQ(meter.short_term_lufs(), LoudnessMeter::kFloor);
  EXPECT_EQ(meter.integrated_lufs(), LoudnessMeter::kFloor);
  feed(meter, audio, 4 * 4800 - 1, audio[0].size() - (4 * 4800 - 1));
  EXPECT_EQ(meter.blocks, 20U);
  EXPECT_NEAR(meter.momentary_lufs(), 0.0, 0.05);
  EXPECT_NEAR(meter.short_term_lufs(), 0.0, 0.05);
  EXPECT_NEAR(meter.integrated_lufs(), 0.0, 0.05);
  EXPECT_NEAR(meter.true_peak, 1.0, 0.01);
  EXPECT_EQ(meter.loudness_range(), 0.0F);  // no 3 s window yet

  // Silence: every reading at its floor, the block count still grows.
  LoudnessMeter quiet(44100.0F, 2);
  const Planar silence(2, std::vector<float>(44100 * 4, 0.0F));
  feed(quiet, silence, 0, silence[0].size());
  EXPECT_EQ(quiet.blocks, 40U);
  EXPECT_EQ(quiet.momentary_lufs(), LoudnessMeter::kFloor);
  EXPECT_EQ(quiet.short_term_lufs(), LoudnessMeter::kFloor);
  EXPECT_EQ(quiet.integrated_lufs(), LoudnessMeter::kFloor);
  EXPECT_EQ(quiet.loudness_range(), 0.0F);
  EXPECT_EQ(quiet.true_peak, 0.0F);

  // The LFE of a 5.1 meter is not measured; its peak is.
  LoudnessMeter surround(48000.0F, 6);
  Planar lfe(6, std::vector<float>(48000, 0.0F));
  lfe[3] = audio[0];
  lfe[3].resize(48000);
  feed(surround, lfe, 0, 48000);
  EXPECT_EQ(surround.momentary_lufs(), LoudnessMeter::kFloor);
  EXPECT_NEAR(surround.true_peak, 1.0, 0.01);
}

TEST(LoudnessMeter, ShortTermAveragesTheBlocksItHasUntilThirty) {
  // 1 s loud then 1 s of silence: the short-term mean covers the 20 blocks so far.
  const Planar loud = tone(48000, 2, 1.0, 1000.0, -6.0);
  LoudnessMeter meter(48000.0F, 2);
  feed(meter, loud, 0, 48000);
  const double after_loud = meter.short_term_lufs();
  const Planar silence(2, std::vector<float>(48000, 0.0F));
  feed(meter, silence, 0, 48000);
  EXPECT_NEAR(meter.short_term_lufs(), after_loud - 10.0 * std::log10(2.0), 0.01);
  EXPECT_EQ(meter.momentary_lufs(), LoudnessMeter::kFloor);  // the last 400 ms are silent
}

TEST(LoudnessMeter, ResetIsAFreshMeter) {
  const Planar audio = programme(44100, 2);
  LoudnessMeter used(44100.0F, 2);
  feed(used, audio, 0, audio[0].size());
  used.reset();
  EXPECT_EQ(used.blocks, 0U);
  EXPECT_EQ(used.true_peak, 0.0F);
  EXPECT_EQ(used.integrated_lufs(), LoudnessMeter::kFloor);
  LoudnessMeter fresh(44100.0F, 2);
  const std::size_t part = 44100 * 8;
  feed(used, audio, 0, part);
  feed(fresh, audio, 0, part);
  EXPECT_EQ(used.momentary_lufs(), fresh.momentary_lufs());
  EXPECT_EQ(used.short_term_lufs(), fresh.short_term_lufs());
  EXPECT_EQ(used.integrated_lufs(), fresh.integrated_lufs());
  EXPECT_EQ(used.loudness_range(), fresh.loudness_range());
  EXPECT_EQ(used.true_peak, fresh.true_peak);
}

// Silence measured without its samples reads as the same zeros measured one
// by one, whatever its length and however it falls on the 100 ms steps.
TEST(LoudnessMeter, SilenceMeasuredWithoutItsSamplesReadsAsTheZerosThemselves) {
  const Planar audio = programme(44100, 2);
  const std::size_t part = 44100 * 3 + 1234;
  for (const std::size_t gap : {std::size_t{0}, std::size_t{777}, std::size_t{4410 * 7 + 5}, std::size_t{44100 * 60 + 3}}) {
    SCOPED_TRACE(gap);
    LoudnessMeter quick(44100.0F, 2);
    LoudnessMeter slow(44100.0F, 2);
    const Planar zeros(2, std::vector<float>(gap, 0.0F));
    feed(quick, audio, 0, part);
    feed(slow, audio, 0, part);
    quick.process_silence(gap);
    feed(slow, zeros, 0, gap);
    EXPECT_EQ(quick.blocks, slow.blocks);
    EXPECT_EQ(quick.step_fill, slow.step_fill);
    EXPECT_EQ(quick.momentary_lufs(), slow.momentary_lufs());
    feed(quick, audio, part, audio[0].size() - part);
    feed(slow, audio, part, audio[0].size() - part);
    EXPECT_EQ(quick.blocks, slow.blocks);
    EXPECT_NEAR(quick.integrated_lufs(), slow.integrated_lufs(), 1e-4);
    EXPECT_NEAR(quick.loudness_range(), slow.loudness_range(), 1e-4);
    EXPECT_NEAR(quick.short_term_lufs(), slow.short_term_lufs(), 1e-4);
    EXPECT_EQ(quick.true_peak, slow.true_peak);
  }
}

TEST(LoudnessMeter, OddInputIsHandledWithoutFailing) {
  LoudnessMeter bad_rate(std::nanf(""), 2);
  EXPECT_EQ(bad_rate.sample_rate, 48000.0F);
  // Fewer buffers than channels: the missing ones are silence.
  const Planar one = tone(48000, 1, 1.0, 1000.0, -20.0);
  LoudnessMeter two(48000.0F, 2);
  feed(two, one, 0, 48000);
  LoudnessMeter mono(48000.0F, 1);
  feed(mono, one, 0, 48000);
  EXPECT_NEAR(two.momentary_lufs(), mono.momentary_lufs(), 1e-4);
  // No channels at all still counts blocks.
  LoudnessMeter none(48000.0F, 0);
  none.process(std::span<const std::span<const float>>{}, 9600);
  EXPECT_EQ(none.blocks, 2U);
  EXPECT_EQ(none.momentary_lufs(), LoudnessMeter::kFloor);
}

TEST(LoudnessMeter, ProcessAndResetAllocateNothing) {
  const Planar audio = programme(48000, 6);
  LoudnessMeter meter(48000.0F, 6);
  Planar copy = audio;
  std::array<std::span<float>, 6> spans;
  davud_testing::AllocationCounter counter;
  for (std::size_t done = 0; done + 512 <= copy[0].size(); done += 512) {
    for (std::size_t c = 0; c < spans.size(); ++c) spans[c] = std::span<float>(copy[c].data() + done, 512);
    meter.process(std::span<const std::span<float>>(spans), 512);
    (void)meter.momentary_lufs();
    (void)meter.short_term_lufs();
    (void)meter.integrated_lufs();
    (void)meter.loudness_range();
  }
  meter.reset();
  EXPECT_EQ(counter.allocations(), 0U);
  EXPECT_EQ(counter.frees(), 0U);
}

}  // namespace loudness_test_detail
}  // namespace davud_dsp_test::loudness_test
