// Control surfaces inside the application: the setup command, the port scan,
// messages from the MIDI port threads changing the session, and the feedback
// going back out, with a fake MIDI port service.

#include "davud/ui/surface/desk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "davud/model/mixer_fader.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/mcu.h"

namespace desk_test_cases {

using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

class FakePorts final : public davud_ui::services::MidiPorts {
public:
  std::vector<std::string> in{"X-Touch In", "Keys"};
  std::vector<std::string> out{"X-Touch Out", "Keys Out"};
  std::vector<std::string> listened;
  davud_ui::services::MidiCallback callback;
  std::vector<std::pair<std::string, Bytes>>* sent = nullptr;

  std::vector<std::string> inputs() override { return in; }
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback cb) override {
    listened = names;
    callback = std::move(cb);
    return names;
  }
  std::vector<std::string> outputs() override { return out; }
  bool send(const std::string& name, std::span<const std::uint8_t> message) override {
    sent->emplace_back(name, Bytes(message.begin(), message.end()));
    return true;
  }
};

struct App {
  std::vector<std::pair<std::string, Bytes>> sent;
  FakePorts* ports = nullptr;
  std::unique_ptr<SoundApp> app;
  double now = 1.0;

  App() {
    davud_ui::services::Services services;
    auto fake = std::make_unique<FakePorts>();
    fake->sent = &sent;
    ports = fake.get();
    services.midi = std::move(fake);
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, nullptr, std::move(services));
  }
  void frame() {
    now += 1.0 / 60;
    davud_ui::surface::frame(*app, app->desk, now);
  }
  void play(const std::string& port, Bytes bytes) { (*ports->callback)(port, bytes); }
};

