/*
 * Tests the wrapper that guard_editor puts around a plug-in's editor so that a crash while its
 * window opens is remembered. The wrapper has the Guardian keep a watch file in its folder during
 * the opening; if the process dies there, the next Guardian started on that folder reports the
 * plug-in as blocked. The tests follow this through a real crash in a forked child, a normal
 * opening, a refused one, and the cases where no wrapper is made.
 */
#include "davud/mix/editor_guard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "davud/plugin_guard/guardian.h"

namespace editor_guard_test_detail {

namespace fs = std::filesystem;
using davud_mix::editor_guard::guard_editor;
using davud_plugin_guard::BlockedPlugin;
using davud_plugin_guard::Guardian;
using davud_plugin_guard::kEditorReason;

const std::string kId = "vst3:0123456789ABCDEF0123456789ABCDEF";

// The words a refusal of a plug-in set aside is told in, as the caller hands them in.
std::string refusal_of(std::string_view id, davud_mix::SetAside why) {
  return std::string(id) + (why == davud_mix::SetAside::Window ? " window refused" : " other");
}

// An editor that records what reached it; `crash` ends the process in open,
// as a plug-in crashing while it makes its window does.
struct Probe final : davud_dsp::PluginEditor {
  bool crash = false;
  // Must be set unless crash is true, since a normal open increments through it. The crashing test
  // can leave it null because the abort comes first.
  int* opens = nullptr;
  fs::path* folder = nullptr;
  std::size_t* watch_files = nullptr;
  std::expected<void, std::string> open() override {
    // Counted inside open, the one moment the watch can be seen from the plug-in's side. folder
    // must be set along with watch_files.
    if (watch_files != nullptr) {
      *watch_files = 0;
      for (const auto& e : fs::directory_iterator(*folder)) *watch_files += e.path().extension() == ".watch";
    }
    if (crash) std::abort();
    ++*opens;
    return {};
  }
  void close() override {}
  bool is_open() const override { return true; }
  // Fixed, non-empty answers, so a wrapper that returned defaults instead of forwarding would be
  // noticed.
  std::vector<davud_dsp::ParamEdit> idle() override { return {{"gain", 0.5f}}; }
  std::vector<davud_dsp::BarAction> take_bar_actions() override { return {{davud_dsp::BarAction::Kind::MenuEntry, 3}}; }
};

class EditorGuard : public testing::Test {
 protected:
  void SetUp() override {
    // A folder for each test, emptied first, because records left by an earlier run would be found
    // by the next start and change its result.
    folder = fs::path(DAVUD_TEST_TMP) / "guardian" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(EditorGuard, CrashWhileOpeningSetsThePluginAsideAtTheNextStart) {
  // The crash has to end a process other than the test runner, so it happens in a child and only
  // the folder carries the result back.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Restores the default action, so that abort ends the child by signal even if a handler was
    // installed in the parent.
    std::signal(SIGABRT, SIG_DFL);
    Guardian guardian;
    guardian.start(folder, {});
    auto probe = std::make_unique<Probe>();
    probe->crash = true;
    auto editor = guard_editor(std::move(probe), &guardian, kId, refusal_of);
    (void)editor->open();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells the crash apart from the plain exit the child would reach if open returned.
  ASSERT_TRUE(WIFSIGNALED(status));

  Guardian next;
  const auto found = next.start(folder, {});
  EXPECT_EQ(found, (std::vector<BlockedPlugin>{{kId, std::string(kEditorReason)}}));
  EXPECT_TRUE(next.is_blocked(kId));
}

TEST_F(EditorGuard, WatchLastsForTheOpeningOnlyAndEverythingElsePassesThrough) {
  Guardian guardian;
  guardian.start(folder, {});
  int opens = 0;
  std::size_t during = 0;
  auto probe = std::make_unique<Probe>();
  probe->opens = &opens;
  probe->folder = &folder;
  probe->watch_files = &during;
  auto editor = guard_editor(std::move(probe), &guardian, kId, refusal_of);
  ASSERT_TRUE(editor->open().has_value());
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(during, 1u);
  std::size_t after = 0;
  for (const auto& e : fs::directory_iterator(folder)) after += e.path().extension() == ".watch";
  EXPECT_EQ(after, 0u);
  EXPECT_TRUE(editor->is_open());
  EXPECT_EQ(editor->idle(), (std::vector<davud_dsp::ParamEdit>{{"gain", 0.5f}}));
  EXPECT_EQ(editor->take_bar_actions(), (std::vector<davud_dsp::BarAction>{{davud_dsp::BarAction::Kind::MenuEntry, 3}}));
}

// A plug-in set aside has its window refused, the plug-in never called, in
// the words of whoever made the editor.
TEST_F(EditorGuard, ThePluginSetAsideHasItsWindowRefusedInTheWordsHandedIn) {
  Guardian guardian;
  guardian.start(folder, {{kId, std::string(kEditorReason)}});
  int opens = 0;
  auto probe = std::make_unique<Probe>();
  probe->opens = &opens;
  auto editor = guard_editor(std::move(probe), &guardian, kId, refusal_of);
  const auto opened = editor->open();
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), kId + " window refused");
  EXPECT_EQ(opens, 0);
}

TEST_F(EditorGuard, BuiltInEditorsAndMissingGuardiansAreLeftAlone) {
  Guardian guardian;
  guardian.start(folder, {});
  for (auto [id, g] : {std::pair<std::string, Guardian*>{"eq_1band", &guardian}, {kId, nullptr}}) {
    auto probe = std::make_unique<Probe>();
    // The address is kept for comparison: getting the same pointer back shows that no wrapper was
    // added.
    auto* raw = probe.get();
    EXPECT_EQ(guard_editor(std::move(probe), g, id, refusal_of).get(), raw) << id;
  }
  EXPECT_EQ(guard_editor(nullptr, &guardian, kId, refusal_of), nullptr);
}

}  // namespace editor_guard_test_detail
