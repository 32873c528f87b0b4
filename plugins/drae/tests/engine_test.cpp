// The engine as a whole: latency, macro mapping, level matching and the
// path that only delays when the macro is at 0.

#include "alloc_counter.h"
#include "engine.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace drae_testing;

namespace drae_engine_test_detail {

// Runs `signal` (mono, copied to every channel) through the engine in blocks.
std::vector<float> run_engine(drae::Engine& engine, const std::vector<float>& signal, int channels, int block = 256) {
  // The engine works in place, so the signal is copied first. Callers get the left channel back
  // and can still compare it with their input.
  std::vector<float> left = signal, right = signal;
  for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t>(block)) {
    // The last block may be shorter: 48000 samples in blocks of 256 end with one of 128.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), signal.size() - start));
    // Two pointers are supplied even when channels is 1, so a mono run has a valid second buffer.
    float* ch[2] = {left.data() + start, right.data() + start};
    engine.process(ch, channels, n);
  }
  return left;
}

}  // namespace drae_engine_test_detail
using namespace drae_engine_test_detail;

TEST(DraeEngine, LatencyByRate) {
  struct Case {
    double rate;
    int latency;
  };
  // Latency is counted in samples at the engine's own rate. It grows with the rate but not in
  // proportion: 192 kHz gives 2263, less than four times the 583 of 48 kHz.
  for (const Case& c : {Case{44100, 579}, Case{48000, 583}, Case{88200, 1135}, Case{96000, 1143}, Case{192000, 2263}}) {
    auto engine = std::make_unique<drae::Engine>();
    engine->prepare(c.rate, 2);
    EXPECT_EQ(engine->latency(), c.latency) << c.rate;
  }
}

TEST(DraeEngine, MacroScalesTheThreeAmounts) {
  struct Case {
    float drae, clean, punch, tone;
    float macro, clean_amount, punch_amount, tone_amount;
  };
  // The macro is drae / 60, limited to 1.4: 30 gives 0.5, while 90 would give 1.5 and is cut. Each
  // amount is the macro times its own percentage, so 90 with tone at 50 gives 1.4 x 0.5 = 0.7. The
  // limit applies before that product.
  const Case cases[] = {
      {60, 100, 100, 100, 1.0f, 1.0f, 1.0f, 1.0f},  {100, 100, 100, 100, 1.4f, 1.4f, 1.4f, 1.4f},
      {0, 100, 100, 100, 0.0f, 0.0f, 0.0f, 0.0f},   {60, 50, 50, 60, 1.0f, 0.5f, 0.5f, 0.6f},
      {90, 0, 100, 50, 1.4f, 0.0f, 1.4f, 0.7f},     {30, 100, 0, 100, 0.5f, 0.5f, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    drae::EngineSettings s;
    s.drae = c.drae;
    s.clean = c.clean;
    s.punch = c.punch;
    s.tone = c.tone;
    const auto a = drae::macro_amounts(s);
    EXPECT_NEAR(a.macro, c.macro, 1e-3) << c.drae;
    EXPECT_NEAR(a.clean, c.clean_amount, 1e-3) << c.drae;
    EXPECT_NEAR(a.punch, c.punch_amount, 1e-3) << c.drae;
    EXPECT_NEAR(a.tone, c.tone_amount, 1e-3) << c.drae;
  }
}

TEST(DraeEngine, MacroAtZeroOnlyDelaysByTheLatency) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    auto engine = std::make_unique<drae::Engine>();
    // Set before prepare, so the engine starts with the macro at 0 and has no earlier amount to
    // move away from.
    engine->settings.drae = 0.0f;
    engine->prepare(rate, 2);
    const auto in = sine(static_cast<std::size_t>(rate * 1.5), 220.0, rate, 0.25f);
    const auto out = run_engine(*engine, in, 2);
    const int latency = engine->latency();
    double worst = 0.0;
    // Comparison begins after one second, when any start-up has passed. That also keeps t -
    // latency from going below zero. The limit is 1 % of the sine's amplitude.
    for (std::size_t t = static_cast<std::size_t>(rate); t < in.size(); ++t)
      worst = std::max(worst, static_cast<double>(std::abs(out[t] - in[t - static_cast<std::size_t>(latency)])));
    EXPECT_LT(worst, 0.25 * 0.01);
  }
}

