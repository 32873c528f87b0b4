// Following audio devices that come and go, and the project's sample rate.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/sound_app/devices.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/sound_app.h"

namespace device_following_test {

using davud_ui::SoundApp;
using davud_ui::app::DeviceEntry;
using davud_ui::app::DeviceList;
using davud_ui::app::DeviceSystem;
using nlohmann::ordered_json;

// Outputs and inputs by name; a leading '*' marks the system's default.
DeviceList machine(std::vector<std::string> outputs, std::vector<std::string> inputs = {"Mic"},
                   std::vector<std::uint32_t> rates = {44100, 48000}) {
  DeviceSystem system{"ALSA", true, {}, {}};
  for (auto& name : outputs) {
    const bool is_default = !name.empty() && name.front() == '*';
    system.outputs.push_back(DeviceEntry{is_default ? name.substr(1) : name, is_default, rates});
  }
  for (auto& name : inputs) {
    const bool is_default = !name.empty() && name.front() == '*';
    system.inputs.push_back(DeviceEntry{is_default ? name.substr(1) : name, is_default, rates});
  }
  return std::make_shared<const std::vector<DeviceSystem>>(std::vector<DeviceSystem>{system});
}

// An audio side on a machine the test rewires: reopening picks the chosen
// output when present, else the default, else the first, else the silent clock.
struct FakeMachine : davud_ui::AudioSide {
  DeviceList world;
  std::vector<DeviceList> watch;  // lists the device watch is about to send
  std::string open;
  std::uint32_t rate = 48000;
  int reopens = 0;
  int input_closes = 0;
  bool opens = true;  // false: whatever the list says, nothing opens (its server went)

  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  davud_ui::app::OpenDevice device() const override {
    return {open, open.empty() ? 0u : rate, 2, std::nullopt, open.empty()};
  }
  void reopen(const davud_engine::Engine& engine, const ordered_json& audio) override {
    ++reopens;
    open.clear();
    if (!opens) return;
    const auto& outputs = world->front().outputs;
    if (audio.contains("output") && audio["output"].is_string()) {
      for (const auto& o : outputs)
        if (o.name == audio["output"].get<std::string>()) open = o.name;
    }
    if (open.empty()) {
      for (const auto& o : outputs)
        if (o.is_default) open = o.name;
    }
    if (open.empty() && !outputs.empty()) open = outputs.front().name;
    if (!audio.contains("sample_rate")) rate = engine.session().sample_rate.hz;
  }
  std::string input;  // the device the open input records from; empty: none open
  std::vector<std::string> notices;
  bool has_input() const override { return !input.empty(); }
  std::string input_name() const override { return input; }
  void close_input() override {
    ++input_closes;
    input.clear();
  }
  std::vector<std::string> take_device_notices() override { return std::exchange(notices, {}); }
  DeviceList take_device_list() override {
    if (watch.empty()) return nullptr;
    auto list = watch.front();
    watch.erase(watch.begin());
    world = list;
    return list;
  }
};

struct DeviceFollowing : ::testing::Test {
  FakeMachine* machine_side = nullptr;
  std::unique_ptr<SoundApp> app;

  void start(DeviceList first, std::string open, ordered_json audio = ordered_json::object()) {
    auto side = std::make_unique<FakeMachine>();
    machine_side = side.get();
    side->world = first;
    side->open = std::move(open);
    side->watch.push_back(first);
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, std::move(side), davud_ui::services::Services{});
    app->state.audio = std::move(audio);
    davud_ui::app::devices::follow(app->stage);  // the first list is only kept
  }
  void arrive(DeviceList list) {
    machine_side->watch.push_back(std::move(list));
    davud_ui::app::devices::follow(app->stage);
  }
};

