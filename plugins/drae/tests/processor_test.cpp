// The DRAE processor: latency by rate, layouts, the latency-aligned bypass
// (long host blocks included), state blobs, and a render path that neither
// allocates nor locks.

#include "alloc_counter.h"
#include "lock_counter.h"
#include "juce_test_host.h"
#include "processor.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>


namespace processor_test_detail {

using namespace drae_testing;

// Takes plain units and sets the parameter the way a host or editor would, notification included.
void set_plain(drae::DraeProcessor& p, const char* id, float plain) {
  auto* param = p.parameters.getParameter(id);
  param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// Runs a mono signal (copied to both channels) through in blocks of `block`.
std::vector<float> run(drae::DraeProcessor& p, const std::vector<float>& in, int block) {
  // Two separate copies, because the processor writes its output over its input. Only the left
  // channel is returned, so a caller sees nothing of the right one.
  std::vector<float> l = in, r = in;
  juce::MidiBuffer midi;
  for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(block)) {
    // The last block may be shorter: 5192 samples in blocks of 64 end with one of 8.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - start));
    // The buffer only refers to these pointers and copies nothing, so each processed block lands
    // directly in l and r.
    float* ch[] = {l.data() + start, r.data() + start};
    juce::AudioBuffer<float> buffer(ch, 2, n);
    p.processBlock(buffer, midi);
  }
  return l;
}

}  // namespace processor_test_detail
using namespace processor_test_detail;

TEST(DraeProcessor, LatencyByRate) {
  struct Case {
    double rate;
    int latency;
  };
  drae::DraeProcessor p;
  // One instance is prepared again for each rate, so the reported latency has to be renewed every
  // time. From 48 kHz up the figures fit 23 + 560 samples per 48 kHz, for example 23 + 1120 = 1143
  // at 96 kHz; 579 at 44.1 kHz doesn't lie on that line.
  for (const Case& c : {Case{44100, 579}, Case{48000, 583}, Case{96000, 1143}, Case{192000, 2263}}) {
    p.prepareToPlay(c.rate, 512);
    EXPECT_EQ(p.getLatencySamples(), c.latency) << c.rate;
  }
  EXPECT_EQ(p.getName(), "DRAE");
  EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.1);
}

TEST(DraeProcessor, OnlyMonoAndStereoInEqualOut) {
  drae::DraeProcessor p;
  EXPECT_EQ(davud_juce_testing::wrong_layouts(p), "");
}

TEST(DraeProcessor, BypassIsTheInputDelayedByTheLatencyInAnyBlockSize) {
  struct Case {
    double rate;
    int block;
  };
  // One block size is far shorter than the latency and two are several times longer, so the delay
  // has to hold both across many blocks and inside a single one.
  for (const Case& c : {Case{48000, 64}, Case{48000, 8000}, Case{192000, 16384}}) {
    SCOPED_TRACE(c.block);
    drae::DraeProcessor p;
    // Set before preparing, so that playback starts in bypass. The comparison from the first
    // sample on leaves no room for a fade.
    set_plain(p, "bypass", 1.0f);
    p.prepareToPlay(c.rate, c.block);
    const int latency = p.getLatencySamples();
    // Longer than the latency in every case, and never a whole number of blocks, so a short last
    // block is included.
    const auto in = noise(static_cast<std::size_t>(c.block) * 3 + 5000, 0.5f, 3);
    const auto out = run(p, in, c.block);
    for (int t = 0; t < latency; ++t) ASSERT_EQ(out[static_cast<std::size_t>(t)], 0.0f) << "the dry ring starts empty";
    // An exact comparison: the dry path may delay a sample but not scale or round it.
    for (std::size_t t = static_cast<std::size_t>(latency); t < in.size(); ++t)
      ASSERT_EQ(out[t], in[t - static_cast<std::size_t>(latency)]) << t;
  }
}

