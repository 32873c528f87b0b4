// The processor's audio path: oversampled chain, latency-aligned dry path and
// bypass crossfade, sub-blocks, channel layouts, meters, and a render path
// that neither allocates nor locks.

#include "alloc_counter.h"
#include "lock_counter.h"
#include "juce_test_host.h"
#include "processor.h"
#include "processor_fixture.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace vek_processor_test_detail {

using namespace vek_testing;
using vek::VEKProcessor;

// Parameters are still at their defaults when prepareToPlay runs. Tests that need a value in place
// from the first sample build their own processor and set it before preparing.
std::unique_ptr<VEKProcessor> prepared(double rate = 44100.0, int block = 512) {
  auto p = std::make_unique<VEKProcessor>();
  p->prepareToPlay(rate, block);
  return p;
}

TEST(Processor, ReportsTheOversamplersLatency) {
  auto p = prepared();
  EXPECT_GT(p->latency_samples(), 0);
  EXPECT_EQ(p->getLatencySamples(), p->latency_samples());
  EXPECT_LT(p->latency_samples(), 100);  // a few milliseconds, not a buffer's worth
}

TEST(Processor, BypassedOutputIsTheInputDelayedByTheLatency) {
  auto p = std::make_unique<VEKProcessor>();
  // Set before prepareToPlay, the bypass is complete from the first sample. Switched on later, it
  // would fade in over 441 samples at this rate and the exact comparison below would fail.
  set_param(*p, "bypass", 1.0f);
  set_param(*p, "density", 1.0f);  // a coloured chain: the dry path must not carry it
  p->prepareToPlay(44100.0, 512);
  const int latency = p->latency_samples();
  const std::vector<float> in_l = noise(5000, 1.0f, 1), in_r = sine(5000, 440, 44100, 0.9f);
  std::vector<float> l = in_l, r = in_r;
  // 5000 samples in blocks of 300 leave a last block of 200, so the delay has to carry over block
  // edges and cope with a change of length, both below the prepared 512.
  run_blocks(*p, l, r, 300);
  for (std::size_t i = 0; i < l.size(); ++i) {
    // Before the first input emerges the delay line yields zeros; after that the match is exact to
    // the bit.
    const float want_l = i < static_cast<std::size_t>(latency) ? 0.0f : in_l[i - static_cast<std::size_t>(latency)];
    const float want_r = i < static_cast<std::size_t>(latency) ? 0.0f : in_r[i - static_cast<std::size_t>(latency)];
    ASSERT_EQ(l[i], want_l) << i;
    ASSERT_EQ(r[i], want_r) << i;
  }
  EXPECT_EQ(p->meters.gain_reduction.load(), 0.0f);
}

TEST(Processor, HostBypassPassesTheDelayedDryPath) {
  auto p = prepared();
  const int latency = p->latency_samples();
  const std::vector<float> in = noise(2000, 0.8f, 4);
  std::vector<float> l = in, r = in;
  // The last argument selects processBlockBypassed while the bypass parameter stays off, so this
  // checks the host's own route to the dry path.
  run_blocks(*p, l, r, 512, true);
  EXPECT_TRUE(p->meters.host_bypassed.load());
  for (std::size_t i = static_cast<std::size_t>(latency); i < l.size(); ++i)
    ASSERT_EQ(l[i], in[i - static_cast<std::size_t>(latency)]) << i;
}

