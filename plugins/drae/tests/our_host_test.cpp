// DRAE in the program's own VST3 host: the probe child lists it as the host
// does in process, the host describes its parameters, Vst3Plugin processes it
// with the latency it reports at each rate (its bypass is the input delayed
// by exactly that), and its state saves and restores between instances.

#include "davud/vst3_host/lib.h"
#include "davud/vst3_host/registry.h"
#include "our_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace our_host_test_detail {

namespace host = davud_vst3_host;
namespace pt = davud_plugin_testing;

class DraeInOurHost : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = host::registry::register_bundle(DRAE_BUNDLE);
    ASSERT_TRUE(found) << found.error().display();
    ASSERT_EQ(found->size(), 1u);
    descriptor = found->front();
  }
  std::unique_ptr<host::plugin::Vst3Plugin> make() {
    auto made = host::registry::instantiate_plugin(descriptor.id);
    EXPECT_TRUE(made) << made.error().display();
    return made ? std::move(*made) : nullptr;
  }
  // The host's id of parameter `index` in the plug-in's order.
  std::string info_id(std::size_t index) const { return host::plugin_info(descriptor.id)->params[index].id; }
  host::Vst3Descriptor descriptor;
};

TEST_F(DraeInOurHost, RegistersOneClassByBrask) {
  EXPECT_EQ(descriptor.name, "DRAE");
  EXPECT_EQ(descriptor.vendor, "Brask Audio");
  EXPECT_EQ(descriptor.version, "1.0.3");
  EXPECT_FALSE(descriptor.is_instrument);
  const auto* info = host::plugin_info(descriptor.id);
  ASSERT_NE(info, nullptr);
  ASSERT_GE(info->params.size(), 10u);
  EXPECT_EQ(info->params[0].name, "Drae");
}

TEST_F(DraeInOurHost, ProbeChildListsTheClassAsTheHostDoesInProcess) {
  host::registry::set_prober(DAVUD_VST3_PROBE_CHILD);
  const auto probed = host::registry::probe(DRAE_BUNDLE);
  ASSERT_TRUE(probed) << probed.error().display();
  ASSERT_EQ(probed->size(), 1u);  // the controller class is not listed
  const host::Vst3Descriptor& d = probed->front();
  // The class id comes from the "Brsk" and "Drae" codes and never changes.
  EXPECT_EQ(d.class_id.substr(16), "4272736B44726165");
  EXPECT_EQ(d.id, "vst3:" + d.class_id);
  EXPECT_EQ(d.name, "DRAE");
  EXPECT_EQ(d.vendor, "Brask Audio");
  EXPECT_EQ(d.version, "1.0.3");
  EXPECT_EQ(d.sdk_version, "VST 3.7.2");  // the SDK that JUCE 7.0.5 bundles
  EXPECT_EQ(d.sub_categories, (std::vector<std::string>{"Fx", "Dynamics", "EQ", "Restoration"}));
  // The first row of the host's table that matches: its EQ row comes before Dynamics.
  EXPECT_EQ(d.category, davud_dsp::Category::Eq);
  EXPECT_FALSE(d.is_instrument);
  EXPECT_EQ(d, descriptor);
}

// The eleven parameters in the plug-in's order; the host lists all but the
// plug-in's own bypass, then JUCE's program parameter with the 19 presets.
TEST_F(DraeInOurHost, ParametersInThePlugInsOrder) {
  const char* names[] = {"Drae", "Clean", "Punch", "Tone", "Low", "Bite", "Character", "Output", "Listen Noise", "Auto",
                         "Bypass"};
  constexpr std::size_t bypass = 10;
  auto raw = host::registry::instantiate_raw(descriptor.id);
  ASSERT_TRUE(raw) << raw.error().display();
  const auto* info = host::plugin_info(descriptor.id);
  ASSERT_NE(info, nullptr);
  const auto view = pt::parameter_view(raw->first, *info);
  ASSERT_GE(view.titles.size(), std::size(names));
  EXPECT_EQ(std::vector<std::string>(view.titles.begin(), view.titles.begin() + std::ssize(names)),
            std::vector<std::string>(std::begin(names), std::end(names)));
  EXPECT_EQ(view.bypass_flagged, std::vector<std::size_t>{bypass});
  EXPECT_EQ(view.listed, std::vector<std::string>(std::begin(names), std::end(names) - 1));
  EXPECT_EQ(view.program_choices, std::vector<std::size_t>{19}) << "the host offers the 19 presets";
  const auto all = raw->first.params();
  struct Text {
    std::size_t index;
    double normalized;
    const char* text;
  };
  for (const Text& t : {Text{6, 0.0, "Deep"}, Text{6, 1.0, "Vintage"}, Text{bypass, 1.0, "Bypassed"}})
    EXPECT_EQ(raw->first.value_text(all[t.index].id, t.normalized), t.text) << names[t.index];
}