TEST(DraeEngine, OutputGainActsWithTheMacroAtZero) {
  auto engine = std::make_unique<drae::Engine>();
  engine->settings.drae = 0.0f;
  engine->settings.output = -24.0f;
  engine->prepare(48000, 1);
  const auto in = sine(48000, 220.0, 48000, 0.25f);
  const auto out = run_engine(*engine, in, 1);
  // Measures the second half, past the start. The level of a steady sine does not depend on the
  // delay, so the two windows need no alignment.
  EXPECT_NEAR(rms_db(out.data() + 24000, 24000) - rms_db(in.data() + 24000, 24000), -24.0, 0.1);
}

// The target is the gain that would bring the measured level to -18 dB: -30 needs +12, and -12
// needs -6.
TEST(DraeEngine, LevelFollowerMatchesASteadyBassToMinus18) {
  struct Case {
    float rms_db, program_db, target_db;
  };
  for (const Case& c : {Case{-30, -30, 12}, Case{-12, -12, -6}}) {
    auto engine = std::make_unique<drae::Engine>();
    engine->prepare(48000, 2);
    // A sine's peak is sqrt 2 times its RMS, so -12 dB RMS needs an amplitude of about 0.355.
    const float amplitude = std::pow(10.0f, c.rms_db / 20.0f) * std::sqrt(2.0f);
    // Eight seconds give the slow follower time to settle. The audio returned is of no interest
    // here; the engine's readings are.
    run_engine(*engine, sine(48000 * 8, 82.4, 48000, amplitude), 2);
    EXPECT_NEAR(engine->program_level_db(), c.program_db, 0.5) << c.rms_db;
    EXPECT_NEAR(engine->level_match_target_db(), c.target_db, 0.5) << c.rms_db;
  }
}

TEST(DraeEngine, SaturationKeepsTheLoudnessOfASustainedNote) {
  // Only the level match and the saturation act: the compensation brings the
  // saturated note back to its input power, and the level match is removed.
  for (int character : {0, 2, 3, 4}) {
    auto engine = std::make_unique<drae::Engine>();
    engine->settings.drae = 100.0f;
    engine->settings.punch = 0.0f;
    engine->settings.clean = 0.0f;
    engine->settings.tone = 0.0f;
    engine->settings.character = character;
    engine->prepare(48000, 2);
    const auto in = sine(48000 * 4, 110.0, 48000, 0.3f);
    const auto out = run_engine(*engine, in, 2);
    // Compares the fourth second, after three for the level match and the compensation to settle.
    EXPECT_NEAR(rms_db(out.data() + 48000 * 3, 48000), rms_db(in.data() + 48000 * 3, 48000), 0.5) << character;
    // Bounds the gain itself, so that a runaway correction is caught as well as a wrong loudness.
    EXPECT_GT(engine->compensation(), 0.5f);
    EXPECT_LT(engine->compensation(), 2.5f);
  }
}

TEST(DraeEngine, MonoEngineLeavesTheSecondChannelAndClampsCharacter) {
  auto a = std::make_unique<drae::Engine>();
  auto b = std::make_unique<drae::Engine>();
  a->settings.character = 4;
  // Outside the range of characters, whose last is 4. Everything else about the two engines is
  // equal, so clamping has to give identical samples.
  b->settings.character = 9;
  a->prepare(48000, 1);
  b->prepare(48000, 1);
  const auto in = sine(9600, 98.0, 48000, 0.3f);
  std::vector<float> l1 = in, r1 = in, l2 = in, r2 = in;
  float* c1[2] = {l1.data(), r1.data()};
  float* c2[2] = {l2.data(), r2.data()};
  // Called with two channels although prepared for one: the prepared count decides, and the second
  // buffer must come back untouched.
  a->process(c1, 2, 9600);
  b->process(c2, 2, 9600);
  EXPECT_EQ(r2, in) << "a mono engine processes only the first channel";
  EXPECT_EQ(l1, l2) << "character 9 acts as 4";
}

