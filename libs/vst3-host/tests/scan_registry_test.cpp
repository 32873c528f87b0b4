#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "davud/vst3_host/background_rescan.h"
#include "davud/vst3_host/descriptor.h"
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

// The stop button ends the scan before the next bundle; what was not probed
// is still new to the next check.
TEST_F(RegistryScan, AStoppedScanKeepsWhatItFound) {
  registry::adopt(std::vector<davud_vst3_host::Vst3Descriptor>{});
  const fs::path first = add("First");
  const fs::path second = add("Second");
  ScopedEnv slow("DAVUD_TEST_VST3_First", "entry-slow");
  registry::update_in_background();
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    seen = registry::scanning_name() == "First";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(registry::scanning(), (std::pair<std::size_t, std::size_t>{0, 2}));
  registry::stop_scan();  // the probe under way finishes; the next bundle is not probed
  ASSERT_TRUE(wait_idle());
  const auto found = registry::cached();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  for (const auto& d : *found) EXPECT_EQ(d.path, first);
  EXPECT_TRUE(registry::has_changes());  // Second is still new
}

// The lists the settings document keeps reach the registry at start.
TEST_F(RegistryScan, SettingsListsAreAdopted) {
  const fs::path kept = add("Kept");
  const fs::path set_aside = add("Aside");
  davud_vst3_host::Vst3Descriptor d = *registry::parse_probe_line(
      "plugin\tDA7D0001000000000000000000000001\tKept Gain\tV\t1\tS\tFx\t0", kept);
  davud_vst3_host::Vst3Descriptor aside = d;
  aside.id = "vst3:DA7D0009000000000000000000000009";
  aside.class_id = "DA7D0009000000000000000000000009";
  aside.path = set_aside;
  davud_vst3_host::Registry front;
  front.adopt(nlohmann::ordered_json::array({*davud_vst3_host::to_json(d), *davud_vst3_host::to_json(aside)}));
  front.adopt_guarded(nlohmann::ordered_json::array({nlohmann::ordered_json::array({set_aside.string(), "hung"})}));
  front.adopt_empty(nlohmann::ordered_json::array({(folder_ / "one.vst3").string()}));
  front.adopt_empty(nlohmann::ordered_json::array({(folder_ / "two.vst3").string()}));
  EXPECT_EQ(registry::cached(), std::vector<davud_vst3_host::Vst3Descriptor>{d});  // the guarded bundle's class is gone
  EXPECT_EQ(registry::guarded(), (std::vector<davud_vst3_host::GuardEntry>{{set_aside, "hung"}}));
  EXPECT_EQ(registry::empty_bundles(), (std::vector<fs::path>{folder_ / "one.vst3", folder_ / "two.vst3"}));
  EXPECT_FALSE(registry::has_changes());  // every bundle on disk is known
  EXPECT_EQ(registry::scan(), std::vector<davud_vst3_host::Vst3Descriptor>{d});  // no scan: the kept list answers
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
  // The loader's words after the path are kept whole, their own ": " included.
  const fs::path needy = folder_ / "Needy.vst3";
  const std::string told = std::string(registry::kCouldNotLoad) +
                           ": dlopen failed: libx.so: cannot open shared object file: No such file or directory";
  registry::guard(needy, "VST3 processing: " + needy.string() + ": " + told);
  EXPECT_EQ(registry::guarded().back(), (davud_vst3_host::GuardEntry{needy, told}));
}

TEST(Vst3Registry, OnlyLoadFailuresTheLoaderExplainedAreRetriedByARescan) {
  const std::string could_not(registry::kCouldNotLoad);
  const std::pair<std::string, bool> cases[] = {
      {could_not + ": dlopen failed: libx.so: cannot open shared object file: No such file or directory", true},
      {could_not + ": ModuleEntry failed", true},
      {could_not, false},  // the probe crashed
      {could_not + " again", false},
      {std::string(registry::kDidNotAnswer), false},
      {std::string(registry::kFailedToStart), false},
      {"hung", false},
  };
  for (const auto& [reason, retried] : cases) EXPECT_EQ(registry::retried_on_rescan(reason), retried) << reason;
}

// A bundle set aside because a library it needs was missing is listed by the
// first rescan after the library is installed; a background update alone
// leaves it aside, as it leaves every bundle set aside.
TEST_F(RegistryScan, ARescanListsABundleOnceTheLibraryItNeededIsThere) {
  registry::adopt(std::vector<davud_vst3_host::Vst3Descriptor>{});
  const fs::path bundle = copy_needs_library_bundle(folder_ / "plugins");
  const fs::path library = needed_library(bundle);
  const fs::path aside = folder_ / "aside.so";
  fs::rename(library, aside);
  registry::update_in_background();
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(registry::cached()->empty());
  ASSERT_EQ(registry::guarded().size(), 1u);
  EXPECT_EQ(registry::guarded()[0].first, bundle);
  EXPECT_EQ(registry::guarded()[0].second,
            std::string(registry::kCouldNotLoad) +
                ": dlopen failed: libdavud_test_needed.so: cannot open shared object file: No such file or directory");

  fs::rename(aside, library);
  registry::update_in_background();
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(registry::cached()->empty());
  EXPECT_EQ(registry::guarded().size(), 1u);

  // Rescanned on the scan thread, as the control server asks, and in the
  // calling thread, as the menu does without a probe program.
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "background" : "synchronous");
    fs::rename(library, aside);
    registry::guard(bundle, "VST3 processing: " + bundle.string() + ": " + std::string(registry::kCouldNotLoad) +
                                ": dlopen failed: libdavud_test_needed.so: gone");
    fs::rename(aside, library);
    ASSERT_EQ(registry::guarded().size(), 1u);
    const auto revision = registry::guard_revision();
    std::vector<davud_vst3_host::Vst3Descriptor> found;
    if (background) {
      ASSERT_TRUE(registry::rescan_in_background());
      ASSERT_TRUE(wait_idle());
      found = registry::cached().value_or(found);
    } else {
      found = registry::rescan();
    }
    ASSERT_EQ(found.size(), 2u);
    for (const auto& d : found) EXPECT_EQ(d.path, bundle);
    EXPECT_TRUE(registry::guarded().empty());
    EXPECT_GT(registry::guard_revision(), revision);
  }

  // Still missing at the rescan: aside again, with what the loader said this time.
  fs::rename(library, aside);
  registry::guard(bundle, "VST3 processing: " + bundle.string() + ": " + std::string(registry::kCouldNotLoad) + ": old");
  ASSERT_TRUE(registry::rescan_in_background());
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(registry::guarded().size(), 1u);
  EXPECT_TRUE(registry::guarded()[0].second.ends_with("libdavud_test_needed.so: cannot open shared object file: No such file or directory"))
      << registry::guarded()[0].second;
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
