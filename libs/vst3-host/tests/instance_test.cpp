#include "davud/vst3_host/ffi/instance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "davud/vst3_host/ids.h"
#include "vst3_fixture.h"

namespace vst3_instance_test {

using namespace vst3_fixture;
using davud_vst3_host::ffi::instance::Instance;
using davud_vst3_host::ffi::module::Bundle;
using davud_vst3_host::ffi::process::BusBuffers;

std::expected<Instance, davud_vst3_host::Vst3Error> make(const char* id) {
  auto bundle = Bundle::load(test_bundle());
  if (!bundle) return std::unexpected(bundle.error());
  return Bundle::instantiate(*bundle, *davud_vst3_host::parse_id(id));
}

TEST(Vst3Instance, ConfigureNegotiatesBusesAndSetsTheContext) {
  auto gain = make(kGainId);
  ASSERT_TRUE(gain) << gain.error().display();
  EXPECT_TRUE(gain->has_controller());
  EXPECT_FALSE(gain->connected());  // one object is component and controller
  const auto layout = gain->configure(48000.0, 512, false);
  ASSERT_TRUE(layout) << layout.error().display();
  EXPECT_EQ(layout->inputs, std::vector<std::uint32_t>{2});
  EXPECT_EQ(layout->outputs, std::vector<std::uint32_t>{2});
  EXPECT_FALSE(layout->has_events);
  EXPECT_EQ(gain->context().tempo, 120.0);
  EXPECT_EQ(gain->context().state, 0x2400u);
  EXPECT_EQ(gain->latency(), 32u);
  EXPECT_EQ(*gain->configure(48000.0, 512, true), (davud_vst3_host::ffi::instance::Layout{{1}, {1}, false}));

  auto synth = make(kSynthId);
  ASSERT_TRUE(synth);
  EXPECT_TRUE(synth->connected());  // a separate controller, connected both ways
  const auto mono = synth->configure(44100.0, 256, true);  // the synth refuses mono: it plays in stereo
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->outputs, std::vector<std::uint32_t>{2});
  EXPECT_TRUE(mono->inputs.empty());
  EXPECT_TRUE(mono->has_events);
}

TEST(Vst3Instance, ProcessRefusesWhatItWasNotConfiguredFor) {
  auto gain = make(kGainId);
  ASSERT_TRUE(gain);
  const std::vector<std::uint32_t> two = {2};
  BusBuffers in(two, 64);
  BusBuffers out(two, 64);
  const davud_vst3_host::ffi::instance::ProcessBlock block{in, out, {}, {}, {}, 64, 0, nullptr, 0};
  EXPECT_EQ(gain->process(block).error().display(), "VST3 processing: not active");
  ASSERT_TRUE(gain->configure(48000.0, 63, false));
  EXPECT_EQ(gain->process(block).error().display(), "VST3 processing: block larger than the configured size");
  ASSERT_TRUE(gain->configure(48000.0, 64, false));
  EXPECT_TRUE(gain->process(block));
  {
    ScopedEnv env("DAVUD_TEST_VST3", "process-fail");
    auto failing = make(kGainId);
    ASSERT_TRUE(failing->configure(48000.0, 64, false));
    EXPECT_EQ(failing->process(block).error().display(), "VST3 processing: process returned 4");
  }
}

TEST(Vst3Instance, ParametersAndMidiTable) {
  auto gain = make(kGainId);
  const auto params = gain->params();
  ASSERT_EQ(params.size(), 6u);
  EXPECT_EQ(params[0].title, "Gain");
  EXPECT_EQ(params[0].units, "x");  // trimmed
  EXPECT_EQ(params[1].step_count, 2);
  EXPECT_TRUE(gain->midi_mapping().empty());  // no MIDI mapping offered
  EXPECT_EQ(gain->value_text(101, 0.5), "Medium");
  EXPECT_EQ(gain->to_plain(100, 2.0), 2.0);  // clamped to 1 first
  EXPECT_FALSE(gain->to_normalized(100, std::nan("")));

  auto synth = make(kSynthId);
  const auto table = synth->midi_mapping();
  ASSERT_EQ(table.size(), 2080u);
  EXPECT_EQ(table[2 * 130 + 7], 100u);
  EXPECT_EQ(table[129], 103u);
  EXPECT_FALSE(table[1]);
}

TEST(Vst3Instance, CreationFailures) {
  {
    ScopedEnv env("DAVUD_TEST_VST3", "init-fail");
    const auto failed = make(kGainId);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(),
              "cannot create VST3 plugin `DA7D0001000000000000000000000001`: component initialize failed");
  }
  {
    ScopedEnv env("DAVUD_TEST_VST3", "controller-fail");
    auto without = make(kSynthId);
    ASSERT_TRUE(without);  // only the parameters are lost
    EXPECT_FALSE(without->has_controller());
    EXPECT_TRUE(without->params().empty());
    EXPECT_FALSE(without->editor());
  }
  auto bundle = Bundle::load(test_bundle());
  EXPECT_EQ(Bundle::instantiate(*bundle, *davud_vst3_host::parse_id("vst3:00000000000000000000000000000009"))
                .error()
                .display(),
            "cannot create VST3 plugin `00000000000000000000000000000009`: factory cannot create the component");
}

}  // namespace vst3_instance_test
