// SULM II in the program's own VST3 host: the probe child lists it as the
// host does in process, the host describes its parameters, the hosted
// plug-in processes at unity with the latency it reports (which follows rate,
// quality and filter type, and by which its bypass delays the input), saves
// its state and restores it into a second instance.

#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"
#include "our_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace sulm_our_host_test {

namespace registry = davud_vst3_host::registry;
using davud_vst3_host::plugin::Vst3Plugin;

struct Planar {
  std::vector<std::vector<float>> data;
  std::vector<std::span<float>> spans;
  Planar(std::size_t channels, std::size_t frames) : data(channels, std::vector<float>(frames)) {
    for (auto& c : data) spans.emplace_back(c);
  }
  davud_dsp::Channels channels() { return spans; }
};

// The hosted id of a parameter by its display name.
std::string param_id(const davud_dsp::PluginInfo& info, const std::string& name) {
  for (const davud_dsp::ParamInfo& p : info.params)
    if (p.name == name) return p.id;
  return {};
}

class SulmOurHost : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = registry::register_bundle(SULM_BUNDLE);
    ASSERT_TRUE(found) << found.error().display();
    ASSERT_EQ(found->size(), 1u);
    id = found->front().id;
  }
  std::unique_ptr<Vst3Plugin> make() {
    auto made = registry::instantiate_plugin(id);
    EXPECT_TRUE(made) << made.error().display();
    return made ? std::move(*made) : nullptr;
  }
  std::string id;
};

TEST_F(SulmOurHost, ProbeChildListsThePlugIn) {
  registry::set_prober(DAVUD_VST3_PROBE_CHILD);
  const auto probed = registry::probe(SULM_BUNDLE);
  ASSERT_TRUE(probed) << probed.error().display();
  ASSERT_EQ(probed->size(), 1u);
  const davud_vst3_host::Vst3Descriptor& d = probed->front();
  EXPECT_EQ(d.name, "SULM II");
  EXPECT_EQ(d.vendor, "Brask Audio");
  EXPECT_EQ(d.version, "1.0.4");
  EXPECT_FALSE(d.is_instrument);
  EXPECT_EQ(d.id, id);
  // The class id comes from the "Brsk" and "Slm2" codes and never changes.
  EXPECT_NE(d.class_id.find("4272736B536C6D32"), std::string::npos) << d.class_id;
  EXPECT_EQ(d.sdk_version, "VST 3.7.2");  // the SDK that JUCE 7.0.5 bundles
  EXPECT_EQ(d.sub_categories, (std::vector<std::string>{"Fx", "Dynamics", "EQ"}));
  // The first row of the host's table that matches: its EQ row comes before Dynamics.
  EXPECT_EQ(d.category, davud_dsp::Category::Eq);
  // Listed in process the class reads the same, field by field.
  const auto here = registry::load_bundle(SULM_BUNDLE);
  ASSERT_TRUE(here) << here.error().display();
  ASSERT_EQ(here->size(), 1u);
  EXPECT_EQ(here->front(), d);
}