TEST(DraeProcessor, SwitchingBypassIsALinearThirtyMillisecondFade) {
  drae::DraeProcessor p;
  set_plain(p, "drae", 0.0f);
  p.prepareToPlay(48000, 480);
  // One second at 200 Hz is 200 whole periods, so the sine below carries on without a jump of its
  // own at the seam.
  const auto warm = sine(48000, 200.0, 48000, 0.25f);
  run(p, warm, 480);
  set_plain(p, "bypass", 1.0f);
  // During the fade the output lies between wet and dry; it never steps.
  const auto in = sine(4800, 200.0, 48000, 0.25f);
  const auto out = run(p, in, 480);
  double largest_step = 0.0;
  // The sine itself moves by at most 2 pi x 200 / 48000 x 0.25, about 0.0065 per sample. The limit
  // of 0.02 leaves room for the fade but not for a hard switch.
  for (std::size_t t = 1; t < out.size(); ++t) largest_step = std::max(largest_step, static_cast<double>(std::abs(out[t] - out[t - 1])));
  EXPECT_LT(largest_step, 0.02);
  const int latency = p.getLatencySamples();
  // 30 ms at 48 kHz are 1440 samples, and 10 more are allowed as margin. The first index is
  // already beyond the latency, so the subtraction can't go below zero.
  for (std::size_t t = 1440 + 10; t < out.size(); ++t)
    ASSERT_EQ(out[t], in[t - static_cast<std::size_t>(latency)]) << "after 1440 samples only the dry path is heard";
}

TEST(DraeProcessor, StateMovesBetweenInstancesAndBadBlobsChangeNothing) {
  drae::DraeProcessor a;
  set_plain(a, "punch", 77.0f);
  set_plain(a, "character", 4.0f);
  a.ui_scale = 1.25f;
  a.presets.set_current_name("My Bass");
  juce::MemoryBlock blob;
  a.getStateInformation(blob);
  // The wrapping alone takes 9 bytes: four for the marker, four for the length and one closing
  // zero.
  ASSERT_GT(blob.getSize(), 9u);
  EXPECT_EQ(std::memcmp(blob.getData(), "VC2!", 4), 0);

  drae::DraeProcessor b;
  b.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
  auto plain = [](drae::DraeProcessor& p, const char* id) {
    auto* param = p.parameters.getParameter(id);
    return param->convertFrom0to1(param->getValue());
  };
  EXPECT_NEAR(plain(b, "punch"), 77.0f, 1e-3);
  EXPECT_NEAR(plain(b, "character"), 4.0f, 1e-3);
  EXPECT_FLOAT_EQ(b.ui_scale.load(), 1.25f);
  EXPECT_EQ(b.presets.current_name(), "My Bass");

  // Cut, random and foreign data: nothing moves.
  drae::DraeProcessor c;
  std::vector<char> random(300);
  unsigned state = 5;
  // A generator with a fixed seed gives the same bytes in every run. The upper bits are taken
  // because the low bits of such a generator repeat quickly.
  for (char& ch : random) ch = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  // Half a blob still has a valid marker, but its length field now promises more bytes than
  // follow.
  c.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()) / 2);
  c.setStateInformation(random.data(), static_cast<int>(random.size()));
  juce::XmlElement foreign("TKV");
  foreign.setAttribute("presetName", "Other");
  juce::MemoryBlock foreign_blob;
  // Correctly wrapped and well-formed, so only the root tag tells it apart from a state of this
  // plugin.
  juce::AudioProcessor::copyXmlToBinary(foreign, foreign_blob);
  c.setStateInformation(foreign_blob.getData(), static_cast<int>(foreign_blob.getSize()));
  EXPECT_NEAR(plain(c, "punch"), 50.0f, 1e-3);
  EXPECT_EQ(c.presets.current_name(), "Default");
  EXPECT_FLOAT_EQ(c.ui_scale.load(), 0.0f);
}

TEST(DraeProcessor, StateBlobIsReadableByPythonAndXmllint) {
  ASSERT_TRUE(have("xmllint")) << "xmllint (libxml2-utils) is needed";
  drae::DraeProcessor p;
  set_plain(p, "tone", 33.0f);
  juce::MemoryBlock blob;
  p.getStateInformation(blob);
  const std::string path = scratch("drae_state.bin");
  {
    // The inner scope closes the file, and so flushes it, before the script opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(blob.getData()), static_cast<std::streamsize>(blob.getSize()));
  }
  const std::string xml = scratch("drae_state.xml");
  // Checks the marker, the little-endian 32-bit length and the single zero after the text, then
  // writes the bare XML to a second file, since xmllint can't read the binary wrapping.
  const std::string script =
      "import struct,sys; d=open(sys.argv[1],'rb').read(); assert d[:4]==b'VC2!'; n=struct.unpack('<I',d[4:8])[0]; "
      "assert d[8+n]==0 and len(d)==9+n, (n, len(d)); open(sys.argv[2],'wb').write(d[8:8+n])";
  std::string py;
  ASSERT_EQ(run(python + " -c \"" + script + "\" " + path + " " + xml, &py), 0) << py;
  std::string out;
  ASSERT_EQ(run("xmllint --xpath 'string(/DRAE/@pluginVersion)' " + xml, &out), 0) << out;
  EXPECT_EQ(juce::String(out).trim(), "1.0.3");
  // The state stores plain units: 33, not the normalised position.
  ASSERT_EQ(run("xmllint --xpath 'string(/DRAE/PARAM[@id=\"tone\"]/@value)' " + xml, &out), 0) << out;
  EXPECT_NEAR(std::stod(out), 33.0, 1e-3);
}

