// The real audio side on a device layer the test rewires: its device watch
// lists the machine on a thread of its own, and the application's frames
// follow what comes and goes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "davud/playback/fake_backend.h"
#include "davud/studio/app.h"
#include "davud/studio/clap_registry.h"
#include "davud/studio/plugin_formats.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"

namespace audio_side_test {

using namespace davud_playback::devices;
using namespace std::chrono_literals;

// Outputs by name; the first is the system's default. Each call builds a new
// machine, so the watch thread never reads one the test is changing.
std::shared_ptr<FakeHost> machine(const std::vector<std::string>& outputs) {
  auto host = std::make_shared<FakeHost>();
  host->system_name = "ALSA";
  for (const auto& name : outputs) {
    auto device = std::make_shared<FakeDevice>();
    device->display_name = name;
    device->out_ranges = {{2, 48000, 48000, BufferRange{64, 1024}, SampleFormat::F32}};
    host->all.push_back(device);
  }
  if (!host->all.empty()) host->default_out = host->all.front();
  return host;
}

// A device layer whose machine the test swaps while the watch lists it.
class Rewired final : public AudioBackend {
 public:
  explicit Rewired(std::shared_ptr<FakeHost> host) : host_(std::move(host)) {}
  std::vector<HostPtr> hosts() const override {
    std::lock_guard lock(mutex_);
    return {host_};
  }
  void plug(std::shared_ptr<FakeHost> host) {
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<FakeHost> host_;
};

struct AudioSideFollowing : ::testing::Test {
  davud_ui::testing::FakeWindow window;
  Rewired* wires = nullptr;
  std::unique_ptr<davud_ui::SoundApp> app;

  void SetUp() override {
    davud_engine::Engine engine;
    auto backend = std::make_unique<Rewired>(machine({"Speakers", "Headphones"}));
    wires = backend.get();
    auto side = davud_studio::open_player_with(engine, nlohmann::ordered_json::object(), std::move(backend), 5ms);
    app = std::make_unique<davud_ui::SoundApp>(std::move(engine), std::move(side), davud_ui::services::Services{});
  }

  // Runs frames until the status line says something new (the watch's lists
  // come on their own thread, so the frames poll for them).
  std::string frames_until_status() {
    const std::string before = app->status;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (app->status == before && std::chrono::steady_clock::now() < until) {
      app->logic(window);
      std::this_thread::sleep_for(1ms);
    }
    return app->status;
  }
  // Runs frames until the first list has been kept, so the next change is decided.
  void frames_until_listed() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!app->device_following.last_systems && std::chrono::steady_clock::now() < until) {
      app->logic(window);
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(app->device_following.last_systems);
  }
};

TEST_F(AudioSideFollowing, UnpluggingTheDeviceInUseMovesToTheOneLeftAndAReturnIsOnlyOffered) {
  ASSERT_EQ(app->player->device().name, "Speakers");
  frames_until_listed();

  wires->plug(machine({"Headphones"}));
  EXPECT_EQ(frames_until_status(), "\u201cSpeakers\u201d was disconnected. Now using \u201cHeadphones\u201d.");
  EXPECT_EQ(app->player->device().name, "Headphones");
  EXPECT_FALSE(app->player->device().silent);

  // Back, but not the system's default and not chosen: only offered.
  wires->plug(machine({"Headphones", "Speakers"}));
  EXPECT_EQ(frames_until_status(),
            "\u201cSpeakers\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it.");
  EXPECT_EQ(app->player->device().name, "Headphones");
}

TEST_F(AudioSideFollowing, WithEveryDeviceGoneTheSilentClockRunsUntilOneComes) {
  frames_until_listed();
  wires->plug(machine({}));
  EXPECT_EQ(frames_until_status(), "\u201cSpeakers\u201d was disconnected. Now using \u201cNo audio device (silent)\u201d.");
  EXPECT_TRUE(app->player->device().silent);

  wires->plug(machine({"Headphones"}));
  EXPECT_EQ(frames_until_status(), "Audio: now using \u201cHeadphones\u201d.");
  EXPECT_EQ(app->player->device().name, "Headphones");
}

// The audio side hosts the plug-ins' editors: the preset bars and editor
// edits reach a hosted insert's live instance through it.
TEST(AudioSideEditors, AHostedInsertsLiveStateIsReachedThroughTheApplication) {
  ASSERT_EQ(::setenv("CLAP_PATH", DAVUD_TEST_CLAP_DIR, 1), 0);
  davud_studio::clap_registry::install();
  const auto formats = davud_studio::plugin_formats::hosted();
  const davud_plugin_formats::Installation formats_installed(formats);
  davud_engine::Engine engine;
  ASSERT_TRUE(engine.execute("track.new", {{"name", "Vox"}}));
  davud_model::TrackId track{};
  for (const auto& t : engine.session().tracks) {
    if (t.name == "Vox") track = t.id;
  }
  // The plug-in list is read once and kept: found anew in this test's folder.
  ASSERT_TRUE(engine.execute("engine.clap_plugins", {{"rescan", true}}));
  const auto inserted = engine.execute("mix.insert", {{"track", track.value}, {"plugin", "clap:org.davud.test-clap"}});
  ASSERT_TRUE(inserted) << inserted.error().display();
  auto side = davud_studio::open_player_with(engine, nlohmann::ordered_json::object(),
                                             std::make_unique<Rewired>(machine({"Speakers"})), 5ms);
  davud_ui::SoundApp app(std::move(engine), std::move(side), davud_ui::services::Services{});
  davud_ui::testing::FakeWindow window;
  auto* editors = app.passes->editors;
  ASSERT_NE(editors, nullptr) << "the program's audio side offers its editors";
  app.logic(window);
  app.publish_now();
  std::optional<std::vector<std::uint8_t>> state;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!state && std::chrono::steady_clock::now() < until) {
    app.logic(window);
    state = editors->capture_state(track, 0);
    if (!state) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(state.has_value()) << "the live instance gives its state";
  EXPECT_FALSE(state->empty());
  EXPECT_TRUE(editors->has_editor(track, 0)) << "the test plug-in has a window of its own";
  EXPECT_FALSE(editors->editor_open(track, 0));
  EXPECT_FALSE(editors->has_editor(track, 1)) << "an empty slot";
  EXPECT_FALSE(editors->capture_state(track, 1).has_value());
}

}  // namespace audio_side_test
