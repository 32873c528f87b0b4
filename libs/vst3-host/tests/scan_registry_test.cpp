#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "davud/vst3_host/registry.h"
#include "vst3_fixture.h"

namespace vst3_scan_registry_test {

using namespace vst3_fixture;
namespace registry = davud_vst3_host::registry;

// A plug-in folder of our own as the only search root (HOME points at an
// empty folder), probed out of process.
class RegistryScan : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(DAVUD_TEST_TMP) / "vst3-registry" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "home");
    home_.emplace("HOME", (folder_ / "home").string());
    path_.emplace("VST3_PATH", (folder_ / "plugins").string());
    fs::create_directories(folder_ / "plugins");
    registry::set_prober(probe_child());
  }
  fs::path add(const std::string& name) { return copy_bundle(folder_ / "plugins", name); }
  static bool wait_idle() {
    for (int i = 0; i < 600; ++i) {
      if (!registry::scanning()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  fs::path folder_;
  std::optional<ScopedEnv> home_;
  std::optional<ScopedEnv> path_;
};

TEST_F(RegistryScan, SynchronousScanSortsAndKeepsTheFirstBundleOfAClass) {
  const fs::path first = add("A");
  add("B");
  const auto found = registry::rescan();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "DAVUD Test Gain");
  EXPECT_EQ(found[1].name, "DAVUD Test Synth");
  for (const auto& d : found) EXPECT_EQ(d.path, first);
  EXPECT_EQ(registry::scan(), found);  // no second scan
  // B kept none of its classes, so it counts as new to every later check.
  EXPECT_TRUE(registry::has_changes());
}

TEST_F(RegistryScan, BackgroundScanSetsMisbehavingBundlesAside) {
  registry::adopt(std::vector<davud_vst3_host::Vst3Descriptor>{});
  const fs::path good = add("Good");
  const fs::path bad = add("Bad");
  const fs::path empty = add("Empty");
  ScopedEnv crash("DAVUD_TEST_VST3_Bad", "entry-crash");
  ScopedEnv quiet("DAVUD_TEST_VST3_Empty", "bad-utf8");
  const auto revision = registry::guard_revision();
  registry::update_in_background();
  registry::update_in_background();  // one scan at a time: this one does nothing
  ASSERT_TRUE(wait_idle());
  const auto found = registry::cached();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  for (const auto& d : *found) EXPECT_EQ(d.path, good);
  EXPECT_EQ(registry::guarded(),
            (std::vector<davud_vst3_host::GuardEntry>{{bad, std::string(registry::kCouldNotLoad)}}));
  EXPECT_EQ(registry::guard_revision(), revision + 1);
  EXPECT_EQ(registry::empty_bundles(), std::vector<fs::path>{empty});
  EXPECT_FALSE(registry::scanning_name());
  EXPECT_FALSE(registry::has_changes());

  // A second scan probes nothing; a bundle gone from disk leaves the list.
  fs::remove_all(good);
  EXPECT_TRUE(registry::has_changes());
  registry::update_in_background();
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(registry::cached()->empty());

  registry::release_guarded(bad);
  registry::release_guarded(folder_ / "never-guarded.vst3");
  EXPECT_EQ(registry::guard_revision(), revision + 3);
  EXPECT_TRUE(registry::guarded().empty());
}

// A rescan while a background scan runs decides the list: the background
// scan's result, begun before it, is dropped.
TEST_F(RegistryScan, ARescanDuringABackgroundScanIsNotOverwritten) {
  registry::adopt(std::vector<davud_vst3_host::Vst3Descriptor>{});
  add("Slow");
  ScopedEnv slow("DAVUD_TEST_VST3_Slow", "entry-slow");
  registry::update_in_background();
  const fs::path first = add("Early");  // sorts before Slow: the rescan lists its classes
  const auto rescanned = registry::rescan();
  ASSERT_EQ(rescanned.size(), 2u);
  ASSERT_TRUE(wait_idle());
  const auto found = registry::cached();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  for (const auto& d : *found) EXPECT_EQ(d.path, first);
}

TEST_F(RegistryScan, GuardShortensItsReasonAndSparesRegisteredBundles) {
  const fs::path registered = add("Mine");
  ASSERT_TRUE(registry::register_bundle(registered));
  registry::guard(registered, "VST3 processing: x: boom");
  EXPECT_TRUE(registry::guarded().empty());
  const fs::path other = folder_ / "Other.vst3";
  const auto revision = registry::guard_revision();
  registry::guard(other, "VST3 processing: " + other.string() + ":  the plug-in did not answer and was left out ");
  registry::guard(other, "again");
  EXPECT_EQ(registry::guarded(),
            (std::vector<davud_vst3_host::GuardEntry>{{other, "the plug-in did not answer and was left out"}}));
  EXPECT_EQ(registry::guard_revision(), revision + 1);
}

TEST_F(RegistryScan, InstancesOfAFailingClassAreRefusedAfterwards) {
  add("Gone");
  ASSERT_EQ(registry::rescan().size(), 2u);
  ScopedEnv env("DAVUD_TEST_VST3", "init-fail");
  const auto failed = registry::instantiate_raw(kGainId);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().display().find("component initialize failed"), std::string::npos);
  EXPECT_EQ(registry::instantiate_raw(kGainId).error().display(),
            std::string("cannot create VST3 plugin `") + kGainId + "`: failed before");
  EXPECT_EQ(registry::plugin_info(kGainId), nullptr);
  ASSERT_EQ(registry::guarded().size(), 1u);
  EXPECT_EQ(registry::guarded()[0].second, registry::kFailedToStart);
  EXPECT_EQ(registry::instantiate_raw("vst3:00000000000000000000000000000001").error().display(),
            "no VST3 plugin `vst3:00000000000000000000000000000001`");
}

}  // namespace vst3_scan_registry_test
