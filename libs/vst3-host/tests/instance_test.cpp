/*
 * These tests run real instances from the test bundle through creation, configuration, processing,
 * parameters and state. The gain is one object that is both component and controller, while the
 * synth has a separate controller, so the two cover both ways of connecting. Failures are provoked
 * through an environment variable that has to be set before the instance is made and is limited to
 * a scope, so that it does not leak into the next case.
 */
#include "davud/vst3_host/ffi/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "davud/vst3_host/ids.h"
#include "davud/vst3_host/state_blob.h"
#include "vst3_fixture.h"

namespace vst3_instance_test {

using namespace vst3_fixture;
using davud_vst3_host::ffi::instance::Instance;
using davud_vst3_host::ffi::module::Bundle;
using davud_vst3_host::ffi::process::BusBuffers;

// Loads the bundle and creates one instance, passing on a load error as it is. The id is
// dereferenced without a check, so it must be one that parse_id accepts.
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
  // The same instance is configured a second time without being recreated, and the third argument
  // now asks for mono: one channel each way.
  EXPECT_EQ(*gain->configure(48000.0, 512, true), (davud_vst3_host::ffi::instance::Layout{{1}, {1}, false}));

  auto synth = make(kSynthId);
  ASSERT_TRUE(synth);
  EXPECT_TRUE(synth->connected());  // a separate controller, connected both ways
  // A refused mono request is not an error. The layout that comes back tells what was really
  // agreed, so callers must size their buffers from it and not from what they asked for.
  const auto mono = synth->configure(44100.0, 256, true);  // the synth refuses mono: it plays in stereo
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->outputs, std::vector<std::uint32_t>{2});
  EXPECT_TRUE(mono->inputs.empty());
  EXPECT_TRUE(mono->has_events);
}

// One block of 64 frames is sent in every state: before configure, with a maximum of 63, and with
// a maximum of exactly 64, which is accepted.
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
    // The plug-in's own result code is put into the message as a number.
    EXPECT_EQ(failing->process(block).error().display(), "VST3 processing: process returned 4");
  }
}

TEST(Vst3Instance, ParametersAndMidiTable) {
  auto gain = make(kGainId);
  const auto params = gain->params();
  ASSERT_EQ(params.size(), 6u);
  EXPECT_EQ(params[0].title, "Gain");
  EXPECT_EQ(params[0].units, "x");  // trimmed
  // A step count of 2 means three positions, 0, 1 and 2.
  EXPECT_EQ(params[1].step_count, 2);
  EXPECT_TRUE(gain->midi_mapping().empty());  // no MIDI mapping offered
  EXPECT_EQ(gain->value_text(101, 0.5), "Medium");
  EXPECT_EQ(gain->to_plain(100, 2.0), 2.0);  // clamped to 1 first
  // NaN cannot be clamped into a range, so the result is empty instead of a number.
  EXPECT_FALSE(gain->to_normalized(100, std::nan("")));

  auto synth = make(kSynthId);
  const auto table = synth->midi_mapping();
  // The table has 130 controller slots for each of 16 channels, 16 * 130 = 2080, indexed by
  // channel * 130 + controller.
  ASSERT_EQ(table.size(), 2080u);
  // Channel 2, counted from 0, and controller 7 give index 267.
  EXPECT_EQ(table[2 * 130 + 7], 100u);
  // Slot 129 is the last one of channel 0, which VST3 uses for pitch bend. A controller with no
  // parameter, such as slot 1, stays empty.
  EXPECT_EQ(table[129], 103u);
  EXPECT_FALSE(table[1]);
}

// Failures differ in reach: a component that does not initialize yields no instance, while a
// failing controller costs only the parameters and the editor.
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
  // A component that crashes while it starts takes its process down: the
  // program's crash guard sets it aside at the next start (a child here).
  const auto crashed = in_child([] {
    ScopedEnv env("DAVUD_TEST_VST3", "init-crash");
    return make(kGainId) ? 0 : 1;
  });
  // The child must have died from the signal. Had make returned, the child would have exited with
  // 0 or 1.
  EXPECT_FALSE(crashed.exited);
  EXPECT_EQ(crashed.signal, SIGSEGV);
  auto bundle = Bundle::load(test_bundle());
  EXPECT_EQ(Bundle::instantiate(*bundle, *davud_vst3_host::parse_id("vst3:00000000000000000000000000000009"))
                .error()
                .display(),
            "cannot create VST3 plugin `00000000000000000000000000000009`: factory cannot create the component");
}

// The test synth's component state is "TSV1" and six doubles (gain first);
// its controller's own state is "CTRL" and one double.
std::vector<std::uint8_t> component_state(double gain) {
  std::vector<std::uint8_t> bytes = {'T', 'S', 'V', '1'};
  const double values[6] = {gain, 0.0, 1.0, 0.5, 0.0, 0.0};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(values);
  bytes.insert(bytes.end(), raw, raw + sizeof(values));
  return bytes;
}

std::vector<std::uint8_t> controller_state(double gain) {
  std::vector<std::uint8_t> bytes = {'C', 'T', 'R', 'L'};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&gain);
  bytes.insert(bytes.end(), raw, raw + sizeof(gain));
  return bytes;
}

// Each blob is judged by what the controller shows afterwards, which tells whether the state got
// past the component.
TEST(Vst3InstanceState, BlobsReachComponentAndController) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> blob;
    bool accepted;
    double controller_gain;  // what the controller shows afterwards
  };
  // The two halves carry different gains, 0.2 and 0.9, so the result shows which one was applied
  // last.
  const auto both = *davud_vst3_host::write_blob(component_state(0.2), controller_state(0.9));
  const auto component_only = *davud_vst3_host::write_blob(component_state(0.3), {});
  // A complete blob with a single trailing byte has to be refused as a whole, with neither half
  // applied.
  auto longer = both;
  longer.push_back(0);
  const std::vector<Case> cases = {
      {"both halves", both, true, 0.9},            // the controller's own state comes last
      {"component half", component_only, true, 0.3},  // the controller follows the component
      {"bare component state", component_state(0.4), true, 0.4},
      {"one byte too many", longer, false, 0.5},
      {"empty", {}, false, 0.5},
  };
  for (const auto& c : cases) {
    // A new instance for each case keeps values from carrying over, so 0.5 after a refused blob is
    // the untouched default.
    auto synth = make(kSynthId);
    ASSERT_TRUE(synth);
    EXPECT_EQ(synth->load_state(c.blob), c.accepted) << c.what;
    // A missing value turns into -1.0, which matches no expected gain and so fails the check.
    EXPECT_DOUBLE_EQ(synth->normalized_value(100).value_or(-1.0), c.controller_gain) << c.what;
  }
  // The component refuses its half here, and loading stops there: the 0.9 in the controller's half
  // is never applied.
  ScopedEnv env("DAVUD_TEST_VST3", "refuse-state");
  auto refusing = make(kSynthId);
  EXPECT_FALSE(refusing->load_state(both));
  EXPECT_DOUBLE_EQ(refusing->normalized_value(100).value_or(-1.0), 0.5);  // the controller saw nothing
}

}  // namespace vst3_instance_test
