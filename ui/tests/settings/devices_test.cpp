/*
 * Checks how a stored JSON audio configuration and a machine's device listing become the names,
 * rates and channel counts that the device pages show. The first tests call the lookup functions
 * directly on a fixed three-system listing. The fixture tests run a real SoundApp on a fake audio
 * side, so a test sets what the hardware reports and then reads back the application's state, its
 * status text and the calls the fake recorded. Listings are cached in the widget kit, so the order
 * of calls within a test matters.
 */
#include "davud/ui/audio_ui/devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/sound_app.h"
#include "../widgets/widget_harness.h"

namespace devices_test {

using davud_ui::SoundApp;
using davud_ui::app::DeviceEntry;
using davud_ui::app::DeviceList;
using davud_ui::app::DeviceSystem;
using Json = nlohmann::ordered_json;
namespace audio_ui = davud_ui::audio_ui;

DeviceEntry entry(std::string name, bool is_default, std::uint16_t channels = 2,
                  std::vector<std::uint32_t> rates = {48000}) {
  return DeviceEntry{std::move(name), is_default, std::move(rates), channels, {64, 128, 256}};
}

// The tests depend on this shape: ALSA comes first but has no default device, WASAPI is the
// default system with its default output in second place, and JACK has no devices. This lets a
// fallback to the default be told apart from a fallback to the first. The mic's zero channels
// exercise the lower bound on input channels.
std::vector<DeviceSystem> machine() {
  return {{"ALSA", false, {entry("hw:0", false)}, {entry("mic", false, 0)}},
          {"WASAPI", true, {entry("Speakers", false), entry("Headphones", true, 2, {44100, 48000})},
           {entry("Line In", true, 8)}},
          {"JACK", false, {}, {}}};
}

// An audio side with a fixed device and device list.
class FakeSide : public davud_ui::AudioSide {
 public:
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  davud_ui::app::OpenDevice device() const override { return open; }
  DeviceList list_devices() override {
    ++listings;
    return list;
  }
  // Only records the configuration; `open` stays as it was, so a test must set the resulting
  // device before it triggers a reopen.
  void reopen(const davud_engine::Engine&, const nlohmann::ordered_json& audio) override { reopened.push_back(audio); }
  bool has_input() const override { return input; }
  std::uint64_t input_channels() const override { return channels; }

