// Noise learning between notes, the spectral gate and the hum notches.

#include "engine.h"
#include "hum_detector.h"
#include "noise_reducer.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <memory>

using namespace drae_testing;

namespace noise_and_hum_test_detail {

// Feeds generated signals through the noise reducer alone, one sample at a time on one channel,
// and through the whole engine in blocks for the hum tests. The reducer keeps its state between
// calls, so a test can teach it a hiss first and then send another signal to see what was learned.
// The output is as long as the input and includes the reducer's delay. The hum tests read the
// detected mains frequency from the telemetry and then compute the response of the notches the
// engine set.
std::vector<float> through_reducer(drae::NoiseReducer& r, const std::vector<float>& in) {
  std::vector<float> out(in.size());
  for (std::size_t t = 0; t < in.size(); ++t) {
    out[t] = r.exchange(0, in[t]);
    r.advance();
  }
  return out;
}

// Hum made by sox: the mains fundamental and the given harmonics, mono, float.
std::vector<float> sox_hum(double rate, double seconds, const std::vector<int>& harmonics, int mains, double volume) {
  // For harmonics 1 and 3 of 60 Hz this gives " sine 60 sine 180". Each sine gets its own channel,
  // and "remix -" averages the channels into one, so six harmonics at volume 0.003 come out at
  // 0.0005 each.
  std::string synth;
  for (int h : harmonics) synth += " sine " + std::to_string(h * mains);
  const std::string path = scratch("hum_" + std::to_string(mains) + ".f32");
  const std::string cmd = "sox -n -r " + std::to_string(static_cast<int>(rate)) + " -b 32 -e floating-point -t raw " +
                          path + " synth " + std::to_string(seconds) + synth + " channels " +
                          std::to_string(harmonics.size()) + " remix - vol " + std::to_string(volume);
  // A failed sox run gives an empty vector, which the caller must check before using the samples.
  if (run(cmd) != 0) return {};
  return read_floats(path);
}

}  // namespace noise_and_hum_test_detail
using namespace noise_and_hum_test_detail;

TEST(DraeNoiseReducer, UnitGainsDelayByOneFrame) {
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    drae::NoiseReducer r;
    r.prepare(rate, 1);
    // A depth of 0 dB leaves nothing to attenuate, so every gain stays at 1 and only the delay
    // remains.
    r.set_block(0.0f, 1.3f, -30.0f, false);
    std::vector<float> in(8192, 0.0f);
    in[300] = 1.0f;
    in[301] = -0.5f;
    const auto out = through_reducer(r, in);
    const int n = r.frame_length();
    // Stops one frame early so that t + n stays inside the output. The impulse at 300 must come
    // out at 300 + n.
    for (std::size_t t = 0; t + static_cast<std::size_t>(n) < in.size(); ++t)
      ASSERT_NEAR(out[t + static_cast<std::size_t>(n)], in[t], 1e-5) << rate << " at " << t;
  }
}

TEST(DraeNoiseReducer, LearnsAfterOneSegmentOfGapFrames) {
  drae::NoiseReducer r;
  r.prepare(48000, 1);
  r.set_block(26.0f, 2.0f, -30.0f, false);
  const auto hiss = noise(131 * 128, 0.003f, 7);
  // Holds back the last of the 131 x 128 = 16768 samples, so the 131st step of 128 stays
  // incomplete until the next call delivers that one sample.
  std::vector<float> first(hiss.begin(), hiss.end() - 1);
  through_reducer(r, first);
  EXPECT_FALSE(r.learned()) << "130 gap frames are not yet a segment";
  through_reducer(r, {hiss.back()});
  EXPECT_TRUE(r.learned());
  // Minimum statistics over frames that still hold the silence of prepare: below the hiss.
  EXPECT_LT(r.noise_level_db(), rms_db(hiss.data(), hiss.size()));
  EXPECT_GT(r.noise_level_db(), rms_db(hiss.data(), hiss.size()) - 20.0);
}

TEST(DraeNoiseReducer, SilenceIsNeverLearned) {
  drae::NoiseReducer r;
  r.prepare(48000, 1);
  r.set_block(26.0f, 2.0f, -30.0f, false);
  // 48000 samples are 375 steps of 128, far more than the 131 that were enough for hiss, so too
  // little time cannot be the reason that nothing is learned.
  through_reducer(r, std::vector<float>(48000, 0.0f));
  EXPECT_FALSE(r.learned());
}

TEST(DraeNoiseReducer, CleanRemovesLearnedHissAndListenPlaysIt) {
  struct Case {
    bool listen;
    double min_db, max_db;  // output level relative to the hiss
  };
  for (const Case& c : {Case{false, -40.0, -12.0}, Case{true, -2.0, 1.0}}) {
    drae::NoiseReducer r;
    r.prepare(48000, 1);
    // The level of a bass played earlier: the hiss lies more than 22 dB below it.
    r.set_block(26.0f, 2.0f, -20.0f, c.listen);
    // Ten segments pass before the profile forgets the silent frames after prepare.
    const auto hiss = noise(48000 * 7, 0.003f, 11);
    const auto out = through_reducer(r, hiss);
    // Ten segments of 131 x 128 samples take about 3.5 s, so the seventh second is measured well
    // after the profile has settled.
    const std::size_t tail = 48000 * 6;
    // The lower bound matters too: with listen off, an output that was simply silent would fall
    // below -40 dB and fail.
    EXPECT_GT(rms_db(out.data() + tail, 48000) - rms_db(hiss.data() + tail, 48000), c.min_db) << c.listen;
    EXPECT_LT(rms_db(out.data() + tail, 48000) - rms_db(hiss.data() + tail, 48000), c.max_db) << c.listen;
  }
}