TEST(Processor, InputsAreCleanedBeforeEverything) {
  auto p = std::make_unique<VEKProcessor>();
  // With bypass on, no processing alters the samples, and each cleaned input can be read exactly
  // one latency later.
  set_param(*p, "bypass", 1.0f);
  p->prepareToPlay(48000.0, 64);
  const std::size_t latency = static_cast<std::size_t>(p->latency_samples());
  std::vector<float> l(256, 0.0f), r(256, 0.0f);
  // 100 is beyond the limit and comes out as 64, with the sign kept for -100. NaN and infinity
  // become 0 instead of being limited.
  l[10] = 100.0f;
  r[10] = -100.0f;
  l[20] = std::nanf("");
  r[20] = INFINITY;
  run_blocks(*p, l, r, 64);
  EXPECT_EQ(l[10 + latency], 64.0f);
  EXPECT_EQ(r[10 + latency], -64.0f);
  EXPECT_EQ(l[20 + latency], 0.0f);
  EXPECT_EQ(r[20 + latency], 0.0f);
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

// Crossfade position per sample, recovered from a fully processed and a fully
// dry run of the same input (the chain keeps running while bypassed).
std::vector<double> crossfade_positions(const std::vector<std::pair<int, float>>& bypass_at_block, int block) {
  const std::vector<float> in = sine(4000, 440, 44100, 0.5f);
  // Each mode runs a new processor over the same sine, so at any sample the three outputs differ
  // only by the position of the crossfade.
  auto run = [&](int mode) {  // 0 processed, 1 dry, 2 switching
    auto p = std::make_unique<VEKProcessor>();
    // The trim lowers only the processed signal. Without it the two paths would be nearly equal
    // and their difference too small to divide by.
    set_param(*p, "outputTrim", -12.0f);
    set_param(*p, "bypass", mode == 1 ? 1.0f : 0.0f);
    p->prepareToPlay(44100.0, 512);
    std::vector<float> l = in, r = in;
    juce::MidiBuffer midi;
    // Each buffer spans a full block, so the block size must divide the 4000 samples evenly.
    for (std::size_t start = 0, k = 0; start < l.size(); start += static_cast<std::size_t>(block), ++k) {
      // A switch takes effect just before the block with that index: block 10 of 100 samples
      // begins at sample 1000.
      if (mode == 2)
        for (const auto& [at, value] : bypass_at_block)
          if (static_cast<std::size_t>(at) == k) set_param(*p, "bypass", value);
      float* channels[] = {l.data() + start, r.data() + start};
      juce::AudioBuffer<float> buffer(channels, 2, block);
      p->processBlock(buffer, midi);
    }
    return l;
  };
  const std::vector<float> processed = run(0), dry = run(1), switching = run(2);
  std::vector<double> g(in.size(), std::nan(""));
  // The output is processed + g * (dry - processed), solved here for g: with dry 0.4, processed
  // 0.1 and switching 0.25 it is 0.15 / 0.3 = 0.5. Near the sine's zero crossings the difference
  // is too small to divide by, so g stays NaN and the tests pass over it.
  for (std::size_t i = 0; i < in.size(); ++i)
    if (std::abs(dry[i] - processed[i]) > 0.1f) g[i] = (switching[i] - processed[i]) / (dry[i] - processed[i]);
  return g;
}

TEST(Processor, BypassRampsOverTenMilliseconds) {
  const std::vector<double> g = crossfade_positions({{10, 1.0f}}, 100);
  // ramp runs over samples 1000..1440 (441 samples at 44.1 kHz)
  for (std::size_t i = 200; i < 1000; ++i)
    if (!std::isnan(g[i])) {
      ASSERT_NEAR(g[i], 0.0, 1e-3) << i;
    }
  for (std::size_t i = 1000; i < 1441; ++i)
    if (!std::isnan(g[i])) {
      // The first sample after the switch has already moved one step: sample 1000 gives 1/441 and
      // sample 1440 gives 441/441. The length is 44100 * 0.01.
      ASSERT_NEAR(g[i], (i - 999) / 441.0, 2e-3) << i;
    }
  for (std::size_t i = 1441; i < g.size(); ++i)
    if (!std::isnan(g[i])) {
      ASSERT_NEAR(g[i], 1.0, 1e-3) << i;
    }
}

TEST(Processor, BypassTurnedOffHalfwayReversesOverAFullRamp) {
  const std::vector<double> g = crossfade_positions({{10, 1.0f}, {12, 0.0f}}, 100);
  // Bypass goes on at sample 1000 and off at 1200, so the fade has taken 200 of its 441 steps and
  // stands at about 0.454.
  const double reached = 200.0 / 441.0;
  for (std::size_t i = 1200; i < 1641; ++i)
    if (!std::isnan(g[i])) {
      // The way back starts from the position reached, without a jump, and takes all 441 samples
      // rather than the 200 it took to get there. It arrives at 0 on sample 1640.
      ASSERT_NEAR(g[i], reached * (1.0 - (i - 1199) / 441.0), 2e-3) << i;
    }
  for (std::size_t i = 1641; i < g.size(); ++i)
    if (!std::isnan(g[i])) {
      ASSERT_NEAR(g[i], 0.0, 1e-3) << i;
    }
}

TEST(Processor, LongHostBlocksMatchSeparateBlocks) {
  // 1537 is three blocks of 512 and one sample over, so the split inside the processor has to
  // handle a last piece of a single sample.
  const std::vector<float> in_l = noise(1537, 0.7f, 8), in_r = noise(1537, 0.7f, 9);
  auto whole = prepared(48000.0, 512);
  auto pieces = prepared(48000.0, 512);
  for (auto* p : {whole.get(), pieces.get()}) set_param(*p, "density", 0.6f);
  std::vector<float> l1 = in_l, r1 = in_r, l2 = in_l, r2 = in_r;
  run_blocks(*whole, l1, r1, 1537);
  run_blocks(*pieces, l2, r2, 512);
  // Exact equality is required: the size of the host's block must not influence the sound at all.
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
}

TEST(Processor, MonoLayoutUsesBothInternalChannels) {
  VEKProcessor mono;
  juce::AudioProcessor::BusesLayout layout;
  layout.inputBuses.add(juce::AudioChannelSet::mono());
  layout.outputBuses.add(juce::AudioChannelSet::mono());
  // The layout has to be chosen before prepareToPlay; the default is stereo.
  ASSERT_TRUE(mono.setBusesLayout(layout));
  mono.prepareToPlay(48000.0, 256);
  auto stereo = prepared(48000.0, 256);
  set_param(mono, "width", 1.0f);
  set_param(*stereo, "width", 1.0f);

  std::vector<float> in = noise(1024, 0.9f, 3);
  // The stereo reference gets the same signal on both sides, so its left output is what the mono
  // instance must produce.
  std::vector<float> left = in, right = in;
  run_blocks(*stereo, left, right, 256);
  juce::MidiBuffer midi;
  // run_blocks hands over two channels, so the mono instance is driven by hand, in place on the
  // input.
  for (std::size_t start = 0; start < in.size(); start += 256) {
    float* channels[] = {in.data() + start};
    juce::AudioBuffer<float> buffer(channels, 1, 256);
    mono.processBlock(buffer, midi);
  }
  EXPECT_EQ(in, left);
  EXPECT_EQ(mono.meters.output_peak_right.load(), mono.meters.output_peak_left.load());
  EXPECT_GT(mono.meters.output_peak_left.load(), 0.1f);
}

TEST(Processor, ExtraChannelsComeBackSilent) {
  auto p = prepared(48000.0, 128);
  // The buffer has two channels more than the stereo layout. Filling them with 0.5 makes it
  // visible if they are left untouched.
  juce::AudioBuffer<float> buffer(4, 128);
  for (int ch = 0; ch < 4; ++ch)
    for (int i = 0; i < 128; ++i) buffer.setSample(ch, i, 0.5f);
  juce::MidiBuffer midi;
  p->processBlock(buffer, midi);
  EXPECT_EQ(buffer.getMagnitude(2, 0, 128), 0.0f);
  EXPECT_EQ(buffer.getMagnitude(3, 0, 128), 0.0f);
}

TEST(Processor, UnpreparedOrChannellessBlocksAreSilent) {
  VEKProcessor p;
  juce::AudioBuffer<float> buffer(2, 64);
  for (int i = 0; i < 64; ++i) buffer.setSample(0, i, 0.5f), buffer.setSample(1, i, 0.5f);
  juce::MidiBuffer midi;
  // A processor that was never prepared returns silence instead of the input, and the call does
  // not set the host bypass mark either.
  p.processBlockBypassed(buffer, midi);
  EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
  EXPECT_FALSE(p.meters.host_bypassed.load());

  p.prepareToPlay(48000.0, 64);
  // Releasing takes the processor back to the unprepared state, so the next block must be silent
  // again.
  p.releaseResources();
  for (int i = 0; i < 64; ++i) buffer.setSample(0, i, 0.5f);
  p.processBlock(buffer, midi);
  EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);

  p.prepareToPlay(48000.0, 64);
  juce::AudioBuffer<float> none(0, 64);
  p.processBlock(none, midi);
  EXPECT_EQ(p.meters.output_peak_left.load(), 0.0f);
}

