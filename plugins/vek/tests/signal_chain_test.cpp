// The chain against an independent double-precision transcription in Python,
// plus the static properties a user relies on: transparency with every switch
// off, the compressor's static curve, the clipper's ceiling.

#include "factory_presets.h"
#include "signal_chain.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace signal_chain_test_detail {

using vek::ChainSettings;
using vek::SignalChain;
using namespace vek_testing;

// The chain is prepared at this rate and the test signals are generated at it directly, so no
// resampling takes part in these tests.
constexpr double oversampled_rate = 192000.0;

// Builds a flat JSON object by pairing each value with the id at the same index of param_specs, so
// the two must share one order. The checker script gets its settings in this form.
std::string settings_json(const ChainSettings& s) {
  const vek::ParamValues values = vek::values_of(s, false);
  std::string json = "{";
  // The bound leaves out the last entry of values, so that parameter never reaches the JSON.
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    if (i > 0) json += ", ";
    char number[64];
    // Nine significant digits are enough for a 32-bit float to read back exactly, so rounding in
    // the text adds no difference between the two sides.
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(values[i]));
    json += std::string("\"") + vek::param_specs[i].id + "\": " + number;
  }
  return json + "}";
}

// One run of the comparison. left and right must be equally long, because the test takes the frame
// count from left and indexes both with it.
struct ReferenceCase {
  const char* label;
  ChainSettings settings;
  ChainSettings later;  // applied from the middle on
  std::vector<float> left, right;
};

// Moves many parameters to distinct values at once, so a stage left out or fed the wrong parameter
// on one side is likely to show. Switches not named here keep the ChainSettings defaults.
ChainSettings everything_on() {
  ChainSettings s;
  s.input_trim = 3.0f;
  s.hpf_on = true;
  s.hpf_freq = 60.0f;
  s.low_gain = 6.0f;
  s.low_freq = 180.0f;
  s.high_gain = -4.5f;
  s.high_freq = 5000.0f;
  s.threshold = 2.0f;
  s.sc_hpf = 250.0f;
  s.release = 150.0f;
  s.ratio = 1;
  s.comp_blend = 0.7f;
  s.makeup = 6.0f;
  s.width = 0.8f;
  s.width_hpf = 300.0f;
  s.weight = 0.9f;
  s.sheen = 0.7f;
  s.density = 1.0f;
  s.edge_on = true;
  s.output_trim = -2.0f;
  return s;
}

// Keeps the first `on` samples of every period and drops the rest to 5 %, about -26 dB, so a
// compressor has to both attack and release. With period 6000 and on 2500, samples 0 to 2499 pass
// and 2500 to 5999 are quiet: 13 ms bursts every 31 ms. The period must not be zero.
std::vector<float> gated(std::vector<float> signal, std::size_t period, std::size_t on) {
  for (std::size_t i = 0; i < signal.size(); ++i)
    if (i % period >= on) signal[i] *= 0.05f;
  return signal;
}

std::vector<ReferenceCase> reference_cases() {
  constexpr std::size_t n = 24000;  // 125 ms at the oversampled rate
  std::vector<ReferenceCase> cases;
  cases.push_back({"defaults, sines", {}, {}, sine(n, 997, oversampled_rate, 0.5f), sine(n, 3001, oversampled_rate, 0.3f)});
  cases.push_back({"everything on, bursts into the compressor", everything_on(), everything_on(),
                   gated(sine(n, 220, oversampled_rate, 0.9f), 6000, 2500),
                   gated(sine(n, 330, oversampled_rate, 0.7f), 6000, 2500)});
  // Presets are picked by index, so reordering factory_presets silently changes what this case and
  // the next one cover.
  ChainSettings amber = vek::factory_presets[13].values;
  cases.push_back({"amber edge preset, loud noise", amber, amber, noise(n, 1.5f, 1), noise(n, 1.2f, 2)});
  ChainSettings punch = vek::factory_presets[6].values;
  cases.push_back({"switching from defaults to a preset mid-way", {}, punch, noise(n, 0.6f, 3),
                   sine(n, 150, oversampled_rate, 0.8f)});
  return cases;
}