// The 24 parameters in the plug-in's order. The host lists all but the
// plug-in's own bypass, which it drives itself; JUCE's program parameter
// with the 14 factory presets follows.
TEST_F(SulmOurHost, ParametersInThePlugInsOrder) {
  const char* names[] = {"Line/Inst",       "Instrument/Line", "Premium Input Transformer",
                         "Gain",            "High-Pass 80 Hz", "De-Esser On",
                         "S-Reduction",     "Compressor On",   "Compression",
                         "Make-Up Gain",    "Limit",           "Stereo Link",
                         "EQ On",           "LMF",             "LMF Gain",
                         "MHF",             "MHF Gain",        "Air",
                         "Output Gain",     "Bypass",          "Oversampling",
                         "Linear Phase OS", "Operating Level", "Analog Noise"};
  constexpr std::size_t bypass = 19;
  auto raw = registry::instantiate_raw(id);
  ASSERT_TRUE(raw) << raw.error().display();
  const davud_dsp::PluginInfo* info = registry::plugin_info(id);
  ASSERT_NE(info, nullptr);
  const auto view = davud_plugin_testing::parameter_view(raw->first, *info);
  ASSERT_GE(view.titles.size(), std::size(names));
  EXPECT_EQ(std::vector<std::string>(view.titles.begin(), view.titles.begin() + std::ssize(names)),
            std::vector<std::string>(std::begin(names), std::end(names)));
  EXPECT_EQ(view.bypass_flagged, std::vector<std::size_t>{bypass});
  std::vector<std::string> expected(std::begin(names), std::end(names));
  expected.erase(expected.begin() + bypass);
  EXPECT_EQ(view.listed, expected);
  EXPECT_EQ(view.program_choices, std::vector<std::size_t>{14}) << "the host offers the 14 presets";
  const auto all = raw->first.params();
  // Texts as the plug-in gives them, at both ends of a range.
  EXPECT_EQ(raw->first.value_text(all[17].id, 0.0), "-10.0 dB");  // Air
  EXPECT_EQ(raw->first.value_text(all[17].id, 1.0), "+10.0 dB");
  EXPECT_EQ(raw->first.value_text(all[18].id, 0.0), "-20.0 dB");  // Output Gain
  EXPECT_EQ(raw->first.value_text(all[18].id, 1.0), "+6.0 dB");
  EXPECT_EQ(raw->first.value_text(all[bypass].id, 1.0), "Bypassed");
}

// The latency is the active oversampler's: one factor and filter type give
// one latency at any rate, the linear-phase filter a longer one, no
// oversampling none. Bypassed, the output is the input delayed by exactly
// that latency.
TEST_F(SulmOurHost, LatencyFollowsRateQualityAndFilterAndBypassDelaysByIt) {
  namespace pt = davud_plugin_testing;
  const davud_dsp::PluginInfo* info = registry::plugin_info(id);
  ASSERT_NE(info, nullptr);
  const std::string quality = pt::param_id(*info, "Oversampling");
  const std::string linear = pt::param_id(*info, "Linear Phase OS");
  ASSERT_FALSE(quality.empty());
  ASSERT_FALSE(linear.empty());
  struct Case {
    float rate;
    int quality;  // Low, Medium, High
    int factor;   // the oversampling factor the rate and quality give
  };
  const Case cases[] = {{44100, 0, 2}, {44100, 1, 4}, {48000, 2, 8}, {88200, 0, 1},
                        {96000, 1, 2}, {176400, 2, 2}, {192000, 1, 1}};
  std::map<std::pair<int, bool>, std::size_t> by_factor;
  for (const Case& c : cases)
    for (const bool linear_phase : {false, true}) {
      const std::string label = std::to_string(c.rate) + " quality " + std::to_string(c.quality) +
                                (linear_phase ? " linear" : " iir");
      auto plugin = make();
      ASSERT_NE(plugin, nullptr);
      ASSERT_TRUE(plugin->set_param(quality, info->param(quality)->min +
                                                 (info->param(quality)->max - info->param(quality)->min) *
                                                     static_cast<float>(c.quality) / 2.0f));
      ASSERT_TRUE(plugin->set_param(linear, linear_phase ? info->param(linear)->max : info->param(linear)->min));
      pt::Planar silence(2, 256);
      pt::run(*plugin, silence, 256);  // hands the changes over
      const auto state = plugin->save_state();
      ASSERT_TRUE(state);
      const auto bypassed = pt::with_bypass_on(*state);
      ASSERT_FALSE(bypassed.empty()) << "no bypass value in the state";
      ASSERT_TRUE(plugin->load_state(bypassed));
      plugin->prepare(c.rate, 512, 2);
      const std::size_t latency = plugin->latency();
      const auto [known, fresh] = by_factor.try_emplace({c.factor, linear_phase}, latency);
      EXPECT_EQ(latency, known->second) << label << ": another latency for the same factor and filter";
      if (c.factor == 1) EXPECT_EQ(latency, 0u) << label;
      else EXPECT_GT(latency, 0u) << label;

      const pt::Planar input = pt::programme(2, 8192, c.rate);
      pt::Planar output = input;
      pt::run(*plugin, output, 512);
      for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < output.frames(); ++i) {
          const float expected = i < latency ? 0.0f : input.data[ch][i - latency];
          ASSERT_EQ(output.data[ch][i], expected) << label << " channel " << ch << " frame " << i;
        }
    }
  // The linear-phase filter is the longer one at every factor.
  for (const int factor : {2, 4, 8}) EXPECT_GT(by_factor.at({factor, true}), by_factor.at({factor, false})) << factor;
  EXPECT_GT(by_factor.at({4, false}), by_factor.at({2, false}));
  EXPECT_GT(by_factor.at({8, false}), by_factor.at({4, false}));
}

