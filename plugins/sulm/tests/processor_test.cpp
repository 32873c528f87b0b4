// The processor: programs, layouts, oversampling factors and latencies,
// latency-compensated bypass, sub-blocks, meters and a render path that
// neither allocates nor locks.

#include "alloc_counter.h"
#include "lock_counter.h"
#include "juce_test_host.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace sulm_processor_test {

using tkv::TKVAudioProcessor;

// Takes a plain value and hands over the normalised one that JUCE expects, telling listeners as a
// host's change would. The id must exist in the layout.
void set_plain(TKVAudioProcessor& p, const char* id, float value) {
  juce::RangedAudioParameter* parameter = p.apvts.getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Quality and filter type are set before prepareToPlay, so the processor comes back already set up
// for them and its latency can be read at once. A change after this call takes the path for
// changes during playback instead.
std::unique_ptr<TKVAudioProcessor> prepared(double rate, int block, int quality = 1, bool linear = false) {
  auto p = std::make_unique<TKVAudioProcessor>();
  set_plain(*p, "quality", static_cast<float>(quality));
  set_plain(*p, "linPhase", linear ? 1.0f : 0.0f);
  p->prepareToPlay(rate, block);
  return p;
}

// Repeatable noise: the same seed gives the same samples. The unsigned state wraps on overflow,
// which is well defined. Its upper 24 bits fit a float exactly, and dividing by 8388608 and
// subtracting 1 gives -1 up to just under 1, times the amplitude.
std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
  std::vector<float> out(n);
  unsigned state = seed * 2654435761u + 1u;
  for (float& v : out) {
    state = state * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

// Processes in place: the buffer points into the vectors, so they hold the output afterwards and a
// caller needing the input must copy it first. Both vectors must have the same length. The last
// block may be short: 1000 samples in blocks of 128 make seven full blocks and one of 104.
void run_blocks(TKVAudioProcessor& p, std::vector<float>& left, std::vector<float>& right, int block) {
  juce::MidiBuffer midi;
  for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - start));
    float* channels[] = {left.data() + start, right.data() + start};
    juce::AudioBuffer<float> buffer(channels, 2, n);
    p.processBlock(buffer, midi);
  }
}

// Builds a separate JUCE oversampler with the same settings, to give an expected latency that does
// not come from the processor. Integer latency is switched off in the last argument, so the result
// can be fractional and is rounded. Changing the processor's oversampler options means changing
// them here too.
int oversampler_latency(int channels, int exponent, bool linear) {
  using Oversampling = juce::dsp::Oversampling<double>;
  Oversampling o(static_cast<std::size_t>(channels), static_cast<std::size_t>(exponent),
                 linear ? Oversampling::filterHalfBandFIREquiripple : Oversampling::filterHalfBandPolyphaseIIR, true,
                 false);
  o.initProcessing(512);
  return static_cast<int>(std::lround(o.getLatencyInSamples()));
}

TEST(SulmProcessor, ProgramsAreTheFactoryPresets) {
  TKVAudioProcessor p;
  EXPECT_EQ(p.getName(), "SULM II");
  ASSERT_EQ(p.getNumPrograms(), 14);
  EXPECT_EQ(p.getProgramName(0), "Default");
  EXPECT_EQ(p.getProgramName(13), "Air Only");
  EXPECT_EQ(p.getProgramName(-1), "");
  EXPECT_EQ(p.getProgramName(14), "");
  // Counts from here on, so notices sent while the processor was being built do not matter.
  const davud_juce_testing::ProgramChangeCounter changes(p);
  p.setCurrentProgram(13);
  EXPECT_EQ(p.getCurrentProgram(), 13);
  EXPECT_EQ(p.preset_store.current_name(), "Air Only");
  EXPECT_EQ(changes.count, 1) << "the host hears that the program changed";
  // A bad index must leave the program where it was and send no notice, which the unchanged count
  // below confirms.
  for (const int bad : {14, -1}) {
    p.setCurrentProgram(bad);
    EXPECT_EQ(p.getCurrentProgram(), 13);
  }
  EXPECT_EQ(changes.count, 1);
  EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.25);
  EXPECT_TRUE(p.supportsDoublePrecisionProcessing());
  EXPECT_EQ(p.getBypassParameter(), p.apvts.getParameter("bypass"));
}

TEST(SulmProcessor, OnlyMatchingMonoOrStereoLayouts) {
  TKVAudioProcessor p;
  EXPECT_EQ(davud_juce_testing::wrong_layouts(p), "");
}

