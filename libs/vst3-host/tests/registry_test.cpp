/*
 * Covers the choice of probe program, the command line switch that starts a probe, and the hook
 * that changes how the process exits. The hook is tried in a forked child, because it would end
 * the test run itself.
 */
#include "davud/vst3_host/registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vst3_registry_test {

TEST(Vst3Registry, TheFirstProberStays) {
  davud_vst3_host::Registry registry;
  registry.set_prober("/usr/bin/first");
  registry.set_prober("/usr/bin/second");
  EXPECT_EQ(registry.prober(), std::filesystem::path("/usr/bin/first"));
}

TEST(Vst3Registry, ProbeEntryTakesOnlyItsSwitch) {
  // The last row shows that the switch counts as the first argument, not further along.
  const std::vector<std::vector<std::string>> others = {{}, {"song.kelx"}, {"--no-audio", "--vst3-probe"}};
  for (const auto& arguments : others) EXPECT_FALSE(davud_vst3_host::registry::probe_entry(arguments).handled);
  const std::vector<std::string> probe = {"--vst3-probe", "/x.vst3"};
  const auto result = davud_vst3_host::registry::probe_entry(probe);
  EXPECT_TRUE(result.handled);
  EXPECT_NE(result.status, 0);
}

// The hook ends the process with status 0 whatever exit status was asked for,
// and skips the destructors of static objects.
TEST(Vst3Registry, ExitHookLeavesAtOnceWithSuccess) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Status 3 tells the parent that the hook could not be set; _exit skips the exit handlers
    // inherited from the test run.
    if (!davud_vst3_host::ffi::leave::end_at_once_on_exit()) _exit(3);
    std::exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace vst3_registry_test