TEST_F(SulmOurHost, ProcessesWithItsLatency) {
  const davud_dsp::PluginInfo* info = registry::plugin_info(id);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "SULM II");
  const std::string noise = param_id(*info, "Analog Noise");
  auto plugin = make();
  ASSERT_NE(plugin, nullptr);
  plugin->prepare(48000.0f, 256, 2);
  const std::size_t latency = plugin->latency();
  EXPECT_GT(latency, 0u);
  EXPECT_LT(latency, 200u);

  // A quiet sine goes through the strip at unity (line input, 0 dB gain).
  if (!noise.empty()) {
    EXPECT_TRUE(plugin->set_param(noise, 0.0f));
  }
  Planar audio(2, 4800);
  double in_energy = 0.0, out_energy = 0.0;
  std::vector<float> input(4800);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.1f * std::sin(0.06f * static_cast<float>(i));
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t ch = 0; ch < 2; ++ch) audio.data[ch] = input;
    plugin->process(audio.channels(), 4800);
  }
  for (std::size_t i = 1000; i < 4800; ++i) {
    in_energy += input[i] * input[i];
    out_energy += audio.data[0][i] * audio.data[0][i];
  }
  EXPECT_NEAR(10.0 * std::log10(out_energy / in_energy), 0.0, 0.3);

  // The output lags the input by the reported latency: the best-matching lag of a
  // click is that latency.
  Planar click(2, 1024);
  click.data[0][100] = 0.5f;
  click.data[1][100] = 0.5f;
  plugin->reset();
  plugin->process(click.channels(), 1024);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < 1024; ++i)
    if (std::abs(click.data[0][i]) > std::abs(click.data[0][peak])) peak = i;
  EXPECT_NEAR(static_cast<double>(peak), 100.0 + static_cast<double>(latency), 3.0);
}

TEST_F(SulmOurHost, StateMovesIntoASecondInstance) {
  const davud_dsp::PluginInfo* info = registry::plugin_info(id);
  ASSERT_NE(info, nullptr);
  const std::string air = param_id(*info, "Air");
  const std::string quality = param_id(*info, "Oversampling");
  ASSERT_FALSE(air.empty());
  ASSERT_FALSE(quality.empty());
  auto first = make();
  ASSERT_NE(first, nullptr);
  first->prepare(48000.0f, 256, 2);
  // The wrapper publishes JUCE parameters on their normalised range; 0.7 of
  // the Air legend is +4 dB.
  const float quality_top = info->param(quality)->max;
  EXPECT_TRUE(first->set_param(air, 0.7f));
  EXPECT_TRUE(first->set_param(quality, quality_top));
  Planar silence(2, 256);
  first->process(silence.channels(), 256);
  const auto state = first->save_state();
  ASSERT_TRUE(state);
  ASSERT_GT(state->size(), 9u);
  // The host wraps the plug-in's own blob, which starts with "VC2!".
  EXPECT_NE(std::string(state->begin(), state->end()).find("VC2!"), std::string::npos);

  auto second = make();
  ASSERT_NE(second, nullptr);
  second->prepare(48000.0f, 256, 2);
  ASSERT_TRUE(second->load_state(*state));
  second->process(silence.channels(), 256);
  ASSERT_TRUE(second->param(air));
  EXPECT_NEAR(*second->param(air), 0.7f, 1e-4f);
  EXPECT_NEAR(*second->param(quality), quality_top, 1e-4f);
}

}  // namespace sulm_our_host_test