TEST(SulmProcessor, FactorAndLatencyFollowRateQualityAndFilterType) {
  struct Case {
    double rate;
    int quality;
    int exponent;
  };
  // Each quality step doubles the factor and each doubling of the host rate halves it, with the
  // exponent held in 0..3. At 48 kHz the three qualities give 2x, 4x and 8x. At 22.05 kHz the top
  // quality would need 16x to follow the pattern but stays at 8x, and at 192 kHz Medium is already
  // down to 1x.
  const Case cases[]{{44100, 0, 1},  {44100, 1, 2},  {44100, 2, 3},  {48000, 0, 1},  {48000, 1, 2},
                     {48000, 2, 3},  {88200, 0, 0},  {88200, 1, 1},  {96000, 2, 2},  {176400, 1, 0},
                     {192000, 0, 0}, {192000, 2, 1}, {22050, 0, 2},  {22050, 1, 3},  {22050, 2, 3}};
  for (const Case& c : cases)
    for (const bool linear : {false, true}) {
      auto p = prepared(c.rate, 512, c.quality, linear);
      EXPECT_EQ(p->os_exponent.load(), c.exponent) << c.rate << " q" << c.quality;
      EXPECT_DOUBLE_EQ(p->internal_rate.load(), c.rate * (1 << c.exponent));
      const int expected = oversampler_latency(2, c.exponent, linear);
      EXPECT_EQ(p->getLatencySamples(), expected) << c.rate << " q" << c.quality << " linear " << linear;
      // Without oversampling there is no filter, so the expected value itself must be 0; this
      // checks the helper and not the processor.
      if (c.exponent == 0) {
        EXPECT_EQ(expected, 0);
      }
    }
  // Shows that the linear flag really selects a slower filter, since two equal latencies would let
  // a mixed-up filter type pass above.
  EXPECT_GT(oversampler_latency(2, 2, true), oversampler_latency(2, 2, false));
}

TEST(SulmProcessor, QualityChangeWhilePlayingReportsLatencyThroughTheMessageThread) {
  auto p = prepared(48000, 256, 1);
  const int before = p->getLatencySamples();
  set_plain(*p, "quality", 2);
  std::vector<float> l = noise(256, 0.1f, 1), r = l;
  run_blocks(*p, l, r, 256);
  // The audio side switches within the next block: 48000 * 8 = 384000.
  EXPECT_DOUBLE_EQ(p->internal_rate.load(), 384000.0);
  EXPECT_EQ(p->getLatencySamples(), before) << "not yet: the message thread reports it";
  // Called by hand because no message loop runs in this test. Until then the host-side latency
  // stays at the old figure.
  p->handleAsyncUpdate();
  EXPECT_EQ(p->getLatencySamples(), oversampler_latency(2, 3, false));

  // At 192 kHz Low and Medium both run at 1x, so this change of quality must leave factor and
  // latency at 0.
  auto q = prepared(192000, 256, 0);
  set_plain(*q, "quality", 1);
  run_blocks(*q, l, r, 256);
  q->handleAsyncUpdate();
  EXPECT_EQ(q->getLatencySamples(), 0);
  EXPECT_EQ(q->os_exponent.load(), 0);
}

TEST(SulmProcessor, BypassedOutputIsTheInputDelayedByTheLatency) {
  struct Case {
    double rate;
    int quality;
    bool linear;
    int block;
    bool delayed;  // oversampled, so the bypass has a latency to keep
  };
  // At 192 kHz only High oversamples (2x): those cases give 16,384-frame
  // blocks a latency to keep; Medium there and Low at 96 kHz run at the
  // host's rate without one.
  for (const Case& c : {Case{44100, 1, false, 512, true}, Case{48000, 2, true, 256, true},
                        Case{192000, 1, false, 16384, false}, Case{192000, 2, false, 16384, true},
                        Case{192000, 2, true, 16384, true}, Case{96000, 0, true, 64, false}}) {
    auto p = prepared(c.rate, c.block, c.quality, c.linear);
    set_plain(*p, "bypass", 1);
    p->prepareToPlay(c.rate, c.block);  // starts bypassed, no ramp
    const int latency = p->getLatencySamples();
    EXPECT_EQ(latency > 0, c.delayed) << c.rate << " quality " << c.quality;
    // Three blocks, so the delay has to carry samples across block borders. Left and right get
    // different noise, which would reveal swapped channels.
    std::vector<float> l = noise(static_cast<std::size_t>(c.block) * 3, 0.5f, 3), r = noise(l.size(), 0.5f, 4);
    const std::vector<float> in_l = l, in_r = r;
    run_blocks(*p, l, r, c.block);
    for (std::size_t i = 0; i < l.size(); ++i) {
      // The first samples, as many as the latency, come from the empty delay and are 0. The test
      // on i also keeps the unsigned subtraction from wrapping. Equality is exact, because bypass
      // may delay the input but not alter it.
      const float want_l = i >= static_cast<std::size_t>(latency) ? in_l[i - static_cast<std::size_t>(latency)] : 0.0f;
      const float want_r = i >= static_cast<std::size_t>(latency) ? in_r[i - static_cast<std::size_t>(latency)] : 0.0f;
      ASSERT_EQ(l[i], want_l) << c.rate << " sample " << i;
      ASSERT_EQ(r[i], want_r) << c.rate << " sample " << i;
    }
  }
}