TEST(SignalChainReference, MatchesIndependentTranscription) {
  // Without numpy the test fails rather than being skipped, so a missing checker can't pass for
  // agreement.
  ASSERT_TRUE(have_python_module("numpy")) << "python3-numpy is needed (scripts/setup)";
  int index = 0;
  for (const ReferenceCase& c : reference_cases()) {
    SCOPED_TRACE(c.label);
    const std::size_t n = c.left.size();
    const std::size_t switch_at = n / 2;
    std::vector<float> interleaved(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      interleaved[2 * i] = c.left[i];
      interleaved[2 * i + 1] = c.right[i];
    }
    // The running index gives each case its own files, chain0 to chain3, so no case reads
    // another's output.
    const std::string base = scratch("chain" + std::to_string(index++));
    ASSERT_TRUE(write_floats(base + ".in", interleaved));
    {
      // The inner block closes the stream, which flushes the JSON to disk before the Python
      // process opens it.
      std::ofstream json(base + ".json");
      json << "{\"settings\": " << settings_json(c.settings) << ", \"later\": " << settings_json(c.later)
           << ", \"switch_at\": " << switch_at << "}";
    }
    std::string output;
    ASSERT_EQ(run(python + " " + source("plugins/vek/tests/chain_reference.py") + " 192000 " + base + ".json " +
                      base + ".in " + base + ".out",
                  &output),
              0)
        << output;
    const std::vector<float> reference = read_floats(base + ".out");
    // Stops a short or failed output here, since the loop below indexes reference by the input's
    // length.
    ASSERT_EQ(reference.size(), interleaved.size());

    SignalChain chain;
    chain.set_settings(c.settings);
    chain.prepare(oversampled_rate);
    double worst = 0.0, loudest = 0.0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The change comes before the frame is processed, so with 24000 frames, frame 12000 is the
      // first under the later settings. There is no prepare or reset, so filter and envelope state
      // carries across the switch and is compared too.
      if (i == switch_at) chain.set_settings(c.later);
      float l = interleaved[2 * i], r = interleaved[2 * i + 1];
      chain.process_frame(l, r);
      // process_frame works in place, so l and r now hold the output. Both channels feed one worst
      // error.
      for (const auto& [ours, theirs] : {std::pair{l, reference[2 * i]}, std::pair{r, reference[2 * i + 1]}}) {
        const double error = std::abs(static_cast<double>(ours) - theirs);
        loudest = std::max(loudest, static_cast<double>(std::abs(theirs)));
        if (error > worst) {
          worst = error;
          worst_at = i;
        }
      }
    }
    EXPECT_LT(worst, 1e-4) << "at frame " << worst_at;
    // Guards against a hollow pass in which both sides agree on near silence.
    EXPECT_GT(loudest, 0.05) << "the case should produce signal";
  }
}

// Baseline for the tests that switch on a single stage. Such a test must override the loud values
// below where they would matter, as settled_peak_db does with makeup.
ChainSettings all_switches_off() {
  ChainSettings s;
  s.hpf_on = s.eq_on = s.comp_on = s.width_on = s.flux_on = s.edge_on = false;
  // non-neutral values everywhere else: they must not matter while switched off
  s.low_gain = 9.0f;
  s.high_gain = -9.0f;
  s.makeup = 20.0f;
  s.width = 1.0f;
  s.density = s.weight = s.sheen = 1.0f;
  s.threshold = 0.0f;
  return s;
}

TEST(SignalChain, EverySwitchOffIsTransparent) {
  SignalChain chain;
  chain.set_settings(all_switches_off());
  chain.prepare(oversampled_rate);
  // Peaks of 40 and 60 lie far above full scale, so a clipper or saturator left in the path would
  // show at once.
  const std::vector<float> left = noise(20000, 40.0f, 7), right = sine(20000, 50, oversampled_rate, 60.0f);
  for (std::size_t i = 0; i < left.size(); ++i) {
    float l = left[i], r = right[i];
    chain.process_frame(l, r);
    ASSERT_FLOAT_EQ(l, left[i]) << i;
    ASSERT_FLOAT_EQ(r, right[i]) << i;
  }
}