TEST(SurfaceDesk, SetupCommandAddsASurfaceThatDrivesTheSession) {
  App a;
  ASSERT_TRUE(a.app->run("track.new", Json{{"count", 2}, {"kind", "audio"}}));
  const auto answer = a.app->run("setup.controllers",
                                 Json{{"add", {{"kind", "mackie"}, {"input", "X-Touch In"}, {"output", "X-Touch Out"}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["devices"][0]["input"], "X-Touch In");
  EXPECT_EQ(a.app->state.controllers, *answer);
  EXPECT_NE(davud_ui::to_text(a.app->state)->find("\"X-Touch In\""), std::string::npos);

  for (int i = 0; i < 20; ++i) a.frame();
  EXPECT_EQ(a.ports->listened, (std::vector<std::string>{"Keys", "X-Touch In"}));
  ASSERT_FALSE(a.sent.empty()) << "the first frames send the surface its whole state";
  for (const auto& [port, bytes] : a.sent) EXPECT_EQ(port, "X-Touch Out");
  a.sent.clear();
  a.frame();
  EXPECT_TRUE(a.sent.empty()) << "nothing changed, nothing sent";

  const auto undo_before = a.app->engine.undo_history().size();
  for (std::uint8_t v : {0x10, 0x20, 0x30, 0x38}) a.play("X-Touch In", Bytes{0xE0, 0x00, v});
  a.frame();
  const auto& track = a.app->engine.session().tracks[0];
  EXPECT_NEAR(track.mixer.volume_db, davud_model::mixer::fader_pos_to_db(0x38 * 128 / 16383.0f), 0.01);
  EXPECT_EQ(a.app->engine.undo_history().size(), undo_before + 1) << "one fader movement, one undo step";

  a.play("X-Touch In", Bytes{0x90, 0x10, 0x7F});  // mute strip 0
  a.frame();
  EXPECT_TRUE(a.app->engine.session().tracks[0].mixer.mute);
  const auto lit = std::find(a.sent.begin(), a.sent.end(), std::pair<std::string, Bytes>{"X-Touch Out", {0x90, 0x10, 0x7F}});
  EXPECT_NE(lit, a.sent.end()) << "the mute light comes back on";
}

TEST(SurfaceDesk, MidiInputCommandsSwitchPortsAndNameThem) {
  App a;
  a.frame();
  const auto off = a.app->run("setup.midi_input_devices", Json{{"disable", {"Keys"}}});
  ASSERT_TRUE(off);
  EXPECT_EQ(off->dump(),
            R"({"devices":[{"enabled":true,"name":"X-Touch In","port":"X-Touch In"},{"enabled":false,"name":"Keys","port":"Keys"}],)"
            R"("enabled":["X-Touch In"],"open":false})");
  a.frame();
  EXPECT_EQ(a.ports->listened, (std::vector<std::string>{"X-Touch In"}));
  const auto named = a.app->run("setup.midi_studio", Json{{"names", {{"X-Touch In", "  Desk  "}}}});
  ASSERT_TRUE(named);
  EXPECT_EQ((*named)["devices"][0]["name"], "Desk");
  EXPECT_EQ(a.app->state.midi_in.dump(), R"({"off":["Keys"],"names":{"X-Touch In":"Desk"}})");
  const auto opened = a.app->run("setup.midi_studio", Json::object());
  EXPECT_TRUE((*opened)["open"].get<bool>());
  EXPECT_EQ(a.app->state.midi_setup_page, "setup");
}

TEST(SurfaceDesk, ALearnedControllerPicksUp) {
  App a;
  ASSERT_TRUE(a.app->run("track.new", Json{{"kind", "audio"}}));
  ASSERT_TRUE(a.app->run("setup.controllers",
                         Json{{"learn", {{"port", "Keys"}, {"msg", {{"type", "cc"}, {"channel", 0}, {"number", 7}}},
                                         {"target", {{"on", "place"}, {"n", 0}}}}}}));
  a.frame();
  // 0 dB sits at 0.75 of the travel: a knob at the top has not picked it up.
  a.play("Keys", Bytes{0xB0, 7, 127});
  a.frame();
  EXPECT_EQ(a.app->engine.session().tracks[0].mixer.volume_db, 0.0f);
  a.play("Keys", Bytes{0xB0, 7, 95});  // 0.748: within reach
  a.play("Keys", Bytes{0xB0, 7, 64});
  a.frame();
  EXPECT_NEAR(a.app->engine.session().tracks[0].mixer.volume_db, davud_model::mixer::fader_pos_to_db(64 / 127.0f), 0.01);
  EXPECT_EQ(std::count_if(a.sent.begin(), a.sent.end(), [](const auto& m) { return m.first == "Keys Out" && m.second[2] == 64; }), 0)
      << "no answer while the knob's hand is on the volume";
  a.now += 1.0;  // the hold ends
  a.frame();
  const auto answer = std::find(a.sent.begin(), a.sent.end(), std::pair<std::string, Bytes>{"Keys Out", {0xB0, 7, 64}});
  EXPECT_NE(answer, a.sent.end()) << "the answer goes to the output paired with the input";
}

}  // namespace desk_test_cases

namespace desk_take_cases {

TEST(SurfaceDeskTake, RecordedKeysBecomeTakeCommands) {
  davud_ui::surface::Desk desk;
  struct Out final : davud_ui::midi_in::Out {
    std::int64_t at = 0;
    void play(davud_model::TrackId, std::uint8_t, std::uint8_t) override {}
    void midi(davud_model::TrackId, std::array<std::uint8_t, 3>) override {}
    std::optional<std::int64_t> heard() const override { return at; }
  };
  auto out = std::make_shared<Out>();
  desk.hub->publish({{}, {}, out, true, {}});
  const auto key = [&](std::int64_t at, std::vector<std::uint8_t> bytes) {
    out->at = at;
    desk.hub->message("Keys", bytes);
  };
  key(100, {0x90, 60, 90});
  key(150, {0x92, 64, 80});
  key(200, {0x80, 60, 0});
  davud_model::session::Session session;
  davud_model::track::Track armed;
  armed.id = davud_model::TrackId{7};
  armed.kind = davud_model::track::TrackKind::Midi;
  armed.mixer.record_arm = true;
  session.tracks.push_back(armed);
  const auto commands = davud_ui::surface::take_commands(desk, session, 0, 400, std::nullopt);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].dump(),
            R"({"track":7,"notes":[{"pitch":60,"velocity":90,"start":100,"end":200,"channel":0},)"
            R"({"pitch":64,"velocity":80,"start":150,"end":400,"channel":2}],"start":0,"end":400})");
  EXPECT_TRUE(desk.take_notes.empty());
}

}  // namespace desk_take_cases
