// A VST3 call that stops answering inside a watched call is taken back by the
// guard at the host's foreign call, below the host's own frames: those frames
// return normally and release what they hold (the instance being made, the
// link's lock, the stream handed to the plug-in), and nothing of the plug-in
// or its module is called again, not even to be released or exited.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "davud/plugin_guard/guardian.h"
#include "davud/vst3_host/editor_link.h"
#include "davud/vst3_host/ffi/instance.h"
#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/ids.h"
#include "davud/vst3_host/state_blob.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "takeback_guardian.h"
#include "vst3_fixture.h"

namespace vst3_takeback_test {

namespace fs = std::filesystem;
using davud_testing::answers_in_time;
using Guarded = davud_testing::TakebackGuardian;
using namespace vst3_fixture;
using davud_plugin_guard::Guardian;
using davud_plugin_guard::Step;
using davud_vst3_host::ffi::instance::Instance;
using davud_vst3_host::ffi::module::Bundle;

// Makes the copy of the test module named `name` misbehave as `faults` says
// (read at each call).
void misbehave(const std::string& name, const std::string& faults) {
  ::setenv(("DAVUD_TEST_VST3_" + name).c_str(), faults.c_str(), 1);
}

// A copy of the test module of its own, misbehaving as `faults` says.
fs::path faulty_copy(const std::string& name, const std::string& faults) {
  misbehave(name, faults);
  return copy_bundle(fs::path(davud_testing::scratch_dir()) / "takeback", name);
}

TEST(Vst3TakeBack, AnInitializeThatHangsIsGivenUpAndWhatTheHostMadeGoesWithoutCallingThePlugin) {
  Guarded g(kGainId);
  ASSERT_NE(g.name, 0U);
  auto bundle = Bundle::load(faulty_copy("HangsInInit", "init-hang"));
  ASSERT_TRUE(bundle) << bundle.error().display();
  const long held = bundle->use_count();
  std::optional<std::expected<Instance, davud_vst3_host::Vst3Error>> made;
  const bool back = g.guardian.run_watched(
      g.name, Step::Load, [&] { made.emplace(Bundle::instantiate(*bundle, *davud_vst3_host::parse_id(kGainId))); });
  EXPECT_FALSE(back);
  // The host's frames returned with an error of their own.
  ASSERT_TRUE(made.has_value());
  ASSERT_FALSE(made->has_value());
  EXPECT_NE(made->error().display().find(davud_vst3_host::ffi::module::kStoppedAnswering), std::string::npos)
      << made->error().display();
  // The instance it had begun was dropped on the way out, with its hold on
  // the module; the module is given up and is never exited.
  EXPECT_EQ(bundle->use_count(), held);
  EXPECT_TRUE((*bundle)->given_up());
  EXPECT_TRUE((*bundle)->leaked());
  EXPECT_TRUE(g.guardian.is_blocked(kGainId));
  const auto again = Bundle::instantiate(*bundle, *davud_vst3_host::parse_id(kGainId));
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().display().find(davud_vst3_host::ffi::module::kStoppedAnswering), std::string::npos);
}

TEST(Vst3TakeBack, AStateSaveThatHangsReleasesTheLinksLockAndTheInstanceIsCalledNoMore) {
  Guarded g(kGainId);
  ASSERT_NE(g.name, 0U);
  auto bundle = Bundle::load(faulty_copy("HangsInSave", ""));
  ASSERT_TRUE(bundle) << bundle.error().display();
  auto created = Bundle::instantiate(*bundle, *davud_vst3_host::parse_id(kGainId));
  ASSERT_TRUE(created.has_value()) << created.error().display();
  auto instance = std::make_shared<std::optional<Instance>>(std::move(*created));
  ASSERT_TRUE((*instance)->configure(48000.0, 256, false));
  const auto link = (*instance)->editor_link();
  ASSERT_TRUE(link);
  // Made and started: from now on its state save hangs.
  misbehave("HangsInSave", "save-hang");

  std::optional<std::vector<std::uint8_t>> saved{std::vector<std::uint8_t>{1}};
  const bool back = g.guardian.run_watched(g.name, Step::StateSave, [&] { saved = link->save_state(); });
  EXPECT_FALSE(back);
  EXPECT_FALSE(saved.has_value());
  EXPECT_TRUE((*instance)->given_up());
  // The link's lock was released by the save's own frame: the link answers.
  EXPECT_TRUE(answers_in_time([link] { (void)link->has_controller(); }));
  EXPECT_TRUE(answers_in_time([link] { EXPECT_FALSE(link->save_state().has_value()); }));
  // Taking the instance down calls nothing of it (the module still runs the
  // stuck save's sleep, which a call would not be answered behind).
  EXPECT_TRUE(answers_in_time([instance] { instance->reset(); }));
}

// A component whose setState keeps a reference to the stream it was handed,
// as a plug-in may, and then never comes back.
class KeepsTheStreamAndHangs final : public Steinberg::Vst::IComponent {
 public:
  Steinberg::IBStream* kept = nullptr;

  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override {
    kept = state;
    kept->addRef();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID) override { return Steinberg::kResultFalse; }
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode) override { return Steinberg::kResultOk; }
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection) override {
    return 0;
  }
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                           Steinberg::Vst::BusInfo&) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo&, Steinberg::Vst::RoutingInfo&) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                            Steinberg::TBool) override {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream*) override { return Steinberg::kResultOk; }
};

TEST(Vst3TakeBack, TheStreamHandedToAStateLoadThatHangsIsReleasedByTheHostOnce) {
  Guarded g(kGainId);
  ASSERT_NE(g.name, 0U);
  const std::vector<std::uint8_t> component_state(64, 7);
  const auto blob = davud_vst3_host::write_blob(component_state, {});
  ASSERT_TRUE(blob);
  KeepsTheStreamAndHangs component;
  bool restored = true;
  const bool back = g.guardian.run_watched(g.name, Step::StateLoad, [&] {
    restored = davud_vst3_host::ffi::editor::restore_blob(component, nullptr, *blob);
  });
  EXPECT_FALSE(back);
  EXPECT_FALSE(restored);
  ASSERT_NE(component.kept, nullptr);
  // The host let go of its own reference on its way out: the plug-in's is
  // the last one, and releasing it frees the stream.
  EXPECT_EQ(component.kept->release(), 0U);
}

}  // namespace vst3_takeback_test
