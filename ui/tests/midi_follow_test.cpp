// The MIDI inputs followed as they come and go and as the user switches them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "davud/ui/app/midi_follow.h"
#include "davud/ui/sound_app.h"

namespace midi_follow_test {

using davud_ui::SoundApp;
using nlohmann::ordered_json;
namespace midi_follow = davud_ui::app::midi_follow;

TEST(MidiFollow, WantedPortsAreThoseNotSwitchedOffOrUsedByASurface) {
  struct Case {
    const char* name;
    ordered_json midi_in;
    ordered_json controllers;
    std::vector<std::string> wanted;
  };
  const std::vector<std::string> ports = {"Keys", "Pads", "MCU"};
  // The result keeps the order of `ports`. A port on the off list comes back when a device of a
  // surface names it as its input, so in the third case MCU stays and only Pads goes. An off list
  // that is a plain string instead of an array switches nothing off, and null controllers count as
  // no surfaces.
  const std::vector<Case> cases = {
      {"all on", ordered_json::object(), ordered_json::object(), {"Keys", "Pads", "MCU"}},
      {"one off", {{"off", {"Pads"}}}, ordered_json::object(), {"Keys", "MCU"}},
      {"off but a surface uses it", {{"off", {"MCU", "Pads"}}}, {{"devices", {{{"kind", "mackie"}, {"input", "MCU"}}}}},
       {"Keys", "MCU"}},
      {"an unreadable setting", {{"off", "Pads"}}, nullptr, {"Keys", "Pads", "MCU"}},
  };
  for (const auto& c : cases) EXPECT_EQ(midi_follow::wanted_ports(ports, c.midi_in, c.controllers), c.wanted) << c.name;
}

struct FakePorts : davud_ui::services::MidiPorts {
  std::vector<std::string> present;
  // Every call adds an entry, so the size tells how often ports were opened and the last entry
  // what is listened to now.
  std::vector<std::vector<std::string>> listens;
  int scans = 0;
  davud_ui::services::MidiCallback callback;
  std::vector<std::string> inputs() override {
    ++scans;
    return present;
  }
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback cb) override {
    listens.push_back(names);
    callback = std::move(cb);
    // Returning all names says that each port could be opened.
    return names;
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return true; }
};

struct MidiFollowing : ::testing::Test {
  MidiFollowing() {
    auto fake = std::make_unique<FakePorts>();
    // The plain pointer is taken before ownership moves into the application's services, and it is
    // usable only while `app` lives.
    ports = fake.get();
    davud_ui::services::Services services;
    services.midi = std::move(fake);
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, nullptr, std::move(services));
  }
  FakePorts* ports = nullptr;
  std::unique_ptr<SoundApp> app;
};

TEST_F(MidiFollowing, PortsAreScannedEveryTwoSecondsAndListenedWhenTheyChange) {
  ports->present = {"Keys"};
  midi_follow::follow(*app, 0.0);
  EXPECT_EQ(ports->listens, (std::vector<std::vector<std::string>>{{"Keys"}}));
  midi_follow::follow(*app, 1.9);
  EXPECT_EQ(ports->scans, 1);
  ports->present = {"Keys", "Pads"};
  // The limit is inclusive: 1.9 s after the first scan nothing happens, at 2.0 s the ports are
  // read again.
  midi_follow::follow(*app, 2.0);
  EXPECT_EQ(ports->scans, 2);
  EXPECT_EQ(ports->listens.back(), (std::vector<std::string>{"Keys", "Pads"}));
  // The same ports again: nothing is reopened.
  midi_follow::follow(*app, 4.5);
  EXPECT_EQ(ports->listens.size(), 2u);
  // Switched off by the user, asked at once.
  app->state.midi_in = {{"off", {"Keys"}}, {"names", ordered_json::object()}};
  // The flag skips the wait, since only 0.1 s has passed since the scan at 4.5 s.
  app->midi_live.rescan = true;
  midi_follow::follow(*app, 4.6);
  EXPECT_EQ(ports->listens.back(), (std::vector<std::string>{"Pads"}));
}

TEST_F(MidiFollowing, TheMonitorKeepsTheNewest64MessagesNewestFirst) {
  ports->present = {"Keys"};
  midi_follow::follow(*app, 0.0);
  ASSERT_TRUE(ports->callback);
  // The callback is called as a port would call it, between two passes of `follow`. The messages
  // reach the log in the next pass.
  for (std::uint8_t note = 0; note < 100; ++note) {
    const std::vector<std::uint8_t> bytes = {0x90, note, 100};
    (*ports->callback)("Keys", bytes);
  }
  // No scan is due at 0.5 s, yet the waiting messages are taken in, and they carry the time of
  // this pass.
  midi_follow::follow(*app, 0.5);
  ASSERT_EQ(app->midi_live.log.size(), midi_follow::kLogSize);
  EXPECT_EQ(app->midi_live.log.front().bytes[1], 99);
  // Of notes 0 to 99 the newest 64 remain, so the oldest one kept is 36.
  EXPECT_EQ(app->midi_live.log.back().bytes[1], 99 - 63);
  EXPECT_EQ(app->midi_live.log.front().time, 0.5);
}

TEST_F(MidiFollowing, ASurfacesPortThatTheUserSwitchedOffIsListenedForTheSurfaceOnly) {
  ports->present = {"Keys", "MCU"};
  app->state.midi_in = {{"off", {"MCU"}}};
  app->state.controllers = {{"devices", {{{"input", "MCU"}}}}};
  // The port has to be opened for the surface, but it is also entered in `surface_only`, which
  // keeps the user's choice known to the receiving side.
  midi_follow::follow(*app, 0.0);
  EXPECT_EQ(ports->listens.back(), (std::vector<std::string>{"Keys", "MCU"}));
  EXPECT_EQ(app->midi_live.inbox->surface_only, (std::vector<std::string>{"MCU"}));
}

}  // namespace midi_follow_test