TEST(SulmProcessor, LongHostBlocksEqualBlocksOfThePreparedSize) {
  auto a = prepared(48000, 128, 1);
  auto b = prepared(48000, 128, 1);
  set_plain(*a, "noise", 0);
  set_plain(*b, "noise", 0);
  // The compressor's gain depends on what came before, so a wrong split of the long block would
  // carry over into later samples.
  set_plain(*a, "compOn", 1);
  set_plain(*b, "compOn", 1);
  std::vector<float> la = noise(1000, 0.7f, 5), ra = noise(1000, 0.7f, 6);
  std::vector<float> lb = la, rb = ra;
  run_blocks(*a, la, ra, 128);
  // One call with 1000 samples to a processor prepared for 128. It has to cut the block into
  // pieces itself and reach the same result as the eight calls before.
  run_blocks(*b, lb, rb, 1000);
  for (std::size_t i = 0; i < la.size(); ++i) ASSERT_FLOAT_EQ(la[i], lb[i]) << i;
}

TEST(SulmProcessor, EmptyBlocksAreLeftAlone) {
  auto p = prepared(48000, 64);
  std::vector<float> l{0.5f}, r{0.5f};
  float* channels[] = {l.data(), r.data()};
  // The channel pointers are real but the length is 0, so a write in spite of that would change
  // l[0].
  juce::AudioBuffer<float> empty(channels, 2, 0);
  juce::MidiBuffer midi;
  p->processBlock(empty, midi);
  EXPECT_EQ(l[0], 0.5f);
}

TEST(SulmProcessor, SilenceWithoutNoiseStaysSilentAndMetersRest) {
  auto p = prepared(48000, 256);
  set_plain(*p, "noise", 0);
  // Prepared a second time so that playback starts with the noise already off, as the bypass test
  // does for its switch.
  p->prepareToPlay(48000, 256);
  std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
  run_blocks(*p, l, r, 256);
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(l[i], 0.0f);
    ASSERT_EQ(r[i], 0.0f);
  }
  // exchange reads a meter and sets it back to rest in one step. The peak meters rest at -100 dB
  // and the gain reduction at 0.
  EXPECT_EQ(p->output_peak_db[0].exchange(-100.0f), -100.0f);
  EXPECT_EQ(p->preamp_peak_db.exchange(-100.0f), -100.0f);
  EXPECT_EQ(p->gain_reduction_db.exchange(0.0f), 0.0f);
}

TEST(SulmProcessor, MetersReadTheAnalogScale) {
  auto p = prepared(48000, 512);
  set_plain(*p, "noise", 0);
  std::vector<float> l(4800), r(4800, 0.0f);
  // An amplitude of 0.1 is -20 dBFS, and 4800 samples hold 100 full cycles, so the peak is reached
  // many times.
  for (std::size_t i = 0; i < l.size(); ++i) l[i] = 0.1f * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0);
  run_blocks(*p, l, r, 512);
  // -20 dBFS at +18 dBu operating level: about -2 dBu.
  EXPECT_NEAR(p->output_peak_db[0].exchange(-100.0f), -2.0f, 0.2f);
  // The right input is silent, so its meter must stay at rest while the left one moves.
  EXPECT_EQ(p->output_peak_db[1].load(), -100.0f);
}