TEST(Processor, EmptyBlockOnlyMarksTheHostBypass) {
  // The second instance is the control: it hears the same audio but never gets the empty block.
  // Equal output afterwards shows that the empty call moved neither the delay nor the chain.
  auto a = prepared(48000.0, 128), b = prepared(48000.0, 128);
  std::vector<float> l1 = noise(512, 0.5f, 2), r1 = l1, l2 = l1, r2 = l1;
  run_blocks(*a, l1, r1, 128);
  run_blocks(*b, l2, r2, 128);
  const float peak = a->meters.output_peak_left.load();
  juce::AudioBuffer<float> empty(2, 0);
  juce::MidiBuffer midi;
  a->processBlockBypassed(empty, midi);
  EXPECT_TRUE(a->meters.host_bypassed.load());
  EXPECT_EQ(a->meters.output_peak_left.load(), peak);
  std::vector<float> l3 = noise(512, 0.5f, 5), r3 = l3, l4 = l3, r4 = l3;
  run_blocks(*a, l3, r3, 128);
  run_blocks(*b, l4, r4, 128);
  EXPECT_EQ(l3, l4);
}

TEST(Processor, ResetWithBypassOnStartsFullyDry) {
  auto p = prepared(44100.0, 256);
  std::vector<float> warm = noise(1024, 0.5f, 1), warm_r = warm;
  run_blocks(*p, warm, warm_r, 256);
  set_param(*p, "bypass", 1.0f);
  // reset takes over the bypass setting at once. If the fade still ran, the first compared samples
  // would be a mix, since the latency is far shorter than the ramp.
  p->reset();
  const int latency = p->latency_samples();
  const std::vector<float> in = noise(512, 0.5f, 2);
  std::vector<float> l = in, r = in;
  run_blocks(*p, l, r, 256);
  for (std::size_t i = static_cast<std::size_t>(latency); i < in.size(); ++i)
    ASSERT_EQ(l[i], in[i - static_cast<std::size_t>(latency)]) << i;
}

