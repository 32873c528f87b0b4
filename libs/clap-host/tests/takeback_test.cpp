// A CLAP call that stops answering inside a watched call is taken back by the
// guard at the host's foreign call, below the host's own frames: those frames
// return normally and release what they hold (the instance being made, the
// link's lock and the save's buffer), and nothing of the plug-in is called
// again, not even to be destroyed.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/ffi/instance.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/plugin_guard/guardian.h"
#include "takeback_guardian.h"
#include "test_plugin.h"

namespace clap_takeback_test {

namespace fs = std::filesystem;
using davud_testing::answers_in_time;
using Guarded = davud_testing::TakebackGuardian;
using davud_clap_host::ffi::bundle::Bundle;
using davud_clap_host::ffi::instance::Instance;
using davud_plugin_guard::Guardian;
using davud_plugin_guard::Step;

constexpr const char* kId = "clap:org.davud.test.gain";

TEST(ClapTakeBack, AnInitThatHangsIsGivenUpAndTheHostTakesDownWhatItMadeWithoutCallingThePlugin) {
  Guarded g(kId);
  ASSERT_NE(g.name, 0U);
  auto loaded = clap_test::load_copy("init_hang");
  ASSERT_TRUE(loaded.bundle);
  const long held = loaded.bundle.use_count();
  std::optional<std::expected<Instance, davud_clap_host::ClapError>> made;
  const bool back = g.guardian.run_watched(
      g.name, Step::Load, [&] { made.emplace(Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId)); });
  EXPECT_FALSE(back);
  // The host's frames returned with an error of their own.
  ASSERT_TRUE(made.has_value());
  ASSERT_FALSE(made->has_value());
  EXPECT_NE(made->error().display().find(davud_clap_host::ffi::shield::kStoppedAnswering), std::string::npos)
      << made->error().display();
  // The instance it had made was dropped on the way out (its hold on the
  // bundle went with it), and its plug-in was not destroyed.
  EXPECT_EQ(loaded.bundle.use_count(), held);
  EXPECT_EQ(loaded.record->destroys, 0U);
  EXPECT_TRUE(loaded.bundle->abandoned());
  EXPECT_TRUE(g.guardian.is_blocked(kId));
  // Its library is called no more: no new instance is asked for.
  const auto inits = loaded.record->inits;
  EXPECT_FALSE(Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId).has_value());
  EXPECT_EQ(loaded.record->inits, inits);
}

TEST(ClapTakeBack, ASaveThatHangsReleasesTheLinksLockAndTheInstanceIsCalledNoMore) {
  Guarded g(kId);
  ASSERT_NE(g.name, 0U);
  auto loaded = clap_test::load_copy("save_hang");
  ASSERT_TRUE(loaded.bundle);
  auto created = Bundle::instantiate(loaded.bundle, davud_test_clap::kPluginId);
  ASSERT_TRUE(created.has_value()) << created.error().display();
  std::optional<Instance> instance(std::move(*created));
  ASSERT_TRUE(instance->activate(48000.0, 1, 256).has_value());
  auto link = instance->gui_link();
  ASSERT_TRUE(link);

  std::optional<std::vector<std::uint8_t>> saved{std::vector<std::uint8_t>{1}};
  const bool back = g.guardian.run_watched(g.name, Step::StateSave, [&] { saved = link->save_state(); });
  EXPECT_FALSE(back);
  EXPECT_FALSE(saved.has_value());
  EXPECT_FALSE(link->save_threw()) << "a hang is not a throw";
  EXPECT_TRUE(instance->abandoned());
  // The link's lock was released by the save's own frame: the link answers.
  EXPECT_TRUE(answers_in_time([link] { (void)link->available(); }));
  EXPECT_TRUE(answers_in_time([link] { EXPECT_FALSE(link->save_state().has_value()); }));
  // Taking the instance down calls nothing of the plug-in.
  EXPECT_TRUE(answers_in_time([&instance] { instance.reset(); }));
  EXPECT_EQ(loaded.record->deactivations, 0U);
  EXPECT_EQ(loaded.record->destroys, 0U);
}

}  // namespace clap_takeback_test