TEST(SulmProcessor, MonoInputRunsOneChannel) {
  TKVAudioProcessor p;
  juce::AudioProcessor::BusesLayout mono;
  mono.inputBuses.add(juce::AudioChannelSet::mono());
  mono.outputBuses.add(juce::AudioChannelSet::mono());
  // The layout has to be set before prepareToPlay, which is why this test does not use prepared().
  ASSERT_TRUE(p.setBusesLayout(mono));
  // Prepared for 8 samples but given 100, so the splitting of long blocks runs in mono too: twelve
  // pieces of 8 and a rest of 4.
  p.prepareToPlay(44100, 8);
  EXPECT_EQ(p.num_channels.load(), 1);
  std::vector<float> samples = noise(100, 0.3f, 9);
  float* channels[] = {samples.data()};
  juce::AudioBuffer<float> buffer(channels, 1, 100);
  juce::MidiBuffer midi;
  p.processBlock(buffer, midi);
  for (float v : samples) ASSERT_TRUE(std::isfinite(v));
}

TEST(SulmProcessor, RenderNeitherAllocatesNorLocks) {
  auto p = prepared(48000, 256);
  std::vector<float> l = noise(256, 0.9f, 1), r = noise(256, 0.9f, 2);
  std::vector<double> dl(256, 0.25), dr(256, -0.25);
  // One block before counting, so work done once on the first call is not held against the render
  // path.
  run_blocks(*p, l, r, 256);
  juce::MidiBuffer midi;
  std::size_t allocations = 0;
  std::size_t locks = 0;
  // Twelve rounds take the three switches through all eight combinations: they repeat after 2, 3
  // and 4 rounds. The parameters are changed outside the counted scope, because notifying
  // listeners may lock or allocate.
  for (int round = 0; round < 12; ++round) {
    set_plain(*p, "lmfFreq", 40.0f + 50.0f * static_cast<float>(round));
    set_plain(*p, "compOn", static_cast<float>(round % 2));
    set_plain(*p, "bypass", round % 3 == 0 ? 1.0f : 0.0f);
    set_plain(*p, "lineInst", static_cast<float>(round % 4 < 2));
    // Now and then a sample no host should send.
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
    // Rounds 1, 5 and 9 put NaN, infinity and 1e30 at samples 17, 85 and 153. The buffers are
    // reused, so each round is fed the output of the one before, and a bad value that got through
    // would spread.
    if (round % 4 == 1) l[static_cast<std::size_t>(round * 17)] = hostile[(round / 4) % 3];
    float* channels[] = {l.data(), r.data()};
    juce::AudioBuffer<float> buffer(channels, 2, 256);
    double* double_channels[] = {dl.data(), dr.data()};
    juce::AudioBuffer<double> double_buffer(double_channels, 2, 256);
    {
      const davud_testing::LockCounter lock_counter;
      // The counters live just for the two calls, one for each sample type. Frees count as well,
      // since releasing memory on the audio thread can stall it like allocating.
      davud_testing::AllocationCounter counter;
      p->processBlock(buffer, midi);
      p->processBlock(double_buffer, midi);
      allocations += counter.allocations() + counter.frees();
      locks += lock_counter.locks();
    }
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(locks, 0u);
  EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return std::isfinite(v); }));
  // Takes a real lock on purpose. Without this, a counter that never counted would make the zero
  // above look like success.
  const davud_testing::LockCounter lock_counter;
  { const juce::CriticalSection::ScopedLockType lock(p->getCallbackLock()); }
  EXPECT_GT(lock_counter.locks(), 0u) << "the lock counter works";
}

// Automating the oversampling quality or filter type switches to another
// oversampler made in prepareToPlay and sets the strip up for the new rate,
// without allocating. (The latency change is posted to the message thread.)
TEST(SulmProcessor, QualityAndFilterAutomationAllocateNothing) {
  auto p = prepared(48000, 256, 0);
  std::vector<float> l = noise(256, 0.5f, 7), r = noise(256, 0.5f, 8);
  run_blocks(*p, l, r, 256);
  juce::MidiBuffer midi;
  std::size_t allocations = 0;
  int exponents_seen = 0;
  // Quality changes on every round and the filter type after every three, so the six combinations
  // come up twice each.
  for (int round = 0; round < 12; ++round) {
    set_plain(*p, "quality", static_cast<float>(round % 3));
    set_plain(*p, "linPhase", static_cast<float>((round / 3) % 2));
    float* channels[] = {l.data(), r.data()};
    juce::AudioBuffer<float> buffer(channels, 2, 256);
    {
      davud_testing::AllocationCounter counter;
      p->processBlock(buffer, midi);
      allocations += counter.allocations() + counter.frees();
    }
    // Collects one bit per exponent in use. At 48 kHz these are 1, 2 and 3, so bits 1 to 3 must be
    // set and bit 0, for no oversampling, must stay clear.
    exponents_seen |= 1 << p->os_exponent.load();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(exponents_seen, 0b1110) << "2x, 4x and 8x were each in use";
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace sulm_processor_test
