// The VST3 test module crashing while it opens its editor (under Xvfb): the
// guarded opening leaves the plug-in set aside for the next start.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "davud/mix/editor_guard.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"
#include "x_display.h"

namespace editor_guard_vst3_test_detail {

namespace fs = std::filesystem;
using davud_plugin_guard::BlockedPlugin;
using davud_plugin_guard::Guardian;

// Has to be the id under which the test bundle registers its plug-in; otherwise the child cannot
// instantiate it and exits with 4.
constexpr const char* kGainId = "vst3:DA7D0001000000000000000000000001";

std::string refusal_words(std::string_view, davud_mix::SetAside) { return "set aside"; }

TEST(EditorGuardVst3, PluginCrashingInItsEditorIsSetAsideAtTheNextStart) {
  // Checked before the fork, so a missing display is reported here and not as a puzzling child
  // exit.
  ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "this test needs Xvfb";
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "guardian-vst3";
  // A crash record from an earlier run would make the child's Guardian refuse the window, and the
  // child would exit with 6 instead of crashing.
  fs::remove_all(folder);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("DAVUD_TEST_VST3", "editor-crash", 1);
    Guardian guardian;
    guardian.start(folder, {});
    // Each setup step that fails leaves with its own exit code, which the parent prints. _exit
    // also keeps the child from running the test runner's exit handlers.
    if (!davud_vst3_host::registry::register_bundle(DAVUD_TEST_VST3_BUNDLE)) ::_exit(3);
    auto made = davud_vst3_host::registry::instantiate_plugin(kGainId);
    if (!made) ::_exit(4);
    auto editor = davud_mix::editor_guard::guard_editor((*made)->editor(), &guardian, kGainId, refusal_words);
    if (!editor) ::_exit(5);
    (void)editor->open();
    ::_exit(6);  // the module was meant to crash
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status);

  Guardian next;
  EXPECT_EQ(next.start(folder, {}),
            (std::vector<BlockedPlugin>{{kGainId, std::string(davud_plugin_guard::kEditorReason)}}));
  EXPECT_TRUE(next.is_blocked(kGainId));
}

}  // namespace editor_guard_vst3_test_detail
