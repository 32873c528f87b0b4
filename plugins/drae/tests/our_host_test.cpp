// DRAE in the program's own VST3 host: the bundle registers one class,
// Vst3Plugin processes it (its latency reported, bypass aligned), and its
// state saves and restores between instances.

#include "davud/vst3_host/lib.h"
#include "davud/vst3_host/registry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace host = davud_vst3_host;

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

}  // namespace