  davud_ui::app::OpenDevice open;
  // The listing is shared and const, so tests swap in a new pointer instead of editing the
  // entries.
  DeviceList list = std::make_shared<const std::vector<DeviceSystem>>(machine());
  int listings = 0;
  std::vector<Json> reopened;
  bool input = false;
  std::uint64_t channels = 0;
};

TEST(AudioDevices, ChosenSystemByNameDefaultOrFirst) {
  const auto systems = machine();
  const struct {
    Json config;
    const char* expected;
  } cases[] = {
      {Json{{"system", "wasapi"}}, "WASAPI"},  {Json{{"system", "jack"}}, "JACK"},
      {Json{{"system", "Nothing"}}, "WASAPI"}, {Json::object(), "WASAPI"},
      {Json(nullptr), "WASAPI"},               {Json{{"system", 5}}, "WASAPI"},
  };
  for (const auto& c : cases) {
    const auto* system = audio_ui::chosen(systems, c.config);
    ASSERT_NE(system, nullptr) << c.config.dump();
    EXPECT_EQ(system->name, c.expected) << c.config.dump();
  }
  // With no default flagged the first system wins, and an empty listing gives null, so callers
  // must check the result.
  auto no_default = systems;
  for (auto& s : no_default) s.is_default = false;
  EXPECT_EQ(audio_ui::chosen(no_default, Json::object())->name, "ALSA");
  EXPECT_EQ(audio_ui::chosen({}, Json::object()), nullptr);
}

TEST(AudioDevices, ChosenOutputMatchesExactlyWithoutFallingBackToTheFirst) {
  const auto systems = machine();
  const auto& wasapi = systems[1];
  EXPECT_EQ(audio_ui::chosen_output(wasapi, Json{{"output", "Speakers"}})->name, "Speakers");
  // Unlike system names, output names are case-sensitive: "speakers" misses "Speakers" and yields
  // the default, Headphones.
  EXPECT_EQ(audio_ui::chosen_output(wasapi, Json{{"output", "speakers"}})->name, "Headphones");
  // ALSA's hw:0 is not flagged as default, so the result is null even though an output exists.
  EXPECT_EQ(audio_ui::chosen_output(systems[0], Json::object()), nullptr);
  EXPECT_EQ(audio_ui::names(wasapi.outputs), (std::vector<std::string_view>{"Speakers", "Headphones"}));
}

TEST(AudioDevices, BufferSaidShowsFramesAndMilliseconds) {
  const struct {
    std::uint32_t frames, rate;
    const char* text;
  } cases[] = {
      {256, 48000, "256  \u00b7  5.3 ms"},
      {1024, 44100, "1024  \u00b7  23.2 ms"},
      {32, 96000, "32  \u00b7  0.3 ms"},
      {64, 0, "64  \u00b7  64000.0 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_ui::buffer_said(c.frames, c.rate), c.text) << c.frames;
}

class AudioDevicesWithApp : public ::testing::Test {
 protected:
  AudioDevicesWithApp() {
    auto owned = std::make_unique<FakeSide>();
    // The raw pointer is taken before ownership moves into the application; it stays valid only
    // while `app` lives.
    side = owned.get();
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, std::move(owned), davud_ui::services::Services{});
  }
  // The device pages' view of the application, as the frame hands it to them.
  davud_ui::audio_ui::Host host() { return davud_ui::frame::audio_ui_host(*app); }
  widgets_test::Frames frames;
  FakeSide* side = nullptr;
  std::unique_ptr<SoundApp> app;
};

TEST_F(AudioDevicesWithApp, TheCacheListsOnceUntilAskedAgain) {
  auto& kit = frames.kit();
  EXPECT_EQ(audio_ui::cached(kit), nullptr);
  EXPECT_EQ(audio_ui::output_device(app->core, kit), "") << "no listing from the cache alone";
  const DeviceList first = audio_ui::systems(host(), kit, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(audio_ui::systems(host(), kit, false), first);
  // The fake hands out the same pointer on every listing, so the equality above would hold even
  // without a cache; this count proves the second call did not list again.
  EXPECT_EQ(side->listings, 1);
  side->list = std::make_shared<const std::vector<DeviceSystem>>(std::vector<DeviceSystem>{machine()[0]});
  EXPECT_EQ(audio_ui::systems(host(), kit, true)->size(), 1U);
  EXPECT_EQ(audio_ui::cached(kit)->size(), 1U);
  // A newer list of the device watch takes the cache's place once.
  app->device_following.newest = std::make_shared<const std::vector<DeviceSystem>>(machine());
  EXPECT_EQ(audio_ui::systems(host(), kit, false)->size(), 3U);
  side->list = std::make_shared<const std::vector<DeviceSystem>>(std::vector<DeviceSystem>{});
  EXPECT_EQ(audio_ui::systems(host(), kit, true)->size(), 0U);
  // `newest` still holds the three-system list here, but it was already taken over once, so the
  // later explicit listing of zero systems stays in place.
  EXPECT_EQ(audio_ui::systems(host(), kit, false)->size(), 0U) << "the watch's old list does not come back";
}

TEST_F(AudioDevicesWithApp, OutputAndInputNamesComeFromTheRunningDeviceOrTheCache) {
  auto& kit = frames.kit();
  (void)audio_ui::systems(host(), kit, false);
  const struct {
    Json config;
    const char* output;
    const char* input;
    std::uint64_t channels;
  } cases[] = {
      {Json::object(), "Headphones", "Line In", 8},
      {Json{{"output", "Speakers"}}, "Speakers", "Line In", 8},
      {Json{{"output", "Gone"}, {"input", "Gone"}}, "Headphones", "Line In", 8},
      {Json{{"system", "ALSA"}}, "hw:0", "mic", 1},
      {Json{{"system", "JACK"}}, "", "", 8},
  };
  for (const auto& c : cases) {
    app->state.audio = c.config;
    EXPECT_EQ(audio_ui::output_device(app->core, kit), c.output) << c.config.dump();
    EXPECT_EQ(audio_ui::input_channels(app->core, kit), (std::pair<std::string, std::uint64_t>{c.input, c.channels}))
        << c.config.dump();
  }
  // Once a device is open, its name wins over the configured "Speakers".
  side->open = {"Running", 44100, 2, std::nullopt, false};
  app->state.audio = Json{{"output", "Speakers"}};
  EXPECT_EQ(audio_ui::output_device(app->core, kit), "Running");
  side->input = true;
  side->channels = 0;
  EXPECT_EQ(audio_ui::input_channels(app->core, kit).second, 1U);
  const auto devices = audio_ui::device_names(host(), kit, false);
  ASSERT_EQ(devices.size(), 2U);
  EXPECT_EQ(devices[1], (audio_ui::DeviceName{"Headphones", 2, true}));
}

TEST_F(AudioDevicesWithApp, ShownRateIsTheFixedTheRunningOrTheProjectRate) {
  app->state.audio = Json::object();
  EXPECT_EQ(audio_ui::shown_rate(app->core), app->engine.session().sample_rate.hz) << "silent: the project's rate";
  side->open = {"Running", 44100, 2, std::nullopt, false};
  EXPECT_EQ(audio_ui::shown_rate(app->core), 44100U);
  // A rate fixed in the configuration wins even while the device runs at 44100.
  app->state.audio = Json{{"sample_rate", 96000}};
  EXPECT_EQ(audio_ui::shown_rate(app->core), 96000U);
}

TEST_F(AudioDevicesWithApp, ApplyingTellsWhatTheDeviceBecame) {
  side->open = {"Headphones", 48000, 2, std::nullopt, false};
  const Json chosen = audio_ui::choose_device(host(), std::string("Headphones"));
  EXPECT_EQ(chosen, (Json{{"output", "Headphones"}}));
  EXPECT_EQ(app->state.audio, chosen);
  ASSERT_EQ(side->reopened.size(), 1U);
  EXPECT_EQ(app->status, "Audio: \u201cHeadphones\u201d at 48000 Hz.");
  side->open = {};
  // Passing no name drops the "output" key instead of storing an empty one, which leaves the
  // choice to the defaults.
  EXPECT_EQ(audio_ui::choose_device(host(), std::nullopt), Json::object());
  EXPECT_EQ(app->status, "No audio device could be opened.");
  app->engine.transport().recording = true;
  (void)audio_ui::choose_device(host(), std::string("Speakers"));
  EXPECT_EQ(app->status, "stop recording before changing the audio device");
  EXPECT_EQ(app->state.audio, Json::object()) << "a refused configuration is not kept";
  // Still two calls, from the two earlier choices: the refusal during recording happens before the
  // audio side is asked to reopen.
  EXPECT_EQ(side->reopened.size(), 2U);
}

}  // namespace devices_test