TEST_F(DeviceFollowing, EachNewListIsDecidedOnce) {
  struct Case {
    const char* name;
    DeviceList first;
    std::string open;
    ordered_json audio;
    bool playing;
    DeviceList next;
    int reopens;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"the device in use vanished", machine({"*Speakers", "USB"}), "USB", ordered_json::object(), false,
       machine({"*Speakers"}), 1, "\u201cUSB\u201d was disconnected. Now using \u201cSpeakers\u201d."},
      {"silent clock and a device appeared", machine({}), "", ordered_json::object(), false, machine({"*Speakers"}), 1,
       "Audio: now using \u201cSpeakers\u201d."},
      {"the chosen device came back", machine({"*Speakers"}), "Speakers", {{"output", "USB"}}, false,
       machine({"*Speakers", "USB"}), 1, "\u201cUSB\u201d is connected again and in use."},
      {"the chosen device came back while playing", machine({"*Speakers"}), "Speakers", {{"output", "USB"}}, true,
       machine({"*Speakers", "USB"}), 0, "\u201cUSB\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it."},
      {"the system's output moved", machine({"*Speakers", "Phones"}), "Speakers", ordered_json::object(), false,
       machine({"Speakers", "*Phones"}), 1, "Audio: now using \u201cPhones\u201d, the system's output."},
      {"a device that nobody chose", machine({"*Speakers"}), "Speakers", ordered_json::object(), false,
       machine({"*Speakers", "USB"}), 0, "\u201cUSB\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it."},
      {"the same list again", machine({"*Speakers"}), "Speakers", ordered_json::object(), false, machine({"*Speakers"}),
       0, ""},
  };
  for (const auto& c : cases) {
    start(c.first, c.open, c.audio);
    app->engine.transport().playing = c.playing;
    app->status.clear();
    arrive(c.next);
    EXPECT_EQ(machine_side->reopens, c.reopens) << c.name;
    EXPECT_EQ(app->status, c.status) << c.name;
  }
}

TEST_F(DeviceFollowing, ALossWhileRecordingIsDecidedAgainstTheListFromBeforeIt) {
  start(machine({"*Speakers", "USB"}), "USB");
  app->engine.transport().recording = true;
  arrive(machine({"*Speakers"}));
  EXPECT_EQ(machine_side->reopens, 0);  // nothing reopens under a recording
  EXPECT_EQ(app->status, "");
  EXPECT_EQ(app->device_following.lists_taken, 2U);  // the held list was taken too

  // The recording ends and no further list comes: the loss is still seen.
  app->engine.transport().recording = false;
  davud_ui::app::devices::follow(app->stage);
  EXPECT_EQ(machine_side->reopens, 1);
  EXPECT_EQ(app->status, "\u201cUSB\u201d was disconnected. Now using \u201cSpeakers\u201d.");
  EXPECT_EQ(app->device_following.lists_taken, 2U);  // deciding on the held list took none
  // Decided once.
  app->status.clear();
  davud_ui::app::devices::follow(app->stage);
  EXPECT_EQ(machine_side->reopens, 1);
  EXPECT_EQ(app->status, "");
}

TEST_F(DeviceFollowing, AListThatReturnsToTheOldOneDuringARecordingChangesNothing) {
  start(machine({"*Speakers", "USB"}), "USB");
  app->engine.transport().recording = true;
  arrive(machine({"*Speakers"}));
  arrive(machine({"*Speakers", "USB"}));
  app->engine.transport().recording = false;
  davud_ui::app::devices::follow(app->stage);
  EXPECT_EQ(machine_side->reopens, 0);
  EXPECT_EQ(app->status, "");
}

// A list taken as the server went still names its output: the silent clock
// that took over stays, and so does the message saying why.
TEST_F(DeviceFollowing, AListWhoseOutputNoLongerOpensLeavesTheSilentClocksMessage) {
  start(machine({}), "");
  const std::string told = "Recording stopped: \u201csystem\u201d is unavailable. The take is kept up to there. Now using "
                           "\u201cNo audio device (silent)\u201d.";
  app->status = told;
  app->live.input_failed = true;  // the input went with the device
  machine_side->opens = false;
  arrive(machine({"*system"}));
  EXPECT_EQ(machine_side->reopens, 1) << "the named output is tried";
  EXPECT_EQ(app->status, told);
  EXPECT_TRUE(app->live.input_failed) << "an input tried on the next frame would bury the message";
}

