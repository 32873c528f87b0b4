// Hosted CLAP plug-ins made by the instance factory: the test plug-in is
// found through CLAP_PATH, takes its stored state and processes.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "davud/clap_host/lib.h"
#include "davud/mix/instances.h"
#include "davud/plugin_guard/guardian.h"
#include "host_formats.h"

namespace davud_mix::instances {
namespace clap_instances_test_detail {

constexpr const char* kTestPlugin = "clap:org.davud.test-clap";

// State bytes of the test plug-in: its tag, then its seven parameter values
// (gain, steps, mode, bypass, hidden, pitch, unnamed) as doubles.
std::vector<std::uint8_t> test_state(double gain) {
  const double values[] = {gain, 0.0, 1.0, 0.0, 0.0, 0.0, 5.0};
  std::vector<std::uint8_t> bytes{'T', 'C', 'L', 'P'};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(values);
  bytes.insert(bytes.end(), raw, raw + sizeof values);
  return bytes;
}

class ClapInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CLAP_PATH", DAVUD_TEST_CLAP_DIR, 1);
    setenv("HOME", DAVUD_TEST_TMP, 1);
    davud_clap_host::api::rescan();  // earlier tests of this process may have scanned elsewhere
  }

  davud_testing::HostFormats formats_;
};

TEST_F(ClapInstances, MadeWithItsStateAndProcessed) {
  const auto state = test_state(0.25);
  auto made = create_instance_for(kTestPlugin, state, 44100.0F, 256, 2, false);
  ASSERT_TRUE(made.has_value());
  ASSERT_TRUE(made->instance);
  EXPECT_FALSE(made->state_rejected);
  EXPECT_EQ(made->instance->info().id, kTestPlugin);
  EXPECT_EQ(made->instance->param("0"), 0.25F);
  std::vector<float> left(300, 1.0F), right(300, 1.0F);
  std::vector<std::span<float>> channels{left, right};
  made->instance->process(channels, 300);  // longer than the prepared block
  EXPECT_FLOAT_EQ(left[0], 0.25F);
  EXPECT_FLOAT_EQ(right[299], 0.25F);
  EXPECT_EQ(made->instance->save_state(), state);
}

TEST_F(ClapInstances, RejectedStateIsReported) {
  std::vector<std::string> warnings;
  auto sink = [&](std::string_view target, std::string_view text) {
    warnings.push_back(std::string(target) + " " + std::string(text));
  };
  const std::vector<std::uint8_t> junk{1, 2, 3};
  auto made = create_instance_for(kTestPlugin, junk, 48000.0F, 256, 2, false, nullptr, sink);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->state_rejected);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "davud_mix::instances clap:org.davud.test-clap: the plugin did not accept its stored state"}));
}

TEST_F(ClapInstances, UnknownClapIdMakesNothing) {
  EXPECT_FALSE(create_instance_for("clap:org.davud.absent", std::nullopt, 48000.0F, 256, 2, false).has_value());
}

// A plug-in that crashes the program while it is being made is set aside at
// the next start, with the load reason, and is then not loaded again.
TEST_F(ClapInstances, CrashWhileLoadingIsSetAsideAtTheNextStart) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(DAVUD_TEST_TMP) / "clap_crash";
  fs::remove_all(root);
  fs::create_directories(root / "plugins");
  fs::create_directories(root / "guardian");
  // A copy of its own, so that the switch is read when this copy loads.
  fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", root / "plugins" / "Crashing.clap");
  setenv("CLAP_PATH", (root / "plugins").c_str(), 1);

  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("DAVUD_TEST_CLAP_MISBEHAVE", "init_crash", 1);
    davud_clap_host::api::rescan();
    davud_plugin_guard::Guardian guard;
    guard.start(root / "guardian", {});
    const auto ignore = [](std::string_view, std::string_view) {};
    create_instance_for(kTestPlugin, std::nullopt, 48000.0F, 256, 2, false, &guard, ignore);
    _exit(0);  // not reached: the plug-in's init crashes
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child should have crashed";
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  davud_plugin_guard::Guardian next;
  const auto found = next.start(root / "guardian", {});
  EXPECT_EQ(
      found,
      (std::vector<davud_plugin_guard::BlockedPlugin>{{kTestPlugin, std::string(davud_plugin_guard::kLoadReason)}}));
  std::vector<std::string> warnings;
  const auto sink = [&](std::string_view target, std::string_view text) {
    warnings.push_back(std::string(target) + " " + std::string(text));
  };
  const auto blocked = create_instance_for(kTestPlugin, std::nullopt, 48000.0F, 256, 2, false, &next, sink);
  ASSERT_TRUE(blocked.has_value());
  EXPECT_EQ(blocked->instance, nullptr);
  EXPECT_EQ(blocked->set_aside, davud_mix::SetAside::NotLoaded);
  EXPECT_TRUE(warnings.empty());
}

}  // namespace clap_instances_test_detail
}  // namespace davud_mix::instances