TEST(SignalChain, WantedReductionFollowsTheSoftKnee) {
  struct Case {
    double over, slope, wanted;
  };
  const Case cases[] = {
      {-2.5, 0.5, 0.0}, {-2.0, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.0, 0.8, 2.0},
      {2.0, 0.5, 2.0},  {2.0, 0.8, 8.0},  {10.0, 0.5, 10.0}, {10.0, 0.8, 40.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SignalChain::wanted_reduction(c.over, c.slope), c.wanted, 1e-12) << c.over << " " << c.slope;
}

// The curve is odd, reaches 1 at 3 and stays flat beyond it. Near zero it is almost a straight
// line: 0.015 loses only about a millionth, and the tight tolerance there tells it from a plain
// pass-through.
TEST(SignalChain, SaturatorReachesUnityAtThree) {
  EXPECT_DOUBLE_EQ(SignalChain::sat(3.0), 1.0);
  EXPECT_DOUBLE_EQ(SignalChain::sat(-3.0), -1.0);
  EXPECT_DOUBLE_EQ(SignalChain::sat(50.0), 1.0);
  EXPECT_NEAR(SignalChain::sat(0.015), 0.014998999, 2e-9);
  EXPECT_NEAR(SignalChain::sat(0.01), 0.01, 1e-6);
}

TEST(SignalChain, ControlIntervalFollowsTheRate) {
  struct Case {
    double rate;
    int interval;
  };
  for (const Case c : {Case{192000, 8}, Case{8000, 1}, Case{176400, 7}, Case{384000, 16}, Case{1000, 1}}) {
    SignalChain chain;
    chain.prepare(c.rate);
    EXPECT_EQ(chain.control_interval(), c.interval) << c.rate;
  }
  SignalChain chain;
  // A rate that is not a number falls back to 192000, and an excessive one is held at 1536000.
  chain.prepare(std::nan(""));
  EXPECT_EQ(chain.rate(), 192000.0);
  chain.prepare(1e9);
  EXPECT_EQ(chain.rate(), 1536000.0);
}

// Steady sine through the compressor only: the output level above the
// threshold grows by 1/ratio of the input's growth.
double settled_peak_db(float amplitude, int ratio) {
  ChainSettings s = all_switches_off();
  s.comp_on = true;
  s.comp_blend = 1.0f;
  s.makeup = 0.0f;
  s.threshold = 4.0f;  // -18 dBFS
  s.ratio = ratio;
  s.release = 100.0f;
  s.sc_hpf = 20.0f;
  SignalChain chain;
  chain.set_settings(s);
  chain.prepare(oversampled_rate);
  // Two seconds of tone, of which only the last quarter is measured, so attack and release have
  // settled by then.
  const std::vector<float> tone = sine(192000 * 2, 1000, oversampled_rate, amplitude);
  float peak = 0.0f;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    float l = tone[i], r = tone[i];
    chain.process_frame(l, r);
    if (i > tone.size() * 3 / 4) peak = std::max(peak, std::abs(l));
  }
  return 20.0 * std::log10(peak);
}

TEST(SignalChain, StaticCompressionRatio) {
  // Doubling the amplitude adds 6 dB at the input, which should add 3 dB at the output for 2:1 and
  // 1.2 dB for 5:1. Taking the difference of two levels cancels any constant gain. The pair holds
  // the ratio choice, an index, and the ratio it stands for.
  for (const auto& [ratio, expected] : {std::pair{0, 2.0}, std::pair{1, 5.0}}) {
    const double low = settled_peak_db(0.5f, ratio);   // -6 dBFS, 12 dB over
    const double high = settled_peak_db(1.0f, ratio);  // 0 dBFS, 18 dB over
    EXPECT_NEAR(6.0 / (high - low), expected, 0.15 * expected) << "ratio choice " << ratio;
  }
}

// Makeup is still 20 from the baseline, so an unchanged level also shows that makeup does not
// touch the dry signal. The detector must run all the same, for the meter.
TEST(SignalChain, BlendZeroKeepsLevelButReportsReduction) {
  ChainSettings s = all_switches_off();
  s.comp_on = true;
  s.comp_blend = 0.0f;
  s.threshold = 0.0f;
  SignalChain chain;
  chain.set_settings(s);
  chain.prepare(oversampled_rate);
  const std::vector<float> tone = sine(96000, 1000, oversampled_rate, 0.8f);
  for (float x : tone) {
    float l = x, r = x;
    chain.process_frame(l, r);
    ASSERT_FLOAT_EQ(l, x);
  }
  EXPECT_GT(chain.gain_reduction_db(), 3.0f);

  s.comp_on = false;
  // Full blend would expose a compressor that still acted while switched off. The reset clears the
  // reduction left from the first run, and the meter must then read exactly zero.
  s.comp_blend = 1.0f;
  chain.set_settings(s);
  chain.reset();
  for (float x : tone) {
    float l = x, r = x;
    chain.process_frame(l, r);
    ASSERT_FLOAT_EQ(l, x);
  }
  EXPECT_EQ(chain.gain_reduction_db(), 0.0f);
}