// The input is opened again only when what it records from changed; other
// inputs coming and going (a player that connects itself to our input is one)
// leave it, and every link made to it, as it is.
TEST_F(DeviceFollowing, TheInputClosesOnlyWhenWhatItRecordsFromChanged) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string open;
    ordered_json audio;
    std::vector<std::string> after;
    int closes;
  };
  const std::vector<Case> cases = {
      {"another input appeared", {"*Mic"}, "Mic", ordered_json::object(), {"*Mic", "feeder"}, 0},
      {"another input went", {"*Mic", "feeder"}, "Mic", ordered_json::object(), {"*Mic"}, 0},
      {"the input in use went", {"*Mic", "Line"}, "Mic", ordered_json::object(), {"*Line"}, 1},
      {"the chosen input came back", {"*Mic"}, "Mic", {{"input", "Line"}}, {"*Mic", "Line"}, 1},
      {"the chosen input is in use", {"*Mic", "Line"}, "Line", {{"input", "Line"}}, {"*Mic", "Line", "feeder"}, 0},
      {"the system's input moved", {"*Mic", "Line"}, "Mic", ordered_json::object(), {"Mic", "*Line"}, 1},
      {"no input open", {"*Mic"}, "", ordered_json::object(), {"Line"}, 0},
  };
  for (const auto& c : cases) {
    start(machine({"*Speakers"}, c.before), "Speakers", c.audio);
    machine_side->input = c.open;
    arrive(machine({"*Speakers"}, c.after));
    EXPECT_EQ(machine_side->input_closes, c.closes) << c.name;
  }
}

TEST_F(DeviceFollowing, WhatBecameOfTheUsersLinksIsTold) {
  start(machine({"*Speakers"}), "Speakers");
  machine_side->notices = {"\u201cfeeder\u201d is gone: its connection into the input ended with it."};
  davud_ui::app::devices::follow(app->stage);
  EXPECT_EQ(app->status, "\u201cfeeder\u201d is gone: its connection into the input ended with it.");
}

TEST_F(DeviceFollowing, TheProjectRateIsTriedOncePerDeviceAndRate) {
  start(machine({"*Speakers"}, {"Mic"}, {44100, 48000}), "Speakers");
  machine_side->rate = 48000;
  app->engine.session_mut().sample_rate.hz = 44100;
  davud_ui::app::devices::follow_project_rate(app->stage);
  EXPECT_EQ(machine_side->reopens, 1);
  EXPECT_EQ(app->status, "Audio: \u201cSpeakers\u201d at 44100 Hz, the project's sample rate.");

  // A rate the device does not offer: not reopened, and not asked again.
  app->status.clear();
  app->engine.session_mut().sample_rate.hz = 96000;
  davud_ui::app::devices::follow_project_rate(app->stage);
  davud_ui::app::devices::follow_project_rate(app->stage);
  EXPECT_EQ(machine_side->reopens, 1);
  EXPECT_EQ(app->status, "");

  // A rate the user fixed is left alone.
  app->state.audio = {{"sample_rate", 48000}};
  app->engine.session_mut().sample_rate.hz = 44100;
  machine_side->rate = 48000;
  app->device_following.rate_followed.reset();
  davud_ui::app::devices::follow_project_rate(app->stage);
  EXPECT_EQ(machine_side->reopens, 1);
}

TEST(CurrentSystem, ByNameIgnoringCaseElseTheDefaultElseTheFirst) {
  const std::vector<DeviceSystem> list = {{"JACK", false, {}, {}}, {"ALSA", true, {}, {}}, {"Pulse", false, {}, {}}};
  using davud_ui::app::devices::current_system;
  EXPECT_EQ(current_system(list, {{"system", "pulse"}})->name, "Pulse");
  EXPECT_EQ(current_system(list, {{"system", "OSS"}})->name, "ALSA");
  EXPECT_EQ(current_system(list, ordered_json::object())->name, "ALSA");
  const std::vector<DeviceSystem> none_default = {{"JACK", false, {}, {}}, {"Pulse", false, {}, {}}};
  EXPECT_EQ(current_system(none_default, nullptr)->name, "JACK");
  EXPECT_EQ(current_system({}, nullptr), nullptr);
}

}  // namespace device_following_test
