/*
 * Pins small signal-processing parts: input guards, filter coefficients and the biquad that runs
 * them, the smoother, DC blocker, delay line, oscillator and event sort. Expected values are
 * worked out by hand, taken from an independent formula as in cookbook_db, or made by a slower
 * path through the same code, as when block calls are held against sample-by-sample ones. Equality
 * is exact where state or bits must match, and a tolerance is given where rounding is allowed.
 * Apart from two constants and cookbook_db the tests share nothing, so each can run alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/buffers.h"
#include "davud/dsp/osc.h"
#include "davud/dsp/util.h"

namespace davud_dsp {
namespace building_blocks_test_detail {

constexpr float kBlockNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kBlockInf = std::numeric_limits<float>::infinity();

TEST(GuardsTest, SampleRateChannelsAndOnePole) {
  // Two different repairs: a rate that is not finite or is below 1000 becomes 48000, while one too
  // high is capped at 1536000. The lower limit itself is accepted.
  const std::pair<float, float> rates[] = {{44100, 44100}, {999, 48000}, {1000, 1000}, {kBlockNaN, 48000},
                                           {kBlockInf, 48000},  {-5, 48000},  {2e6f, 1536000}};
  for (auto [in, out] : rates) EXPECT_EQ(sanitize_rate(in), out) << in;
  EXPECT_EQ(sane_channels(2), 2u);
  EXPECT_EQ(sane_channels(100), 64u);
  EXPECT_FLOAT_EQ(one_pole_samples(960.0), static_cast<float>(std::exp(-1.0 / 960.0)));
  // Times that are too short, negative or infinite give 0, a coefficient with no memory, so a
  // glide using it lands at once.
  EXPECT_EQ(one_pole_samples(0.0009), 0.0f);
  EXPECT_EQ(one_pole_samples(-3.0), 0.0f);
  EXPECT_EQ(one_pole_samples(std::numeric_limits<double>::infinity()), 0.0f);
  EXPECT_FLOAT_EQ(one_pole_seconds(0.02, 48000), static_cast<float>(std::exp(-1.0 / 960.0)));
}

TEST(GuardsTest, FramesInIsTheShortestOfTheProcessedLists) {
  std::vector<float> a(10), b(6), c(2);
  const std::span<float> lists[] = {a, b, c};
  EXPECT_EQ(frames_in(lists, 2, 8), 6u);
  EXPECT_EQ(frames_in(lists, 3, 8), 2u);
  EXPECT_EQ(frames_in(lists, 0, 8), 8u);
  // Asks for two lists where there are none: the count must be limited to what exists before a
  // list is read, and the given 8 comes back.
  EXPECT_EQ(frames_in(Channels{}, 2, 8), 8u);
}

TEST(CoeffsTest, DesignGuardsItsInputs) {
  const Coeffs flat = Coeffs::design(Shape::Peak, 1000, 1, 0, 48000);
  EXPECT_EQ(flat.b0, 1.0f);
  EXPECT_EQ(flat.b1, flat.a1);
  EXPECT_EQ(flat.b2, flat.a2);
  for (float f : {100.0f, 1000.0f, 20000.0f}) EXPECT_NEAR(Coeffs::magnitude_db(flat, f, 48000), 0.0f, 1e-5f);

  // got is designed from a bad or extreme input, want from the value that the guard has to put in
  // its place.
  struct Same {
    const char* what;
    Coeffs got;
    Coeffs want;
  };
  // Frequency, gain and Q out of range go to the nearest limit, such as 0.49 * 48000 = 23520 Hz,
  // while NaN and unusable rates go to a default.
  const Same cases[] = {
      {"30 kHz designs at 0.49 fs", Coeffs::design(Shape::LowPass, 30000, 1, 0, 48000),
       Coeffs::design(Shape::LowPass, 23520, 1, 0, 48000)},
      {"0 Hz designs at 1 Hz", Coeffs::design(Shape::HighPass, 0, 1, 0, 48000), Coeffs::design(Shape::HighPass, 1, 1, 0, 48000)},
      {"NaN frequency designs at 1 kHz", Coeffs::design(Shape::LowPass, kBlockNaN, 1, 0, 48000),
       Coeffs::design(Shape::LowPass, 1000, 1, 0, 48000)},
      {"NaN gain is 0 dB", Coeffs::design(Shape::Peak, 1000, 1, kBlockNaN, 48000), Coeffs::design(Shape::Peak, 1000, 1, 0, 48000)},
      {"NaN Q is 0.7071", Coeffs::design(Shape::LowPass, 1000, kBlockNaN, 0, 48000),
       Coeffs::design(Shape::LowPass, 1000, 0.70710678f, 0, 48000)},
      {"gain limited to 48 dB", Coeffs::design(Shape::Peak, 1000, 1, 90, 48000), Coeffs::design(Shape::Peak, 1000, 1, 48, 48000)},
      {"Q limited to 100", Coeffs::design(Shape::Peak, 1000, 1e6f, 6, 48000), Coeffs::design(Shape::Peak, 1000, 100, 6, 48000)},
      {"500 Hz rate designs at 48 kHz", Coeffs::design(Shape::LowPass, 1000, 1, 0, 500),
       Coeffs::design(Shape::LowPass, 1000, 1, 0, 48000)},
      {"NaN rate designs at 48 kHz", Coeffs::design(Shape::LowPass, 1000, 1, 0, kBlockNaN),
       Coeffs::design(Shape::LowPass, 1000, 1, 0, 48000)},
      {"infinite rate designs at 48 kHz", Coeffs::design(Shape::LowPass, 1000, 1, 0, kBlockInf),
       Coeffs::design(Shape::LowPass, 1000, 1, 0, 48000)},
      {"shapes above 9 are first-order high-pass", Coeffs::design(static_cast<Shape>(42), 1000, 1, 0, 48000),
       Coeffs::design(Shape::FirstOrderHighPass, 1000, 1, 0, 48000)},
  };
  for (const Same& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The cookbook response evaluated independently in long double, straight from
// the unnormalised formulas.
long double cookbook_db(Shape shape, long double f0, long double q, long double gain, long double fs, long double f) {
  using C = std::complex<long double>;
  const long double pi = std::numbers::pi_v<long double>;
  // a is the square root of the linear gain, because the peak multiplies by it above the fraction
  // line and divides by it below. For +6 dB, a is 1.413 and the peak reaches a * a = 1.995 at f0.
  const long double w0 = 2 * pi * f0 / fs, a = std::pow(10.0L, gain / 40), alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
  const long double sa = 2 * std::sqrt(a) * alpha;
  long double b[3]{}, d[3]{};
  // Covers the second-order shapes. For a first-order shape both arrays would stay zero and the
  // result would be 0 / 0, so callers must keep to the shapes listed here.
  switch (shape) {
    case Shape::LowPass: b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2, d[0] = 1 + alpha, d[1] = -2 * c, d[2] = 1 - alpha; break;
    case Shape::HighPass: b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2, d[0] = 1 + alpha, d[1] = -2 * c, d[2] = 1 - alpha; break;
    case Shape::BandPass: b[0] = alpha, b[1] = 0, b[2] = -alpha, d[0] = 1 + alpha, d[1] = -2 * c, d[2] = 1 - alpha; break;
    case Shape::Notch: b[0] = 1, b[1] = -2 * c, b[2] = 1, d[0] = 1 + alpha, d[1] = -2 * c, d[2] = 1 - alpha; break;
    case Shape::Peak: b[0] = 1 + alpha * a, b[1] = -2 * c, b[2] = 1 - alpha * a, d[0] = 1 + alpha / a, d[1] = -2 * c, d[2] = 1 - alpha / a; break;
    case Shape::LowShelf:
      b[0] = a * ((a + 1) - (a - 1) * c + sa), b[1] = 2 * a * ((a - 1) - (a + 1) * c), b[2] = a * ((a + 1) - (a - 1) * c - sa);
      d[0] = (a + 1) + (a - 1) * c + sa, d[1] = -2 * ((a - 1) + (a + 1) * c), d[2] = (a + 1) + (a - 1) * c - sa;
      break;
    case Shape::HighShelf:
      b[0] = a * ((a + 1) + (a - 1) * c + sa), b[1] = -2 * a * ((a - 1) + (a + 1) * c), b[2] = a * ((a + 1) + (a - 1) * c - sa);
      d[0] = (a + 1) - (a - 1) * c + sa, d[1] = 2 * ((a - 1) - (a + 1) * c), d[2] = (a + 1) - (a - 1) * c - sa;
      break;
    // The numerator is the denominator reversed, which gives a magnitude of 1 at every frequency,
    // so the expected value is 0 dB throughout.
    case Shape::AllPass: b[0] = 1 - alpha, b[1] = -2 * c, b[2] = 1 + alpha, d[0] = 1 + alpha, d[1] = -2 * c, d[2] = 1 - alpha; break;
    default: break;
  }
  const C z1 = std::polar(1.0L, -2 * pi * f / fs), z2 = z1 * z1;
  const C h = (b[0] + b[1] * z1 + b[2] * z2) / (d[0] + d[1] * z1 + d[2] * z2);
  return 20 * std::log10(std::abs(h));
}

TEST(CoeffsTest, MagnitudeMatchesTheCookbookInLongDouble) {
  // The notch stays out: the settings include f0 = 1000 probed at 1000 Hz, where its response is
  // close to zero and two roundings can lie many decibels apart.
  const Shape shapes[] = {Shape::LowPass, Shape::HighPass, Shape::BandPass, Shape::Peak, Shape::LowShelf, Shape::HighShelf, Shape::AllPass};
  const float settings[][3] = {{100, 0.7071f, 6}, {1000, 2, -9}, {8000, 0.4f, 12}};
  for (Shape shape : shapes) {
    for (const auto& s : settings) {
      const Coeffs k = Coeffs::design(shape, s[0], s[1], s[2], 48000);
      for (float f : {30.0f, 250.0f, 1000.0f, 5000.0f, 15000.0f}) {
        const long double want = cookbook_db(shape, s[0], s[1], s[2], 48000, f);
        EXPECT_NEAR(Coeffs::magnitude_db(k, f, 48000), static_cast<float>(want), 0.01f)
            << "shape " << int(shape) << " f0 " << s[0] << " at " << f;
      }
    }
  }
}

TEST(CoeffsTest, MagnitudeOfIdentityAndNotch) {
  for (float f : {0.0f, 1.0f, 1000.0f, 24000.0f, 99999.0f, kBlockNaN}) EXPECT_EQ(Coeffs::magnitude_db(Coeffs::identity(), f, 48000), 0.0f);
  const float notch = Coeffs::magnitude_db(Coeffs::design(Shape::Notch, 1000, 1, 0, 48000), 1000, 48000);
  // Ideally this is minus infinity, but rounding leaves a tiny remainder. The lower bound makes
  // sure that the result stays a finite number.
  EXPECT_LT(notch, -60.0f);
  EXPECT_GE(notch, -300.0f);
}

TEST(CoeffsTest, FirstOrderShapesMeetAtMinusThreeDecibels) {
  const Coeffs lp = Coeffs::design(Shape::FirstOrderLowPass, 1000, 1, 0, 48000);
  const Coeffs hp = Coeffs::design(Shape::FirstOrderHighPass, 1000, 1, 0, 48000);
  EXPECT_NEAR(Coeffs::magnitude_db(lp, 1000, 48000), -3.0103f, 0.01f);
  EXPECT_NEAR(Coeffs::magnitude_db(hp, 1000, 48000), -3.0103f, 0.01f);
  EXPECT_NEAR(Coeffs::magnitude_db(lp, 0, 48000), 0.0f, 1e-4f);
  // Two decades below the corner, at 20 dB a decade, is about -40 dB.
  EXPECT_LT(Coeffs::magnitude_db(hp, 10, 48000), -39.0f);
}

TEST(BiquadTest, NonFiniteInputClearsTheStateAndGivesSilence) {
  Biquad filter(Coeffs::design(Shape::LowPass, 1000, 0.7071f, 0, 48000));
  // A copy taken before any input, so its state is zero. Matching it exactly later proves that
  // nothing of the bad samples is left.
  Biquad fresh = filter;
  for (int i = 0; i < 10; ++i) filter.process(1.0f);
  EXPECT_EQ(filter.process(kBlockInf), 0.0f);
  EXPECT_EQ(filter.s1(), 0.0f);
  EXPECT_EQ(filter.s2(), 0.0f);
  EXPECT_EQ(filter.process(kBlockNaN), 0.0f);
  for (float x : {0.5f, -0.25f, 1.0f}) EXPECT_EQ(filter.process(x), fresh.process(x));
}

TEST(BiquadTest, TinyStatesFlushToZero) {
  Biquad filter(Coeffs::design(Shape::LowPass, 100, 0.7071f, 0, 48000));
  filter.process(1e-20f);
  // Without a flush the tail would sink into denormal numbers, which are slow on many processors,
  // and rounding could keep it there. The count is a cap, so that a state that never reaches zero
  // fails the test instead of hanging it.
  for (int i = 0; i < 200000 && (filter.s1() != 0.0f || filter.s2() != 0.0f); ++i) filter.process(0.0f);
  EXPECT_EQ(filter.s1(), 0.0f);
  EXPECT_EQ(filter.s2(), 0.0f);
}

TEST(BiquadTest, SetKeepsStateDesignClearsIt) {
  Biquad filter(Coeffs::design(Shape::LowPass, 1000, 0.7071f, 0, 48000));
  filter.process(1.0f);
  const float s1 = filter.s1();
  filter.set(Shape::LowPass, 2000, 0.7071f, 0, 48000);
  // set changes the coefficients and leaves the running state alone, as a moving parameter needs;
  // design also zeroes the state.
  EXPECT_EQ(filter.s1(), s1);
  filter.design(Shape::LowPass, 2000, 0.7071f, 0, 48000);
  EXPECT_EQ(filter.s1(), 0.0f);
  std::vector<float> block = {1, 0, 0};
  filter.process_block(block);
  // The first output of an impulse is b0 alone because design has just cleared the state; anything
  // left in s1 would be added to it.
  EXPECT_EQ(block[0], filter.coeffs().b0);
  filter.process_block({});
}

TEST(SmootherTest, AdvanceGlidesAndSnaps) {
  Smoother s{0.0f, 1.0f, 0.5f};
  EXPECT_EQ(s.advance(0), 0.0f);
  EXPECT_FLOAT_EQ(s.advance(1), 0.5f);
  // The distance shrinks by the coefficient to the power of the count: from 0.5, two more samples
  // leave 0.5 * 0.25 = 0.125 below the target of 1.
  EXPECT_FLOAT_EQ(s.advance(2), 0.875f);
  EXPECT_EQ(s.advance(100), 1.0f);  // within the snap distance: exactly the target
  Smoother near{1.0f + 1e-7f, 1.0f, 0.99f};
  // The start is one float step above 1. An advance by no samples still snaps when it is that
  // close.
  EXPECT_EQ(near.advance(0), 1.0f);
  Smoother stepper{0.0f, 2.0f, 0.5f};
  EXPECT_FLOAT_EQ(stepper.step(), 1.0f);
  stepper.jump();
  EXPECT_EQ(stepper.current, 2.0f);
}

TEST(SmootherTest, EveryGlideEnds) {
  // In 32-bit floats the plain step stalls hundreds of ulps short of the
  // target, outside the snap distance; a stalled step lands on the target.
  struct Case {
    const char* what;
    float samples_per_tau;
    std::size_t m;
    float from, to;
  };
  const Case cases[] = {
      {"per sample at 48 kHz", 960, 1, 1.0f, 1.9952623f},
      {"per sample at 192 kHz", 3840, 1, 0.0f, 3.981072f},
      {"32 at a time at 192 kHz", 3840, 32, 1000.0f, 1024.0f},
      {"32 at a time at 768 kHz", 15360, 32, 20.0f, 16000.0f},
  };
  for (const Case& c : cases) {
    Smoother s{c.from, c.to, one_pole_samples(c.samples_per_tau)};
    // Forty time constants, in calls of m samples: 40 * 15360 / 32 = 19200 calls for the last
    // case. The ideal remainder, e to the -40, is far below float precision, so a distance left
    // over is a stall.
    const std::size_t steps = static_cast<std::size_t>(40 * c.samples_per_tau) / c.m;
    for (std::size_t i = 0; i < steps; ++i) c.m == 1 ? s.step() : s.advance(c.m);
    EXPECT_EQ(s.current, c.to) << c.what;
  }
}

TEST(DcBlockerTest, RemovesOffsetAndSurvivesNonFiniteInput) {
  DcBlocker blocker(5.0f, 48000.0f);
  EXPECT_FLOAT_EQ(blocker.coefficient(), static_cast<float>(std::exp(-2 * std::numbers::pi * 5 / 48000)));
  float y = 0;
  for (int i = 0; i < 48000; ++i) y = blocker.process(0.5f);
  EXPECT_LT(std::fabs(y), 1e-3f);
  EXPECT_TRUE(std::isfinite(blocker.process(kBlockNaN)));
  EXPECT_TRUE(std::isfinite(blocker.process(0.1f)));
  // A NaN cutoff falls back to 5 Hz, and one above 1000 Hz is limited to 1000.
  EXPECT_FLOAT_EQ(DcBlocker(kBlockNaN, 48000).coefficient(), DcBlocker(5, 48000).coefficient());
  EXPECT_FLOAT_EQ(DcBlocker(1e6f, 48000).coefficient(), DcBlocker(1000, 48000).coefficient());
}

TEST(DelayLineTest, LengthsArePowersOfTwoWithRoom) {
  // The length is n plus 4 spare samples, rounded up to a power of two: 60 + 4 = 64 fits exactly,
  // 61 + 4 = 65 needs 128. Huge requests stop at 2^26. The power of two is what lets length - 1
  // serve as a wrap mask.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 4}, {60, 64}, {61, 128}, {1000, 1024}, {std::size_t{1} << 40, std::size_t{1} << 26}};
  for (auto [n, length] : cases) {
    DelayLine line;
    line.allocate(n);
    EXPECT_EQ(line.length(), length) << n;
    EXPECT_EQ(line.mask(), length - 1) << n;
  }
}

// A block through delay_block leaves the samples and the line as writing
// and tapping sample by sample does: delays of none, some, past the block
// and past the line's length, blocks that wrap around the line's end.
TEST(DelayLineTest, BlockDelayMatchesSingleSteps) {
  for (const std::size_t d : {0u, 1u, 3u, 60u, 200u, 300u}) {
    for (const std::size_t block : {1u, 7u, 64u, 200u, 600u}) {
      DelayLine stepped;
      DelayLine blocked;
      stepped.allocate(250);  // 256 long
      blocked.allocate(250);
      std::vector<float> x(1500);
      // Each sample is different and none is 0, so a read from a wrong or never-written place
      // shows.
      for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i) + 0.5f;
      std::vector<float> want = x;
      for (float& v : want) {
        stepped.write(v);
        v = stepped.tap(d);
      }
      for (std::size_t at = 0; at < x.size(); at += block) blocked.delay_block(x.data() + at, std::min(block, x.size() - at), d);
      EXPECT_EQ(x, want) << "delay " << d << ", blocks of " << block;
      for (std::size_t k = 0; k < 256; ++k) ASSERT_EQ(blocked.tap(k), stepped.tap(k)) << d << " " << block << " " << k;
    }
  }
  DelayLine empty;
  std::vector<float> x = {1.0f, 2.0f};
  // With no memory allocated, even a delay of 0 gives silence and not the input, in step with tap
  // on an empty line.
  empty.delay_block(x.data(), x.size(), 0);
  EXPECT_EQ(x, (std::vector<float>{0.0f, 0.0f}));
}

TEST(DelayLineTest, TapReadsEarlierWrites) {
  DelayLine line;
  line.allocate(5);
  // Twenty writes run past the line's 16 samples (5 + 4, rounded up), so the reads come after a
  // wrap.
  for (int i = 1; i <= 20; ++i) line.write(static_cast<float>(i));
  EXPECT_EQ(line.tap(0), 20.0f);
  EXPECT_EQ(line.tap(3), 17.0f);
  line.clear();
  EXPECT_EQ(line.tap(0), 0.0f);
  DelayLine empty;
  empty.write(1.0f);  // an empty line takes nothing
  EXPECT_EQ(empty.tap(0), 0.0f);
}

TEST(OscTest, WaveformsAtKnownPhases) {
  struct Case {
    Waveform wave;
    float phase;
    float want;
  };
  // dt = 0.01: away from the wraps the band-limiting terms vanish.
  const Case cases[] = {
      {Waveform::Sine, 0.25f, 1.0f},      {Waveform::Square, 0.25f, 1.0f},  {Waveform::Square, 0.75f, -1.0f},
      {Waveform::Saw, 0.5f, 0.0f},        {Waveform::Triangle, 0.0f, 0.0f}, {Waveform::Triangle, 0.25f, 1.0f},
      {Waveform::Triangle, 0.75f, -1.0f}, {static_cast<Waveform>(9), 0.25f, 1.0f},
  };
  for (const Case& c : cases) {
    Osc osc;
    osc.phase = c.phase;
    EXPECT_NEAR(osc.next(c.wave, 0.01f), c.want, 1e-5f) << int(c.wave) << " at " << c.phase;
    EXPECT_NEAR(osc.phase, c.phase + 0.01f, 1e-6f);
  }
}

TEST(OscTest, NanStepHoldsThePhaseAndNoiseStaysInRange) {
  Osc osc;
  osc.phase = 0.25f;
  EXPECT_FLOAT_EQ(osc.next(Waveform::Sine, kBlockNaN), 1.0f);
  EXPECT_EQ(osc.phase, 0.25f);

  Osc noise;
  // A fixed seed makes the run repeatable. For evenly spread white noise the mean of 20000 values
  // scatters by about 0.004, so 0.05 catches a bias and not chance.
  noise.noise = 12345;
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    const float w = noise.next(Waveform::WhiteNoise, 0.0f);
    const float p = noise.next(Waveform::PinkNoise, 0.0f);
    ASSERT_GE(w, -1.0f);
    ASSERT_LT(w, 1.0f);
    ASSERT_GE(p, -1.0f);
    ASSERT_LE(p, 1.0f);
    sum += w;
  }
  EXPECT_LT(std::fabs(sum / 20000), 0.05);
}

TEST(OscTest, SawIsBandLimitedAtTheWrap) {
  Osc osc;
  osc.phase = 0.0f;
  // Right at the wrap the naive saw jumps to -1; the corrected one starts from 0.
  EXPECT_NEAR(osc.next(Waveform::Saw, 0.1f), 0.0f, 1e-6f);
}

// A chunk from run (or of each oscillator from run_pair) must be, bit for
// bit, what one call of next a frame gives, in every waveform and at any
// length (whole and partial lanes, more than one inner run), with steps
// that wrap the phase at once, step nowhere, step backwards or are not
// numbers.
TEST(OscTest, RunGivesTheSamplesAndStateOfOneCallAFrame) {
  const Waveform waves[] = {Waveform::Sine,       Waveform::Square,    Waveform::Saw, Waveform::Triangle,
                            Waveform::WhiteNoise, Waveform::PinkNoise, static_cast<Waveform>(9)};
  std::uint32_t r = 77;
  std::vector<float> steps(200);
  for (float& step : steps) {
    r ^= r << 13, r ^= r >> 17, r ^= r << 5;
    // The top 24 bits fit a float exactly and scale to below 1, so these steps run from 0 to just
    // under 0.6.
    step = static_cast<float>(r >> 8) * 0x1p-24f * 0.6f;  // past 0.49 now and then
  }
  const float odd_steps[] = {0.0f, -0.0f, -0.2f, kBlockNaN, kBlockInf, -kBlockInf, 0x1p-30f, 0.49f, 0.4900001f, 0.25f};
  // Lands on indices 5, 18 and so on up to 122, which puts the special steps at changing offsets
  // within groups of four. The short lengths meet few of them or none.
  for (std::size_t i = 0; i < std::size(odd_steps); ++i) steps[13 * i + 5] = odd_steps[i];
  for (const Waveform wave : waves) {
    for (const std::size_t n : {0u, 1u, 3u, 4u, 5u, 63u, 64u, 65u, 200u}) {
      for (const float start : {0.0f, 0.37f, 0.9999f}) {
        Osc by_frame, by_run;
        by_frame.phase = by_run.phase = start;
        std::vector<float> want(n), got(n + 1, -7.0f);
        for (std::size_t i = 0; i < n; ++i) want[i] = by_frame.next(wave, steps[i]);
        by_run.run(wave, steps.data(), got.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
          // Compared as bits, since == would let -0.0 pass for 0.0 and would fail two identical
          // NaNs.
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
              << "wave " << int(wave) << ", " << n << " frames from " << start << ": frame " << i << " step " << steps[i];
        }
        EXPECT_EQ(got[n], -7.0f) << "written past the end";
        EXPECT_EQ(std::bit_cast<std::uint32_t>(by_run.phase), std::bit_cast<std::uint32_t>(by_frame.phase));
        EXPECT_EQ(by_run.noise, by_frame.noise);
        EXPECT_EQ(by_run.pink, by_frame.pink);
        // Paired with every waveform, the second on other steps from another phase.
        for (const Waveform other : waves) {
          Osc first, second, second_by_frame;
          first.phase = start;
          second.phase = second_by_frame.phase = 0.5f * start + 0.25f;
          const float* other_steps = steps.data() + (200 - n);
          std::vector<float> first_got(n), second_got(n), second_want(n);
          for (std::size_t i = 0; i < n; ++i) second_want[i] = second_by_frame.next(other, other_steps[i]);
          // first is held against want, which was made without a partner, so the other waveform
          // must not disturb it.
          Osc::run_pair(first, wave, steps.data(), first_got.data(), second, other, other_steps, second_got.data(), n);
          for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(first_got[i]), std::bit_cast<std::uint32_t>(want[i])) << int(wave) << "+" << int(other) << " frame " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(second_got[i]), std::bit_cast<std::uint32_t>(second_want[i])) << int(wave) << "+" << int(other) << " frame " << i;
          }
          EXPECT_EQ(std::bit_cast<std::uint32_t>(first.phase), std::bit_cast<std::uint32_t>(by_frame.phase));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(second.phase), std::bit_cast<std::uint32_t>(second_by_frame.phase));
          EXPECT_EQ(second.noise, second_by_frame.noise);
          EXPECT_EQ(second.pink, second_by_frame.pink);
        }
      }
    }
  }
}

// order is the position in the list before sorting, so events with equal offsets can be told apart
// afterwards.
struct Queued {
  std::int64_t offset;
  int order;
};

TEST(SortEventsTest, StableByOffset) {
  std::vector<Queued> events = {{5, 0}, {1, 1}, {5, 2}, {-3, 3}, {1, 4}};
  sort_events(std::span<Queued>(events));
  // Offsets sort to -3, 1, 1, 5, 5, and ties keep their order of arrival: 1 before 4, and 0 before
  // 2.
  const int order[] = {3, 1, 4, 0, 2};
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].order, order[i]);
}

}  // namespace building_blocks_test_detail
}  // namespace davud_dsp