TEST(DraeProcessor, RenderNeitherAllocatesNorLocks) {
  for (int channels : {1, 2}) {
    drae::DraeProcessor p;
    if (channels == 1) {
      juce::AudioProcessor::BusesLayout mono;
      mono.inputBuses.add(juce::AudioChannelSet::mono());
      mono.outputBuses.add(juce::AudioChannelSet::mono());
      ASSERT_TRUE(p.setBusesLayout(mono));
    }
    p.prepareToPlay(48000, 256);
    // A note long enough for analysis frames, pitches and the lowest-note selection.
    std::vector<float> l = sine(48000 * 3, 82.4, 48000, 0.3f), r = l;
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    std::size_t locks = 0;
    // Whole blocks only: 144000 samples give 562 rounds, and the last 128 samples stay as they
    // were.
    for (std::size_t start = 0, round = 0; start + 256 <= l.size(); start += 256, ++round) {
      // The settings change every 40th block at different periods, bypass on at every third change
      // and listen at every fifth, so they meet in many combinations. This happens outside the
      // counted scope, as setting a parameter may itself allocate or lock.
      if (round % 40 == 0) {
        set_plain(p, "drae", static_cast<float>(round % 100));
        set_plain(p, "bypass", round % 120 == 0 ? 1.0f : 0.0f);
        set_plain(p, "listen", round % 200 == 0 ? 1.0f : 0.0f);
        set_plain(p, "low", round % 80 == 0 ? 3.0f : -2.0f);
        set_plain(p, "character", static_cast<float>((round / 40) % 5));
        set_plain(p, "auto", round % 160 == 0 ? 0.0f : 1.0f);
        set_plain(p, "output", round % 80 == 0 ? 6.0f : -3.0f);
      }
      // Now and then a sample no host should send.
      const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 1e30f};
      // Hits rounds 3, 28, 53 and so on, taking the three values in turn: round 3 puts a NaN at
      // sample 3 x 256 + 3 = 771.
      if (round % 25 == 3) l[start + round % 256] = hostile[(round / 25) % 3];
      float* ch[] = {l.data() + start, r.data() + start};
      juce::AudioBuffer<float> buffer(ch, channels, 256);
      {
        const davud_testing::LockCounter lock_counter;
        davud_testing::AllocationCounter counter;
        p.processBlock(buffer, midi);
        // Frees count as well, since releasing memory can stall the audio thread just as
        // allocating does.
        allocations += counter.allocations() + counter.frees();
        locks += lock_counter.locks();
      }
    }
    EXPECT_EQ(allocations, 0u) << channels;
    EXPECT_EQ(locks, 0u) << channels;
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return std::isfinite(v); })) << channels;
    const davud_testing::LockCounter lock_counter;
    { const juce::CriticalSection::ScopedLockType lock(p.getCallbackLock()); }
    // Without this proof a counter that never counts would let the zero above pass.
    EXPECT_GT(lock_counter.locks(), 0u) << "the lock counter works";
    // Some pitch must have been found; otherwise the analysis might not have run and its
    // allocations would have gone unseen.
    EXPECT_GT(p.engine().telemetry.pitch_hz.load() + p.engine().analyser().pitch_hz(), 0.0f);
  }
}

TEST(DraeProcessor, PeaksAndScopeFifoFollowTheOutput) {
  drae::DraeProcessor p;
  set_plain(p, "bypass", 1.0f);
  p.prepareToPlay(48000, 1024);
  std::vector<float> in(1024, 0.0f);
  // A single sample that, delayed by the 583 samples expected at 48 kHz, leaves at 593, still
  // within the first block.
  in[10] = 0.75f;
  run(p, in, 1024);
  run(p, std::vector<float>(1024, 0.0f), 1024);
  // The silent second block must not overwrite the peak: it is held until a reader takes it and
  // resets it with the exchange.
  EXPECT_FLOAT_EQ(p.output_peak_left.exchange(0.0f), 0.75f);
  // Two blocks of 1024 with nothing read in between.
  EXPECT_EQ(p.scope_fifo.getNumReady(), 2048);
}
