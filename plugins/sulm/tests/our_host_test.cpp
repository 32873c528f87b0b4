// SULM II in the program's own VST3 host: the probe child lists it, and the
// hosted plug-in processes at unity with the latency it reports, saves its
// state and restores it into a second instance.

#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"

#include <gtest/gtest.h>

#include <cmath>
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