TEST(Processor, MetersFollowPeaksAndReduction) {
  auto p = prepared(48000.0, 480);
  set_param(*p, "threshold", 0.0f);
  // A full second of a full-scale sine gives the compressor time to settle before its reduction is
  // read.
  std::vector<float> l = sine(48000, 1000, 48000, 1.0f), r = l;
  run_blocks(*p, l, r, 480);
  EXPECT_GT(p->meters.gain_reduction.load(), 3.0f);
  EXPECT_GT(p->meters.output_peak_left.load(), 0.1f);
  const float peak = p->meters.output_peak_left.load();
  std::vector<float> silence(480, 0.0f), silence_r(480, 0.0f);
  run_blocks(*p, silence, silence_r, 480);
  run_blocks(*p, silence, silence_r, 480);  // the tail of the latency is gone by now
  // run_blocks writes its output into these vectors, so they are cleared again to make sure the
  // measured block gets true silence.
  silence.assign(480, 0.0f);
  silence_r.assign(480, 0.0f);
  const float before = p->meters.output_peak_left.load();
  run_blocks(*p, silence, silence_r, 480);
  // With silent input the meter falls exponentially with a time constant of 0.65 s. One block of
  // 480 samples is 10 ms, a factor of exp(-480 / 31200), about 0.985.
  EXPECT_NEAR(p->meters.output_peak_left.load(), before * std::exp(-480.0 / (0.65 * 48000.0)), 1e-6);
  EXPECT_LT(p->meters.output_peak_left.load(), peak);
}

TEST(Processor, SampleRateAndBlockSizeFallBacks) {
  struct Case {
    double rate;
    int block;
  };
  // The cases pair a rate that is no number with an empty block size, a very low rate with a
  // negative size, and a usual rate with an oversized block. Finite output is all that is asked of
  // them.
  for (const Case c : {Case{std::nan(""), 0}, Case{1000.0, -5}, Case{96000.0, 100000}}) {
    VEKProcessor p;
    p.prepareToPlay(c.rate, c.block);
    std::vector<float> l = noise(40000, 0.5f, 1), r = l;
    run_blocks(p, l, r, 20000);  // longer than the largest block: processed in pieces
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(Processor, RenderNeitherAllocatesNorLocks) {
  auto p = prepared(48000.0, 256);
  std::vector<float> l = noise(256, 0.9f, 1), r = noise(256, 0.9f, 2);
  juce::MidiBuffer midi;
  // One block runs before the counting starts, so that work done only on the first block is not
  // held against the render path.
  run_blocks(*p, l, r, 256);
  std::size_t allocations = 0;
  std::size_t locks = 0;
  for (int round = 0; round < 8; ++round) {
    set_param(*p, "density", round * 0.1f);  // parameter moves between blocks
    // Bypass is on in rounds 0, 3 and 6 and off in the others, so the counted blocks include fades
    // in both directions.
    set_param(*p, "bypass", round % 3 == 0 ? 1.0f : 0.0f);
    float* channels[] = {l.data(), r.data()};
    juce::AudioBuffer<float> buffer(channels, 2, 256);
    {
      // The counters live only around the two process calls. Setting parameters and building the
      // buffer stay outside, since only the render path has to meet the limit.
      const davud_testing::LockCounter lock_counter;
      davud_testing::AllocationCounter counter;
      p->processBlock(buffer, midi);
      p->processBlockBypassed(buffer, midi);
      allocations += counter.allocations() + counter.frees();
      locks += lock_counter.locks();
    }
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(locks, 0u);
  // the lock counter itself works
  const davud_testing::LockCounter lock_counter;
  { const juce::CriticalSection::ScopedLockType lock(p->getCallbackLock()); }
  // A counter that never counted would also report zero locks above, so one deliberate lock has to
  // register.
  EXPECT_GT(lock_counter.locks(), 0u);
}

TEST(Processor, LayoutsMonoAndStereoOnly) {
  VEKProcessor p;
  EXPECT_EQ(davud_juce_testing::wrong_layouts(p), "");
}

}  // namespace vek_processor_test_detail
