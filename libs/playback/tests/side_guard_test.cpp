// The Side makes hosted instances and opens their editors under the
// Guardian's watch: a plug-in set aside is not loaded, and one that crashes
// the process while it loads or opens its editor is set aside at the next
// start. The VST3 test module plays the misbehaving plug-in (its editor
// needs an X server of the test's own).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/side.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/vst3_host/registry.h"
#include "host_formats.h"
#include "log_capture.h"
#include "x_display.h"

namespace playback_test::side_guard_test {
namespace side_guard_test_detail {

namespace fs = std::filesystem;
using davud_model::TrackId;
using davud_playback::callback::Side;
using davud_plugin_guard::BlockedPlugin;
using davud_plugin_guard::Guardian;

constexpr const char* kGainId = "vst3:DA7D0001000000000000000000000001";
constexpr TrackId kTrack{1};

davud_model::session::Session session_with_insert(const char* id) {
  auto session = davud_model::session::Session::create("Guarded", 48000);
  auto track = davud_model::track::Track::create(kTrack, "Hosted", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(), {200, 10, 10});
  track.mixer.inserts[0] = davud_model::mixer::Insert::create(id);
  session.tracks.push_back(std::move(track));
  return session;
}

Side make_side() {
  auto [sender, receiver] = davud_playback::channel::bounded<davud_playback::HandBack>(davud_playback::kHandBackPlaces);
  return Side(48000.0F, std::move(receiver));
}

std::size_t watch_files(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".watch";
  return count;
}

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

class SideGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DAVUD_TEST_VST3");
    ASSERT_TRUE(davud_vst3_host::registry::register_bundle(DAVUD_TEST_VST3_BUNDLE));
  }

  davud_testing::HostFormats formats_;
};

TEST_F(SideGuard, SetAsidePluginIsNotLoadedAndOthersLeaveNoWatchBehind) {
  const auto session = session_with_insert(kGainId);
  {
    const auto folder = fresh_folder("side-guard-blocked");
    Guardian guardian;
    guardian.start(folder, {{kGainId, "crashed"}});
    auto side = make_side();
    side.set_guardian(&guardian);
    const LogCapture log;
    EXPECT_TRUE(side.prepare(session).empty());
    EXPECT_EQ(side.editor(kTrack, 0), nullptr);
    EXPECT_EQ(log.count(std::string(kGainId) + ": set aside by the Zavodu Redovavi, not loaded"), 1U);
  }
  {
    const auto folder = fresh_folder("side-guard-clean");
    Guardian guardian;
    EXPECT_TRUE(guardian.start(folder, {}).empty());
    auto side = make_side();
    side.set_guardian(&guardian);
    const auto made = side.prepare(session);
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made.front().id, kGainId);
    EXPECT_NE(side.editor(kTrack, 0), nullptr);
    EXPECT_EQ(watch_files(folder), 0U);
    // The same guardian's next start finds nothing left behind by this process.
    Guardian next;
    EXPECT_TRUE(next.start(folder, {}).empty());
    // Set aside while it runs, its window is refused, the plug-in not called.
    guardian.set_aside(kGainId, "stuck");
    const auto opened = side.open_editor(kTrack, 0);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "this plug-in is set aside");
  }
}

struct CrashCase {
  const char* name;
  const char* misbehaviour;
  bool open_editor;
  std::string_view reason;
};

TEST_F(SideGuard, PluginCrashingTheProcessIsSetAsideAtTheNextStart) {
  ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "this test needs Xvfb";
  const CrashCase cases[] = {
      {"load", "init-crash", false, davud_plugin_guard::kLoadReason},
      {"editor", "editor-crash", true, davud_plugin_guard::kEditorReason},
  };
  for (const auto& crash : cases) {
    SCOPED_TRACE(crash.name);
    const auto folder = fresh_folder(std::string("side-guard-") + crash.name);
    const auto session = session_with_insert(kGainId);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::setenv("DAVUD_TEST_VST3", crash.misbehaviour, 1);
      Guardian guardian;
      guardian.start(folder, {});
      auto side = make_side();
      side.set_guardian(&guardian);
      // The instances live in the engine; their editors only link to them.
      const auto made = side.prepare(session);
      if (made.size() != 1) ::_exit(3);
      if (crash.open_editor) {
        const auto opened = side.open_editor(kTrack, 0);
        if (!opened) std::fprintf(stderr, "editor not opened: %s\n", opened.error().c_str());
      }
      ::_exit(4);  // the module was meant to crash
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status);

    Guardian next;
    // With its track, and named as it named itself once it was made: a crash
    // while it is loaded comes before.
    const std::string named = crash.open_editor ? "DAVUD Test Gain" : "";
    EXPECT_EQ(next.start(folder, {}),
              (std::vector<BlockedPlugin>{{kGainId, std::string(crash.reason), named, "Hosted"}}));
    auto side = make_side();
    side.set_guardian(&next);
    EXPECT_TRUE(side.prepare(session).empty());
  }
}

}  // namespace side_guard_test_detail
}  // namespace playback_test::side_guard_test