// 579, 583, 1143 and 2263 samples at 44.1 to 192 kHz; bypassed, the output
// is the input delayed by exactly that many samples, in blocks of the
// prepared size and in 16,384-frame calls at 192 kHz.
TEST_F(DraeInOurHost, LatencyByRateAndBypassDelaysByIt) {
  struct Case {
    float rate;
    std::size_t latency;
    std::size_t block;
  };
  for (const Case& c : {Case{44100, 579, 512}, Case{48000, 583, 64}, Case{96000, 1143, 1024}, Case{192000, 2263, 16384}}) {
    auto plugin = make();
    ASSERT_NE(plugin, nullptr);
    const auto state = plugin->save_state();
    ASSERT_TRUE(state);
    const auto bypassed = pt::with_bypass_on(*state);
    ASSERT_FALSE(bypassed.empty()) << "no bypass value in the state";
    ASSERT_TRUE(plugin->load_state(bypassed));
    plugin->prepare(c.rate, c.block, 2);
    EXPECT_EQ(plugin->latency(), c.latency) << c.rate;
    const std::size_t latency = plugin->latency();
    const pt::Planar input = pt::programme(2, 2 * 16384, c.rate);
    pt::Planar output = input;
    pt::run(*plugin, output, c.block);
    for (std::size_t ch = 0; ch < 2; ++ch)
      for (std::size_t i = 0; i < output.frames(); ++i) {
        const float expected = i < latency ? 0.0f : input.data[ch][i - latency];
        ASSERT_EQ(output.data[ch][i], expected) << c.rate << " channel " << ch << " frame " << i;
      }
  }
}

// Bass notes with decays and quiet gaps over a little hiss: what the noise
// learning, the level follower and the adaptive EQ all learn from.
pt::Planar bass_line(std::size_t frames, double rate) {
  pt::Planar out(2, frames);
  const double notes[] = {41.2, 55.0, 73.4, 98.0, 61.7, 82.4};
  std::uint32_t state = 777u;
  const auto note_frames = static_cast<std::size_t>(0.5 * rate);
  const auto gap_frames = static_cast<std::size_t>(0.25 * rate);
  for (std::size_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    const double hiss = 0.001 * (static_cast<double>(state >> 8) / double(1u << 24) - 0.5);
    const std::size_t slot = i / (note_frames + gap_frames);
    const std::size_t at = i % (note_frames + gap_frames);
    double v = hiss;
    if (at < note_frames) {
      const double t = static_cast<double>(at) / rate;
      const double f = notes[slot % std::size(notes)];
      v += 0.4 * std::exp(-3.0 * t) * (std::sin(2.0 * M_PI * f * t) + 0.3 * std::sin(4.0 * M_PI * f * t));
    }
    out.data[0][i] = static_cast<float>(v);
    out.data[1][i] = static_cast<float>(0.9 * v);
  }
  return out;
}

// With Auto learning (the default) the render is the same to the last bit in
// any host block size: the learning keeps its own rhythm.
TEST_F(DraeInOurHost, RendersAlikeInEveryHostBlockSize) {
  const pt::Planar input = bass_line(4 * 48000, 48000.0);
  std::vector<pt::Planar> renders;
  const std::size_t blocks[] = {512, 1, 37, 1024, 4096};
  for (const std::size_t block : blocks) {
    auto plugin = make();
    ASSERT_NE(plugin, nullptr);
    const auto& auto_param = host::plugin_info(descriptor.id)->params[9];
    ASSERT_EQ(auto_param.name, "Auto");
    ASSERT_EQ(plugin->param(auto_param.id), 1.0f) << "Auto learning is on";
    plugin->prepare(48000.0f, block, 2);
    pt::Planar output = input;
    pt::run(*plugin, output, block);
    renders.push_back(std::move(output));
  }
  double energy = 0.0;
  for (const float v : renders.front().data[0]) energy += static_cast<double>(v) * v;
  EXPECT_GT(energy, 100.0) << "the notes come out";
  for (std::size_t r = 1; r < renders.size(); ++r)
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const auto& a = renders.front().data[ch];
      const auto& b = renders[r].data[ch];
      const auto differs = std::mismatch(a.begin(), a.end(), b.begin());
      EXPECT_EQ(differs.first, a.end()) << "block " << blocks[r] << " channel " << ch << " differs from block 512 at frame "
                                        << (differs.first - a.begin());
    }
}

TEST_F(DraeInOurHost, ProcessesWithItsLatencyAndRestoresState) {
  auto plugin = make();
  ASSERT_NE(plugin, nullptr);
  plugin->prepare(48000.0f, 512, 2);
  EXPECT_EQ(plugin->latency(), 583u);
  std::vector<std::vector<float>> data(2, std::vector<float>(512));
  std::vector<std::span<float>> spans{data[0], data[1]};
  double energy = 0.0;
  for (int block = 0; block < 40; ++block) {
    for (std::size_t i = 0; i < 512; ++i)
      data[0][i] = data[1][i] =
          0.3f * static_cast<float>(std::sin(2.0 * M_PI * 82.4 * static_cast<double>(block * 512 + static_cast<int>(i)) / 48000.0));
    plugin->process(spans, 512);
    if (block >= 20)
      for (float v : data[0]) energy += static_cast<double>(v) * v;
  }
  EXPECT_GT(energy, 1.0) << "the processed note comes out";

  // 80 % of the Drae range, in whatever units the host reads from the plug-in.
  const auto& drae = host::plugin_info(descriptor.id)->params[0];
  const float wanted = drae.min + 0.8f * (drae.max - drae.min);
  ASSERT_TRUE(plugin->set_param(info_id(0), wanted));
  const auto saved = plugin->save_state();
  ASSERT_TRUE(saved);
  auto other = make();
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->load_state(*saved));
  ASSERT_TRUE(other->param(info_id(0)));
  EXPECT_NEAR(*other->param(info_id(0)), wanted, 0.002f * (drae.max - drae.min));
  EXPECT_NE(*make()->param(info_id(0)), *other->param(info_id(0))) << "a fresh instance starts elsewhere";
}

}  // namespace our_host_test_detail