TEST(SignalChain, FieldLeavesMonoAlone) {
  ChainSettings s = all_switches_off();
  s.width_on = true;
  s.width = 1.0f;
  SignalChain chain;
  chain.set_settings(s);
  chain.prepare(oversampled_rate);
  const std::vector<float> mono = noise(20000, 0.7f, 11);
  for (float x : mono) {
    float l = x, r = x;
    chain.process_frame(l, r);
    ASSERT_FLOAT_EQ(l, x);
    ASSERT_FLOAT_EQ(r, x);
  }
  // a stereo signal is widened: the side grows
  const std::vector<float> other = noise(20000, 0.7f, 12);
  // The earlier mono noise becomes the left channel and independent noise the right, so the side
  // signal l - r is large. Its energy is summed before and after, and must grow by more than a
  // fifth.
  double side_in = 0, side_out = 0;
  for (std::size_t i = 0; i < other.size(); ++i) {
    float l = mono[i], r = other[i];
    chain.process_frame(l, r);
    side_in += std::pow(mono[i] - other[i], 2);
    side_out += std::pow(l - r, 2);
  }
  EXPECT_GT(side_out, side_in * 1.2);
}

TEST(SignalChain, EdgeKeepsFluxOutputBelowUnity) {
  // The final stage and output trim follow Flux; with them neutral the Flux
  // ceiling shows at the output, up to the final stage's light saturation.
  ChainSettings s = all_switches_off();
  s.flux_on = true;
  s.edge_on = true;
  s.density = 0.0f;
  s.weight = 1.0f;
  s.sheen = 1.0f;
  SignalChain chain;
  chain.set_settings(s);
  chain.prepare(oversampled_rate);
  const std::vector<float> loud = noise(60000, 64.0f, 5);
  float peak = 0.0f;
  for (std::size_t i = 0; i < loud.size(); ++i) {
    // Opposite channels make a pure side signal, with peaks far over the ceiling.
    float l = loud[i], r = -loud[i];
    chain.process_frame(l, r);
    peak = std::max({peak, std::abs(l), std::abs(r)});
  }
  EXPECT_LE(peak, 1.0f);
  // The lower bound shows the ceiling was really reached, not that the signal was merely turned
  // down.
  EXPECT_GT(peak, 0.9f);
}

// Chain b never gets settings and so runs on the defaults. Matching it sample by sample means each
// non-finite field acts as its default, infinities included.
TEST(SignalChain, NonFiniteSettingsFallBack) {
  ChainSettings broken;
  broken.input_trim = std::nanf("");
  broken.output_trim = INFINITY;
  broken.hpf_freq = -INFINITY;
  broken.threshold = std::nanf("");
  SignalChain a, b;
  a.set_settings(broken);
  a.prepare(oversampled_rate);
  b.prepare(oversampled_rate);
  const std::vector<float> x = noise(4000, 0.5f, 3);
  for (float v : x) {
    float l1 = v, r1 = v, l2 = v, r2 = v;
    a.process_frame(l1, r1);
    b.process_frame(l2, r2);
    ASSERT_FLOAT_EQ(l1, l2);
  }
}

TEST(SignalChain, NonFiniteAndHugeInputs) {
  SignalChain chain;
  chain.prepare(oversampled_rate);
  // One chain takes all four values in turn without a reset, so a NaN kept in a filter's state
  // would also spoil the frames after it.
  for (float bad : {std::nanf(""), INFINITY, -INFINITY, 1e30f}) {
    float l = bad, r = bad;
    chain.process_frame(l, r);
    EXPECT_TRUE(std::isfinite(l) && std::isfinite(r)) << bad;
  }
}

}  // namespace signal_chain_test_detail