TEST(DraeEngine, ZeroSamplesOnlyPublishTelemetry) {
  auto engine = std::make_unique<drae::Engine>();
  engine->prepare(48000, 2);
  engine->settings.low = 3.0f;
  // With zero samples the channel pointers must not be read, so null is allowed here.
  float* ch[2] = {nullptr, nullptr};
  engine->process(ch, 2, 0);
  // The setting was changed after prepare, so the call must publish current settings even without
  // audio. The other two are the values reported before anything has been analysed.
  EXPECT_EQ(engine->telemetry.low_db.load(), 3.0f);
  EXPECT_EQ(engine->telemetry.noise_floor_db.load(), -120.0f);
  EXPECT_EQ(engine->telemetry.lowest_note_hz.load(), 41.2f);
}

TEST(DraeEngine, RatesThatShrinkTheFramesStillAnalyseAndDelayExactly) {
  // Learned positions from a high rate must not survive into a lower one.
  auto engine = std::make_unique<drae::Engine>();
  engine->prepare(192000, 2);
  // The length is not a multiple of the block size: the last block has 57 samples, which leaves
  // the engine at an uneven position when prepare is called again.
  run_engine(*engine, sine(192000 / 2 + 12345, 98.0, 192000, 0.3f), 2);
  engine->settings.drae = 0.0f;
  engine->prepare(44100, 2);
  std::vector<float> impulse(4096, 0.0f);
  impulse[100] = 0.5f;
  const auto out = run_engine(*engine, impulse, 2, 64);
  // Ordered by magnitude, so a peak of either sign is found. The impulse at 100 must come out at
  // 679, the latency for 44.1 kHz later.
  const auto peak = std::max_element(out.begin(), out.end(), [](float x, float y) { return std::abs(x) < std::abs(y); });
  EXPECT_EQ(peak - out.begin(), 100 + 579);

  // The same engine is prepared a third time, now with the macro up, to show that analysis still
  // completes at the lower rate and finds the 98 Hz note.
  engine->settings.drae = 60.0f;
  engine->prepare(44100, 2);
  run_engine(*engine, sine(8192 * 2, 98.0, 44100, 0.3f), 2);
  EXPECT_TRUE(engine->analyser().analysed());
  EXPECT_NEAR(engine->analyser().pitch_hz(), 98.0, 1.5);
}

// A state that has gone NaN or infinite is seen, and reset, without
// allocating, puts the engine back where prepare left it: afterwards it gives
// a freshly prepared engine's output to the last bit.
TEST(DraeEngine, ANonFiniteStateIsSeenAndResetStartsAgain) {
  const std::vector<float> note = sine(48000, 82.4, 48000, 0.3f);
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    auto fresh = std::make_unique<drae::Engine>();
    fresh->prepare(48000, 2);
    // The reference comes from an engine that has processed nothing before.
    const std::vector<float> expected = run_engine(*fresh, note, 2);

    auto engine = std::make_unique<drae::Engine>();
    engine->prepare(48000, 2);
    (void)run_engine(*engine, note, 2);
    EXPECT_TRUE(engine->state_is_finite());
    // One block of 256 with a single bad sample at index 10, enough to spoil the state through the
    // filters' feedback.
    std::vector<float> broken(256, 0.1f);
    broken[10] = bad;
    (void)run_engine(*engine, broken, 2);
    EXPECT_FALSE(engine->state_is_finite());
    {
      // The counter's scope covers the reset alone. Frees count too, since releasing memory on the
      // audio thread can block just as allocating can.
      davud_testing::AllocationCounter counter;
      engine->reset();
      EXPECT_EQ(counter.allocations() + counter.frees(), 0u);
    }
    EXPECT_TRUE(engine->state_is_finite());
    // Exact equality: any state that reset leaves behind, from the note or the broken block, would
    // show as a difference. A remaining NaN would fail too, as it equals nothing.
    EXPECT_EQ(run_engine(*engine, note, 2), expected);
  }
}