TEST(DraeNoiseReducer, DepthCapsTheAttenuationByFrequency) {
  // Depth 26 dB: four times shallower below 120 Hz than above 300 Hz.
  drae::NoiseReducer r;
  r.prepare(48000, 1);
  r.set_block(26.0f, 2.0f, -30.0f, false);
  // The profile has to be learned before the quiet input arrives, because the gains are judged
  // against it.
  through_reducer(r, noise(48000, 0.003f, 5));
  ASSERT_TRUE(r.learned());
  // Far below the learned hiss, so each bin is pushed to its deepest allowed cut; 2048 samples are
  // 16 steps for the gains to get there.
  through_reducer(r, std::vector<float>(2048, 1e-7f));
  const auto& g = r.gains();
  const double bin_hz = 48000.0 / 512;
  // Bins are 93.75 Hz wide, so 5000 Hz falls in bin 53, where the full 26 dB applies. Bin 0 below
  // gets a quarter of it, 26 / 4 = 6.5 dB.
  EXPECT_NEAR(20 * std::log10(g[static_cast<std::size_t>(5000 / bin_hz)]), -26.0, 0.5);
  EXPECT_NEAR(20 * std::log10(g[0]), -6.5, 0.5) << "the lowest bin keeps its value through the smoothing";
}

TEST(DraeHum, SoxMadeHumIsFoundAndNotched) {
  ASSERT_TRUE(have("sox")) << "sox is needed";
  struct Case {
    int mains;
    std::vector<int> harmonics;
  };
  // 300 Hz is both 5 x 60 and 6 x 50, and each list leaves it out. The second harmonic is missing
  // as well, yet the notches checked below cover all of 1 to 8.
  for (const Case& c : {Case{60, {1, 3, 4, 6, 7, 8}}, Case{50, {1, 3, 4, 5, 7, 8}}}) {
    SCOPED_TRACE(c.mains);
    auto hum = sox_hum(48000, 6.0, c.harmonics, c.mains, 0.003);
    ASSERT_FALSE(hum.empty());
    // A second of a played note sets the program level; then only the hum remains.
    const auto note = sine(48000, 55.0, 48000, 0.2f);
    for (std::size_t i = 0; i < note.size(); ++i) hum[i] += note[i];
    auto engine = std::make_unique<drae::Engine>();
    engine->settings.clean = 100.0f;  // cleanAmount 1 at the default macro
    engine->prepare(48000, 1);
    std::vector<float> buf = hum;
    // The engine works in place on buf. 288000 samples are not a multiple of 512, so the last
    // block holds only 256.
    for (std::size_t start = 0; start < buf.size(); start += 512) {
      float* ch[1] = {buf.data() + start};
      engine->process(ch, 1, static_cast<int>(std::min<std::size_t>(512, buf.size() - start)));
    }
    EXPECT_EQ(engine->telemetry.hum_hz.load(), c.mains) << "families " << engine->hum_detector().s50() << " / " << engine->hum_detector().s60();
    ASSERT_TRUE(engine->hum_notches_active());
    const float depth = engine->hum_depth_db();
    EXPECT_GE(depth, 9.0f);
    EXPECT_LE(depth, 18.01f);
    // The fundamental is cut by only 0.6 of the depth: at 18 dB that is 10.8 dB, while harmonics 2
    // to 8 get the full 18. Notch h - 1 belongs to harmonic h.
    EXPECT_NEAR(drae::biquad_magnitude_db(engine->hum_notch(0, 0), 48000, c.mains), -0.6 * depth, 0.05);
    for (int h = 2; h <= 8; ++h)
      EXPECT_NEAR(drae::biquad_magnitude_db(engine->hum_notch(0, h - 1), 48000, h * c.mains), -depth, 0.05) << h;
  }
}

TEST(DraeHum, NoHumWithoutAFamily) {
  auto engine = std::make_unique<drae::Engine>();
  engine->prepare(48000, 1);
  auto hiss = noise(48000 * 4, 0.002f, 9);
  for (std::size_t start = 0; start < hiss.size(); start += 512) {
    float* ch[1] = {hiss.data() + start};
    engine->process(ch, 1, static_cast<int>(std::min<std::size_t>(512, hiss.size() - start)));
  }
  // 0 stands for no mains frequency found.
  EXPECT_EQ(engine->telemetry.hum_hz.load(), 0);
  EXPECT_FALSE(engine->hum_notches_active());
}

TEST(DraeHum, ProminenceOfAPureTone) {
  const double rate = 6000.0;
  auto tone = sine(1024, 180.0, rate, 0.1f);
  // A Hann window: 180 Hz makes 30.72 cycles in 1024 samples, and without fading the ends that
  // broken cycle would leak into the neighbouring frequencies used for comparison.
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] *= static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / 1024.0));
  EXPECT_GT(drae::goertzel_prominence(tone.data(), 1024, rate, 180.0), 20.0);
  EXPECT_LT(drae::goertzel_prominence(tone.data(), 1024, rate, 207.0), 0.0) << "the tone is a neighbour of 207 Hz";
  std::vector<float> silence(1024, 0.0f);
  // Silence must give exactly 0, not the infinity or NaN that a ratio of two zero levels could
  // produce.
  EXPECT_EQ(drae::goertzel_prominence(silence.data(), 1024, rate, 180.0), 0.0);
}
