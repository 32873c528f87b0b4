// Control surfaces inside the application: the setup command, the port scan,
// messages from the MIDI port threads changing the session, and the feedback
// going back out, with a fake MIDI port service.

#include "davud/ui/frame/surface_desk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "davud/model/mixer_fader.h"
#include "davud/ui/sound_app/midi_take.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/mcu.h"
#include "../fake_window.h"

namespace desk_test_cases {

using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// Stands in for the MIDI port service. The app owns it, so a fixture keeps a raw pointer to it and
// lends it a list for the sent messages. Incoming messages are made by calling the stored callback
// directly on the test's thread.
class FakePorts final : public davud_ui::services::MidiPorts {
public:
  // "Keys" and "Keys Out" form a pair by name: a control learned on the input gets its answer on
  // that output.
  std::vector<std::string> in{"X-Touch In", "Keys"};
  std::vector<std::string> out{"X-Touch Out", "Keys Out"};
  std::vector<std::string> listened;
  davud_ui::services::MidiCallback callback;
  // Belongs to the fixture and must be set before the app sends its first message, because send()
  // follows it without a check.
  std::vector<std::pair<std::string, Bytes>>* sent = nullptr;
  bool refusing = false;  // the output takes nothing, as a port whose queue is full

  std::vector<std::string> inputs() override { return in; }
  // Each call replaces the names and the callback of the one before. Returning all the names says
  // that every requested port was opened.
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback cb) override {
    listened = names;
    callback = std::move(cb);
    return names;
  }
  std::vector<std::string> outputs() override { return out; }
  // A refused message is not noted at all, so an empty list means that no port took anything.
  // Accepted bytes are copied, since the span only borrows them.
  bool send(const std::string& name, std::span<const std::uint8_t> message) override {
    if (refusing) return false;
    sent->emplace_back(name, Bytes(message.begin(), message.end()));
    return true;
  }
};

// An app on fake ports whose surface pass is run by hand. `sent` is declared before the app and so
// destroyed after it, which leaves the ports a living list to the end. The ports hold its address,
// so an App has to stay where it was built.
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
  // Runs the surface pass alone, not the program's whole frame, and moves the clock by a 60th of a
  // second: 20 calls are a third of a second.
  void frame() {
    now += 1.0 / 60;
    davud_ui::surface::frame(*app, *app->desk, now);
  }
  // Needs a frame() first: the callback is set when the app starts to listen. The message takes
  // effect in the next frame.
  void play(const std::string& port, Bytes bytes) { (*ports->callback)(port, bytes); }
};

TEST(SurfaceDesk, SetupCommandAddsASurfaceThatDrivesTheSession) {
  App a;
  ASSERT_TRUE(a.app->run("track.new", Json{{"count", 2}, {"kind", "audio"}}));
  const auto answer = a.app->run("setup.controllers",
                                 Json{{"add", {{"kind", "mackie"}, {"input", "X-Touch In"}, {"output", "X-Touch Out"}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["devices"][0]["input"], "X-Touch In");
  // The answer is the very setup kept in the app's state, and the line below finds it in the
  // state's text form too.
  EXPECT_EQ(a.app->state.controllers, *answer);
  EXPECT_NE(davud_ui::to_text(a.app->state)->find("\"X-Touch In\""), std::string::npos);

  for (int i = 0; i < 20; ++i) a.frame();
  // "Keys" is listened to although no surface uses it: adding a surface does not take the other
  // inputs away.
  EXPECT_EQ(a.ports->listened, (std::vector<std::string>{"Keys", "X-Touch In"}));
  ASSERT_FALSE(a.sent.empty()) << "the first frames send the surface its whole state";
  for (const auto& [port, bytes] : a.sent) EXPECT_EQ(port, "X-Touch Out");
  // Feedback is sent as differences, so after the first full state a quiet frame must add nothing
  // to the emptied list.
  a.sent.clear();
  a.frame();
  EXPECT_TRUE(a.sent.empty()) << "nothing changed, nothing sent";

  const auto undo_before = a.app->engine.undo_history().size();
  // Pitch bend on channel 0 is the fader of strip 0, low seven bits first. All four positions
  // arrive before one frame. The last one counts: 0x38 * 128 = 7168 of 16383, about 0.44 of the
  // travel.
  for (std::uint8_t v : {0x10, 0x20, 0x30, 0x38}) a.play("X-Touch In", Bytes{0xE0, 0x00, v});
  a.frame();
  const auto& track = a.app->engine.session().tracks[0];
  EXPECT_NEAR(track.mixer.volume_db, davud_model::mixer::fader_pos_to_db(0x38 * 128 / 16383.0f), 0.01);
  EXPECT_EQ(a.app->engine.undo_history().size(), undo_before + 1) << "one fader movement, one undo step";

  a.play("X-Touch In", Bytes{0x90, 0x10, 0x7F});  // mute strip 0
  a.frame();
  EXPECT_TRUE(a.app->engine.session().tracks[0].mixer.mute);
  // The light has the same three bytes as the press, but `sent` holds only what the app itself
  // sent, so a match is feedback.
  const auto lit = std::find(a.sent.begin(), a.sent.end(), std::pair<std::string, Bytes>{"X-Touch Out", {0x90, 0x10, 0x7F}});
  EXPECT_NE(lit, a.sent.end()) << "the mute light comes back on";
}

// Feedback that a port did not take is sent again once it takes messages:
// the surface ends with the state the console shows.
TEST(SurfaceDesk, FeedbackAPortRefusedIsSentAgain) {
  App a;
  ASSERT_TRUE(a.app->run("track.new", Json{{"kind", "audio"}}));
  // Refusing starts before the surface exists, so even its first full state is turned away.
  a.ports->refusing = true;
  ASSERT_TRUE(a.app->run("setup.controllers",
                         Json{{"add", {{"kind", "mackie"}, {"input", "X-Touch In"}, {"output", "X-Touch Out"}}}}));
  for (int i = 0; i < 20; ++i) a.frame();
  ASSERT_TRUE(a.sent.empty());
  // This change falls in the time of refusal. The mute light at the end stands for such changes,
  // the stop light for the refused first state.
  ASSERT_TRUE(a.app->run("mix.mute", Json{{"tracks", {a.app->engine.session().tracks[0].id.value}}, {"value", true}}));
  a.frame();
  a.ports->refusing = false;
  for (int i = 0; i < 20; ++i) a.frame();
  const auto has = [&](const Bytes& bytes) {
    return std::find(a.sent.begin(), a.sent.end(), std::pair<std::string, Bytes>{"X-Touch Out", bytes}) != a.sent.end();
  };
  EXPECT_TRUE(has({0x90, 0x10, 0x7F})) << "the mute light";
  EXPECT_TRUE(has({0x90, 0x5D, 0x7F})) << "the stop light";
}

TEST(SurfaceDesk, MidiInputCommandsSwitchPortsAndNameThem) {
  App a;
  // One frame looks at the ports first, so the commands below have inputs to list.
  a.frame();
  const auto off = a.app->run("setup.midi_input_devices", Json{{"disable", {"Keys"}}});
  ASSERT_TRUE(off);
  // The whole text is compared, so the order of the keys counts as well. "open" stays false
  // because a command with parameters changes the setup without opening its window.
  EXPECT_EQ(off->dump(),
            R"({"devices":[{"enabled":true,"name":"X-Touch In","port":"X-Touch In"},{"enabled":false,"name":"Keys","port":"Keys"}],)"
            R"("enabled":["X-Touch In"],"open":false,"page":"inputs"})");
  a.frame();
  EXPECT_EQ(a.ports->listened, (std::vector<std::string>{"X-Touch In"}));
  // The spaces around a given name are trimmed.
  const auto named = a.app->run("setup.midi_studio", Json{{"names", {{"X-Touch In", "  Desk  "}}}});
  ASSERT_TRUE(named);
  EXPECT_EQ((*named)["devices"][0]["name"], "Desk");
  // Only what differs from the defaults is kept: the inputs switched off and the names given. An
  // input that is on under its own name leaves no entry.
  EXPECT_EQ(a.app->state.midi_in.dump(), R"({"off":["Keys"],"names":{"X-Touch In":"Desk"}})");
  // Without parameters the command opens the window on its own page: "setup" here, "inputs" for
  // the other command below.
  const auto opened = a.app->run("setup.midi_studio", Json::object());
  EXPECT_TRUE((*opened)["open"].get<bool>());
  EXPECT_EQ(a.app->state.midi_setup_page, "setup");
  EXPECT_EQ((*opened)["page"], "setup");
  const auto inputs = a.app->run("setup.midi_input_devices", Json::object());
  EXPECT_EQ((*inputs)["page"], "inputs");
}

TEST(SurfaceDesk, ALearnedControllerPicksUp) {
  App a;
  ASSERT_TRUE(a.app->run("track.new", Json{{"kind", "audio"}}));
  // Binds controller 7 on the first channel to the track at place 0 of the console, whatever the
  // bank shows.
  ASSERT_TRUE(a.app->run("setup.controllers",
                         Json{{"learn", {{"port", "Keys"}, {"msg", {{"type", "cc"}, {"channel", 0}, {"number", 7}}},
                                         {"target", {{"on", "place"}, {"n", 0}}}}}}));
  a.frame();
  // 0 dB sits at 0.75 of the travel: a knob at the top has not picked it up.
  a.play("Keys", Bytes{0xB0, 7, 127});
  a.frame();
  // Without pick-up the volume would jump to the top as soon as the knob was touched.
  EXPECT_EQ(a.app->engine.session().tracks[0].mixer.volume_db, 0.0f);
  a.play("Keys", Bytes{0xB0, 7, 95});  // 0.748: within reach
  // Both messages are handled in one frame and in order: 95 / 127 comes close enough to 0.75 to
  // take hold, and only then does 64 / 127, about 0.5, move the volume.
  a.play("Keys", Bytes{0xB0, 7, 64});
  a.frame();
  EXPECT_NEAR(a.app->engine.session().tracks[0].mixer.volume_db, davud_model::mixer::fader_pos_to_db(64 / 127.0f), 0.01);
  EXPECT_EQ(std::count_if(a.sent.begin(), a.sent.end(), [](const auto& m) { return m.first == "Keys Out" && m.second[2] == 64; }), 0)
      << "no answer while the knob's hand is on the volume";
  // Moves the clock past the hold without running sixty frames. The value kept back is then sent.
  a.now += 1.0;  // the hold ends
  a.frame();
  const auto answer = std::find(a.sent.begin(), a.sent.end(), std::pair<std::string, Bytes>{"Keys Out", {0xB0, 7, 64}});
  EXPECT_NE(answer, a.sent.end()) << "the answer goes to the output paired with the input";
}

}  // namespace desk_test_cases

namespace desk_take_cases {

// The smallest setting for a take: a desk, a session and an output that only tells the position
// heard. No app is involved, so take_commands() can be called on its own.
struct TakeBench {
  struct Out final : davud_ui::midi_in::Out {
    std::int64_t at = 0;
    void play(davud_model::TrackId, std::uint8_t, std::uint8_t) override {}
    void midi(davud_model::TrackId, std::array<std::uint8_t, 3>) override {}
    std::optional<std::int64_t> heard() const override { return at; }
  };
  davud_ui::surface::Desk desk;
  std::shared_ptr<Out> out = std::make_shared<Out>();
  davud_model::session::Session session;

  TakeBench() {
    // The hub needs the output before any key arrives, since the output's heard position becomes
    // the time of each event.
    desk.hub->publish({{}, {}, out, {}});
    davud_ui::surface::begin_take(desk);
    for (std::uint64_t id : {7, 8}) {
      davud_model::track::Track track;
      track.id = davud_model::TrackId{id};
      track.kind = davud_model::track::TrackKind::Midi;
      // Both tracks are MIDI tracks but only 7 is armed, so a command for 8 would show that arming
      // was ignored.
      track.mixer.record_arm = id == 7;
      session.tracks.push_back(track);
    }
  }
  void key(std::int64_t at, std::vector<std::uint8_t> bytes) {
    // The position is set before the message goes in because the event is stamped on arrival.
    out->at = at;
    desk.hub->message("Keys", bytes);
  }
};

TEST(SurfaceDeskTake, RecordedKeysBecomeTakeCommands) {
  using Range = davud_ui::midi_in::TakeRange;
  struct Case {
    const char* name;
    std::int64_t record_start;
    std::optional<Range> range;
    bool merge;
    const char* want;
  };
  // Key 64 is never released and ends at the stop, 400. A recording start of -50 becomes 0. With
  // an in point of 140, the note from 100 and the move at 120 fall away, while a note begun inside
  // keeps its full end of 400 beyond the out point 350. An out point of 2^40 is cut to the stop.
  // Status 177 is 0xB1 and 224 is 0xE0.
  const std::vector<Case> cases{
      {"whole take", -50, std::nullopt, false,
       R"({"track":7,"notes":[{"pitch":60,"velocity":90,"start":100,"end":200,"channel":0},)"
       R"({"pitch":64,"velocity":80,"start":150,"end":400,"channel":2}],)"
       R"("moved":[{"at":120,"status":177,"a":1,"b":40},{"at":300,"status":224,"a":0,"b":64}],)"
       R"("start":0,"end":400,"merge":false})"},
      {"punched", 0, Range{140, 350}, true,
       R"({"track":7,"notes":[{"pitch":64,"velocity":80,"start":150,"end":400,"channel":2}],)"
       R"("moved":[{"at":300,"status":224,"a":0,"b":64}],"start":140,"end":350,"merge":true})"},
      {"punched without an out point", 0, Range{140, std::int64_t{1} << 40}, false,
       R"({"track":7,"notes":[{"pitch":64,"velocity":80,"start":150,"end":400,"channel":2}],)"
       R"("moved":[{"at":300,"status":224,"a":0,"b":64}],"start":140,"end":400,"merge":false})"},
  };
  for (const auto& c : cases) {
    TakeBench bench;
    bench.session.edit.midi_merge = c.merge;
    bench.key(100, {0x90, 60, 90});
    bench.key(120, {0xB1, 1, 40});
    bench.key(150, {0x92, 64, 80});
    bench.key(200, {0x80, 60, 0});
    bench.key(300, {0xE0, 0, 64});
    // 400 is the position of the stop. The call also empties the desk's take, which the second
    // call below confirms.
    const auto commands = davud_ui::surface::take_commands(bench.desk, bench.session, c.record_start, 400, c.range);
    ASSERT_EQ(commands.size(), 1u) << c.name << " (only the armed track)";
    EXPECT_EQ(commands[0].dump(), c.want) << c.name;
    EXPECT_TRUE(bench.desk.take_notes.empty()) << c.name;
    EXPECT_TRUE(davud_ui::surface::take_commands(bench.desk, bench.session, 0, 400, std::nullopt).empty())
        << c.name << ": the events are used up";
  }
}

TEST(SurfaceDeskTake, NothingPlayedNothingWritten) {
  TakeBench bench;
  // The message has a status byte and no data, so it must be passed over without reading a second
  // byte.
  bench.key(100, {0xF8});  // a clock tick is neither a note nor a move
  EXPECT_TRUE(davud_ui::surface::take_commands(bench.desk, bench.session, 0, 400, std::nullopt).empty());
}

}  // namespace desk_take_cases

namespace desk_record_cases {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The engine as live MIDI reaches it: what it was told to play, and the
// position it says is being heard.
class Ears final : public davud_ui::midi_in::Out {
public:
  std::vector<std::string> log;
  std::int64_t at = 0;
  // Each entry reads track, note, velocity. A release is logged with velocity 0.
  void play(davud_model::TrackId track, std::uint8_t note, std::uint8_t velocity) override {
    log.push_back(std::to_string(track.value) + " " + std::to_string(note) + " " + std::to_string(velocity));
  }
  void midi(davud_model::TrackId, std::array<std::uint8_t, 3>) override {}
  std::optional<std::int64_t> heard() const override { return at; }
};

// The app and the test share one Ears: live_out() hands out the same object the test keeps, so the
// test can set the position and read the log while the app uses it.
class EarsSide final : public davud_ui::AudioSide {
public:
  std::shared_ptr<Ears> ears = std::make_shared<Ears>();
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  std::shared_ptr<davud_ui::midi_in::Out> live_out() override { return ears; }
};

// Like App, but with an audio side that can hear live notes. The order of `sent` and `app` matters
// here for the same reason.
struct Studio {
  std::vector<std::pair<std::string, Bytes>> sent;
  desk_test_cases::FakePorts* ports = nullptr;
  std::shared_ptr<Ears> ears;
  std::unique_ptr<davud_ui::SoundApp> app;

  Studio() {
    davud_ui::services::Services services;
    auto fake = std::make_unique<desk_test_cases::FakePorts>();
    fake->sent = &sent;
    ports = fake.get();
    services.midi = std::move(fake);
    auto side = std::make_unique<EarsSide>();
    // Taken before `side` is moved into the app; afterwards the local pointer is empty.
    ears = side->ears;
    app = std::make_unique<davud_ui::SoundApp>(davud_engine::Engine{}, std::move(side), std::move(services));
  }
  // Transport commands can leave playback requests on the stage. They are carried out here because
  // these tests run only the surface pass. A failed command marks the test as failed and gives a
  // null value instead of stopping it.
  Json run(const std::string& id, const Json& params = Json::object()) {
    auto done = app->run(id, params);
    EXPECT_TRUE(done) << id << ": " << (done ? "" : done.error());
    davud_ui::app::playback::carry_out_requests(app->stage);
    return done ? *done : Json();
  }
  // Sets the heard position first, for the same reason as in TakeBench. A surface frame must have
  // opened the ports before.
  void key(std::int64_t at, Bytes bytes) {
    ears->at = at;
    (*ports->callback)("Keys", bytes);
  }
};

// Keys played while recording reach the armed instrument and become one MIDI
// clip of the armed track when the recording stops; one undo takes it away.
TEST(SurfaceDeskRecord, NotesPlayedWhileRecordingBecomeAClipOfTheArmedTrack) {
  Studio s;
  const auto keys = s.run("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", "subtractive_synth"}})
                        ["tracks"][0].get<std::uint64_t>();
  // A second instrument that is not armed: any of its notes in the log would mean that live keys
  // go to the wrong track.
  s.run("track.new", {{"kind", "instrument"}, {"name", "Unarmed"}, {"instrument", "subtractive_synth"}});
  s.run("mix.record_arm", {{"tracks", {keys}}, {"value", true}});
  // This frame starts the listening, without which key() has no callback to call.
  davud_ui::surface::frame(*s.app, *s.app->desk, 1.0);
  ASSERT_FALSE(s.app->desk->listened.empty());

  s.key(100, {0x90, 48, 70});  // before recording: heard, not kept
  s.key(200, {0x80, 48, 0});
  // Counted before the recording, so that the clip can be shown to cost exactly one undo step.
  const auto undo_before = s.app->engine.undo_history().size();
  s.run("transport.record");
  ASSERT_TRUE(s.app->engine.transport().recording) << s.app->status;
  EXPECT_TRUE(s.app->desk->hub->taking());
  s.key(48000, {0x90, 60, 100});
  s.key(72000, {0x80, 60, 0});
  s.key(80000, {0x90, 64, 90});  // still down at the stop
  davud_ui::surface::frame(*s.app, *s.app->desk, 1.1);
  // No audio moves the transport here, so the stop position is set by hand. It becomes the end of
  // the key still held down.
  s.app->engine.transport().position = 96000;
  s.run("transport.stop");

  const std::string id = std::to_string(keys);
  // The log covers keys from before and during the recording, since hearing does not depend on
  // recording. The held key 64 has no release in it yet.
  EXPECT_EQ(s.ears->log, (std::vector<std::string>{id + " 48 70", id + " 48 0", id + " 60 100", id + " 60 0",
                                                   id + " 64 90"}))
      << "live notes reach the armed instrument only";
  EXPECT_EQ(s.app->status, "Recorded 1 MIDI clip(s)");
  EXPECT_FALSE(s.app->desk->hub->taking());
  const auto* track = s.app->engine.session().track(davud_model::TrackId{keys});
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->active(), nullptr);
  ASSERT_EQ(track->active()->clips.size(), 1u);
  const auto& clip = track->active()->clips[0];
  const auto& notes = std::get<davud_model::clip::MidiContent>(clip.content).sequence.get().notes;
  ASSERT_EQ(notes.size(), 2u);
  // 120 BPM at 48 kHz: a beat is 24,000 samples and 960 ticks.
  EXPECT_EQ(clip.start, 0);
  // Sample 48000 is two beats, so 1920 ticks, and the release at 72000 makes the length 960. Key
  // 64 starts at 80000, tick 3200, and the stop at 96000 is tick 3840, which leaves 640.
  EXPECT_EQ(notes[0].pitch, 60);
  EXPECT_EQ(notes[0].start, 1920);
  EXPECT_EQ(notes[0].length, 960);
  EXPECT_EQ(notes[1].pitch, 64);
  EXPECT_EQ(notes[1].start, 3200);
  EXPECT_EQ(notes[1].length, 640) << "a key down at the stop ends there";
  EXPECT_EQ(s.app->engine.undo_history().size(), undo_before + 1);
  s.run("edit.undo");
  // The track is looked up again, because `track` was taken from the session before the undo.
  EXPECT_TRUE(s.app->engine.session().track(davud_model::TrackId{keys})->active()->clips.empty());
  const auto undo_after = s.app->engine.undo_history().size();

  // After the stop, keys play but a new take starts empty.
  s.key(100000, {0x80, 64, 0});
  // The late release still reaches the instrument, so the note does not hang, but it must not
  // enter the take that follows.
  EXPECT_EQ(s.ears->log.back(), id + " 64 0");
  s.run("transport.record");
  s.run("transport.stop");
  EXPECT_EQ(s.app->engine.undo_history().size(), undo_after) << "nothing played, nothing written";
}

// A fader moved while playing writes the track's automation when its mode
// writes, every move at the position heard when it came; stopped, nothing.
TEST(SurfaceDeskRecord, FaderMovesWhilePlayingWriteTheVolumeLane) {
  Studio s;
  const auto id = s.run("track.new", {{"kind", "audio"}, {"name", "Vox"}})["tracks"][0].get<std::uint64_t>();
  s.run("setup.controllers", {{"add", {{"kind", "mackie"}, {"input", "X-Touch In"}, {"output", "X-Touch Out"}}}});
  s.run("mix.automation_mode", {{"tracks", {id}}, {"mode", "touch"}});
  double now = 1.0;
  const auto frame = [&] { davud_ui::surface::frame(*s.app, *s.app->desk, now += 1.0 / 60); };
  // The first frames open the ports, so the callback exists when the first fader message is
  // played.
  for (int i = 0; i < 5; ++i) frame();
  const auto lane_points = [&] {
    std::vector<std::int64_t> at;
    const auto* track = s.app->engine.session().track(davud_model::TrackId{id});
    // A track without a volume lane gives an empty list, the same as a lane without points.
    if (const auto* lane = track->lane(davud_model::automation::AutoParam::volume())) {
      for (const auto& p : lane->points) at.push_back(p.at);
    }
    return at;
  };

  // A position is being heard even now, so only the stopped transport keeps this move out of the
  // lane.
  s.ears->at = 1000;
  (*s.ports->callback)("X-Touch In", Bytes{0xE0, 0x00, 0x30});
  frame();
  EXPECT_TRUE(lane_points().empty()) << "stopped: the fader moves the volume only";

  s.run("transport.play");
  ASSERT_TRUE(s.app->engine.transport().playing);
  s.ears->at = 48000;
  (*s.ports->callback)("X-Touch In", Bytes{0xE0, 0x00, 0x40});
  // 480 samples after the first move, but handled in the same frame. Each move keeps the position
  // of its arrival, so both points must be in the lane and not just one at the frame's time.
  s.ears->at = 48480;
  (*s.ports->callback)("X-Touch In", Bytes{0xE0, 0x00, 0x50});
  frame();
  const auto written = lane_points();
  // The pass may write further points of its own, so the two positions are searched for and the
  // list is not compared as a whole.
  EXPECT_NE(std::find(written.begin(), written.end(), 48000), written.end()) << written.size();
  EXPECT_NE(std::find(written.begin(), written.end(), 48480), written.end());
  const auto* lane = s.app->engine.session().track(davud_model::TrackId{id})->lane(
      davud_model::automation::AutoParam::volume());
  ASSERT_NE(lane, nullptr);
  // The lane ends with the later move: 0x50 * 128 = 10240 of 16383, 0.625 of the travel.
  EXPECT_NEAR(lane->points.back().value, davud_model::mixer::fader_pos_to_db(0x50 * 128 / 16383.0f), 0.01);
}

// A learned control whose action is a menu item picks that item.
TEST(SurfaceDeskRecord, AMenuActionPicksTheMenuItem) {
  Studio s;
  ASSERT_EQ(s.app->state.window, davud_ui::state::MainWindow::Edit);
  // "press" makes the controller act as a button, and the text after "menu:" is the path of the
  // item.
  s.run("setup.controllers", {{"learn", {{"port", "Keys"},
                                         {"msg", {{"type", "cc"}, {"channel", 0}, {"number", 20}}},
                                         {"reads", "press"},
                                         {"action", "menu:Window > Console"}}}});
  davud_ui::surface::frame(*s.app, *s.app->desk, 1.0);
  (*s.ports->callback)("Keys", Bytes{0xB0, 20, 127});
  // The message only waits until the surface pass runs; the window changes in this frame.
  davud_ui::surface::frame(*s.app, *s.app->desk, 1.1);
  EXPECT_EQ(s.app->state.window, davud_ui::state::MainWindow::Mix);
  // A path that names no item does nothing.
  s.run("setup.controllers", {{"learn", {{"port", "Keys"},
                                         {"msg", {{"type", "cc"}, {"channel", 0}, {"number", 21}}},
                                         {"reads", "press"},
                                         {"action", "menu:Nowhere > Nothing"}}}});
  davud_ui::surface::frame(*s.app, *s.app->desk, 1.2);
  (*s.ports->callback)("Keys", Bytes{0xB0, 21, 127});
  davud_ui::surface::frame(*s.app, *s.app->desk, 1.3);
  // The window is still the one the first control chose, so the unknown path changed nothing.
  EXPECT_EQ(s.app->state.window, davud_ui::state::MainWindow::Mix);
}

}  // namespace desk_record_cases

namespace desk_glue_cases {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;
using davud_model::mixer::fader_db_to_pos;
using davud_ui::surface::mcu::fader;
using davud_ui::surface::mcu::ring;

// The whole program's frame (transport, automation passes, meters, then the
// surfaces) on the silent transport, with a Mackie Control whose strip 0 is
// the one track "Vox" and a HUI in focus on the same (selected) track.
struct Playing {
  std::vector<std::pair<std::string, Bytes>> sent;
  desk_test_cases::FakePorts* ports = nullptr;
  std::unique_ptr<davud_ui::SoundApp> app;
  davud_ui::testing::FakeWindow window;
  std::uint64_t vox = 0;

  Playing() {
    davud_ui::services::Services services;
    auto fake = std::make_unique<desk_test_cases::FakePorts>();
    // The second surface needs its own pair of ports, added before the app takes the service over.
    fake->in.push_back("HUI In");
    fake->out.push_back("HUI Out");
    fake->sent = &sent;
    ports = fake.get();
    services.midi = std::move(fake);
    app = std::make_unique<davud_ui::SoundApp>(davud_engine::Engine{}, nullptr, std::move(services));
    vox = run("track.new", {{"kind", "audio"}, {"name", "Vox"}, {"format", "stereo"}})["tracks"][0].get<std::uint64_t>();
    // The focus surface follows the selection, so it shows this track while the Mackie shows it as
    // the first of the bank.
    run("edit.select", {{"tracks", {vox}}});
    run("setup.controllers", {{"add", {{"kind", "mackie"}, {"input", "X-Touch In"}, {"output", "X-Touch Out"}}}});
    run("setup.controllers", {{"add", {{"kind", "hui"}, {"input", "HUI In"}, {"output", "HUI Out"}, {"focus", true}}}});
  }
  Json run(const std::string& id, const Json& params = Json::object()) {
    auto done = app->run(id, params);
    EXPECT_TRUE(done) << id << ": " << (done ? "" : done.error());
    return done ? *done : Json();
  }
  // Frames of a 60 Hz display and what they sent to a port.
  std::vector<Bytes> frames(int count, const std::string& port = "X-Touch Out") {
    // Clearing first makes the result cover just these frames. What went to other ports in the
    // same frames stays in `sent`, where to() can read it afterwards.
    sent.clear();
    for (int i = 0; i < count; ++i) {
      window.now += 1.0 / 60;
      app->logic(window);
    }
    return to(port);
  }
  std::vector<Bytes> to(const std::string& port) const {
    std::vector<Bytes> out;
    for (const auto& [name, bytes] : sent) {
      if (name == port) out.push_back(bytes);
    }
    return out;
  }
  void play(Bytes bytes, const std::string& port = "X-Touch In") { (*ports->callback)(port, bytes); }
  // Looked up at every call, because commands in between may change the session's tracks. The
  // track has to exist, as the pointer is followed without a check.
  const davud_model::track::Track& track() const { return *app->engine.session().track(davud_model::TrackId{vox}); }
  // A volume lane from -30 dB at the start up to 0 dB after one second.
  void volume_ramp(const std::string& mode) {
    // A straight line between the two points: halfway, at sample 24000, the lane stands at -15 dB.
    run("automation.set_point", {{"track", vox}, {"param", "volume"}, {"at", 0}, {"value", -30.0}});
    run("automation.set_point", {{"track", vox}, {"param", "volume"}, {"at", 48000}, {"value", 0.0}});
    run("mix.automation_mode", {{"tracks", {vox}}, {"mode", mode}});
  }
};

// Keeps the messages with this status byte. A `first` of 0 or more also asks for that first data
// byte, so 0xB0 with 0x30 picks one controller only; the default takes them all.
std::vector<Bytes> of_kind(const std::vector<Bytes>& messages, std::uint8_t status, int first = -1) {
  std::vector<Bytes> out;
  for (const auto& m : messages) {
    if (!m.empty() && m[0] == status && (first < 0 || (m.size() > 1 && m[1] == first))) out.push_back(m);
  }
  return out;
}

// The low seven bits come first: {0xE0, 0x00, 0x40} gives 0x40 << 7 = 8192. The message must have
// all three bytes.
std::uint16_t fourteen_of(const Bytes& m) { return static_cast<std::uint16_t>(m[1] | (m[2] << 7)); }

// During automation playback the surfaces show what the console shows: the
// motor faders and the V-pot ring follow the lanes.
TEST(SurfaceGlue, AutomationPlaybackMovesTheFaderAndTheRing) {
  Playing p;
  p.volume_ramp("read");
  p.run("automation.set_point", {{"track", p.vox}, {"param", "pan"}, {"at", 0}, {"value", -1.0}});
  p.run("automation.set_point", {{"track", p.vox}, {"param", "pan"}, {"at", 48000}, {"value", 1.0}});
  p.run("automation.set_point", {{"track", p.vox}, {"param", "mute"}, {"at", 0}, {"value", 0.0}});
  p.run("automation.set_point", {{"track", p.vox}, {"param", "mute"}, {"at", 24000}, {"value", 1.0}});
  const auto stopped = p.frames(30);
  EXPECT_EQ(std::count(stopped.begin(), stopped.end(), Bytes{0x90, 0x10, 0x7F}), 0) << "not muted at the start";
  p.run("transport.play", {{"from", 0}});
  // At 800 samples a frame this reaches 72000, well past the lanes' last points at 48000, so the
  // final values must have been sent.
  const auto played = p.frames(90);  // a second and a half
  ASSERT_TRUE(p.app->engine.transport().playing);
  const auto moves = of_kind(played, 0xE0);
  ASSERT_GE(moves.size(), 10u) << "the fader follows the ramp, frame by frame";
  for (std::size_t i = 1; i < moves.size(); ++i) {
    // Strictly greater: a repeated position would mean that the surface was sent something it
    // already had.
    EXPECT_GT(fourteen_of(moves[i]), fourteen_of(moves[i - 1])) << "up the ramp, every position new";
  }
  EXPECT_EQ(moves.back(), fader(0, fader_db_to_pos(0.0f))) << "the lane's end";
  EXPECT_LT(fourteen_of(moves.front()), fourteen_of(fader(0, fader_db_to_pos(-20.0f)))) << "from near the lane's start";
  const auto rings = of_kind(played, 0xB0, 0x30);
  ASSERT_GE(rings.size(), 3u) << "the pan ring turns with its lane";
  EXPECT_EQ(rings.back(), ring(0, 0, 1.0f));
  // The HUI's fader is two controller messages: the high byte comes first.
  const Bytes top = fader(0, fader_db_to_pos(0.0f));
  // to() reads the same 90 frames as `played`, so both surfaces are compared over one stretch of
  // playback.
  EXPECT_EQ(of_kind(p.to("HUI Out"), 0xB0, 0x00).back(), (Bytes{0xB0, 0x00, top[2]}));
  EXPECT_EQ(of_kind(p.to("HUI Out"), 0xB0, 0x20).back(), (Bytes{0xB0, 0x20, top[1]}));
  // The mute lane stays on for about a second after 24000, yet the light is sent just once, when
  // it changes.
  EXPECT_EQ(std::count(played.begin(), played.end(), Bytes{0x90, 0x10, 0x7F}), 1) << "the mute lane lights the key";
  EXPECT_NEAR(p.track().mixer.volume_db, 0.0, 1e-6) << "reading changes nothing stored";
  EXPECT_FALSE(p.track().mixer.mute);
  EXPECT_TRUE(of_kind(p.frames(3), 0xE0).empty()) << "past the lane's end the fader stays";

  // The console in the main window lights the global view key.
  p.app->state.window = davud_ui::state::MainWindow::Mix;
  const auto console = p.frames(2);
  EXPECT_EQ(std::count(console.begin(), console.end(), Bytes{0x90, 51, 0x7F}), 1);
}

// A switch pressed on a surface during playback is touched like the
// console's: a writing mode writes it into the track's automation.
TEST(SurfaceGlue, AMutePressedWhilePlayingWritesTheMuteLane) {
  struct Case {
    const char* mode;
    bool writes;
  };
  // Latch and touch write what the hand does. Read mutes the track all the same but leaves the
  // lane alone.
  for (const auto& c : {Case{"latch", true}, Case{"touch", true}, Case{"read", false}}) {
    SCOPED_TRACE(c.mode);
    Playing p;
    p.run("mix.automation_mode", {{"tracks", {p.vox}}, {"mode", c.mode}});
    p.frames(10);
    p.run("transport.play", {{"from", 0}});
    p.frames(30);
    // Press and release both wait for the next frame. The press alone switches the mute; the
    // release must not switch it back.
    p.play({0x90, 0x10, 0x7F});
    p.play({0x90, 0x10, 0x00});
    const auto lit = p.frames(2);
    // Read two frames after the press, so the mute already holds at this position. The check 4800
    // samples earlier looks six frames back, to before the press.
    const std::int64_t pressed_at = p.app->engine.transport().position;
    EXPECT_TRUE(p.track().mixer.mute);
    EXPECT_EQ(std::count(lit.begin(), lit.end(), Bytes{0x90, 0x10, 0x7F}), 1) << "the mute key lights";
    p.frames(10);
    const auto* lane = p.track().lane(davud_model::automation::AutoParam::mute());
    if (!c.writes) {
      EXPECT_TRUE(lane == nullptr || lane->points.empty());
      continue;
    }
    ASSERT_NE(lane, nullptr);
    EXPECT_GE(lane->value_at(pressed_at, 0.0f), 0.5f) << "muted from the press on";
    EXPECT_LT(lane->value_at(pressed_at - 4800, 0.0f), 0.5f) << "not before it";
  }
}

// With scrub on, a click of the jog wheel plays a short snippet from the
// next beat, which stops by itself.
TEST(SurfaceGlue, AScrubbingJogClickPlaysASnippetThatEnds) {
  Playing p;
  p.frames(10);
  p.play({0x90, 101, 0x7F});  // Scrub
  p.play({0x90, 101, 0x00});
  // The scrub switch is taken in here, before the wheel moves, so that the click is read as
  // scrubbing.
  p.frames(2);
  ASSERT_TRUE(p.app->desk->station.live.scrub);
  p.play({0xB0, 0x3C, 0x01});  // one click forward
  p.frames(1);
  ASSERT_TRUE(p.app->engine.transport().playing);
  // A sixteenth at 120 BPM is 6,000 samples; the snippet lasts 0.12 s (5,760).
  p.frames(12);
  EXPECT_FALSE(p.app->engine.transport().playing) << "stopped at the snippet's end, at "
                                                  << p.app->engine.transport().position;
  // Without an audio side the transport steps a frame at a time (800 samples).
  EXPECT_GE(p.app->engine.transport().position, 6000 + 5760);
  // The transport stops at the first step that reaches the snippet's end, so it can overshoot by
  // less than one frame of 800 samples.
  EXPECT_LT(p.app->engine.transport().position, 6000 + 5760 + 800);
}

// A fader under a hand is never driven by the automation underneath: a
// touched surface fader gets no motor moves (and its touch pass writes the
// hand's value all along), and a fader dragged in the program shows the
// surface what the hand sets.
TEST(SurfaceGlue, AHeldFadersMotorDoesNotFightTheHand) {
  // Differs from what the lane plays during the hold, which climbs from about -24 dB to about -9
  // dB, so the two cannot be mistaken for each other.
  const float held_db = -6.0f;
  struct Case {
    const char* name;
    const char* mode;
    std::function<void(Playing&)> hold;
    std::function<void(Playing&)> let_go;
    bool touched;  // the surface's own fader is held: it is sent nothing
  };
  const auto set_held = [&](Playing& p) { p.run("mix.volume", {{"tracks", {p.vox}}, {"db", held_db}}); };
  const auto touch = [&](Playing& p) {
    // Note 0x68 reports the touch of the fader on strip 0 and has to come before the move, so that
    // the move belongs to a held fader. The value is then split into low and high seven bits, the
    // reverse of fourteen_of().
    p.play({0x90, 0x68, 0x7F});
    const auto v = static_cast<std::uint16_t>(std::lround(fader_db_to_pos(held_db) * 16383));
    p.play({0xE0, static_cast<std::uint8_t>(v & 0x7F), static_cast<std::uint8_t>(v >> 7)});
  };
  const auto release = [](Playing& p) { p.play({0x90, 0x68, 0x00}); };
  const std::vector<Case> cases{
      {"touched on the surface, writing", "touch", touch, release, true},
      {"touched on the surface, reading", "read", touch, release, true},
      {"dragged in the console", "read",
       [&](Playing& p) {
         set_held(p);
         // A mouse drag is imitated by setting the hands' state directly, since the fake window
         // has no pointer at work. let_go clears both parts again.
         p.app->passes->hands.volume_drag = std::pair{davud_model::TrackId{p.vox}, 0.0f};
         p.app->passes->hands.pointer_down = true;
       },
       [](Playing& p) {
         p.app->passes->hands.volume_drag.reset();
         p.app->passes->hands.pointer_down = false;
       },
       false},
      {"dragged on the quick-mix strip", "read",
       [&](Playing& p) {
         set_held(p);
         // An open quick-mix strip counts as a hand on that track's fader, without a pointer being
         // down.
         p.app->edit_layout.quick_mix = davud_ui::edit_window::layout::QuickMixKey{davud_model::TrackId{p.vox}};
       },
       [](Playing& p) { p.app->edit_layout.quick_mix.reset(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Playing p;
    p.volume_ramp(c.mode);
    // Lets the first full state go out, so that the motor moves counted later come from playback
    // alone.
    p.frames(30);
    p.run("transport.play", {{"from", 0}});
    p.frames(12);
    c.hold(p);
    // Held for half a second while the lane climbs underneath.
    const auto moves = of_kind(p.frames(30), 0xE0);
    if (c.touched) {
      EXPECT_TRUE(moves.empty()) << moves.size() << " motor moves against the hand";
    } else {
      // The console's hand is not on the surface, so here the motor has to move, and to the hand's
      // value.
      ASSERT_FALSE(moves.empty());
      EXPECT_EQ(moves.back(), fader(0, fader_db_to_pos(held_db))) << "the hand's value, not the lane's";
    }
    EXPECT_NEAR(p.track().mixer.volume_db, held_db, 0.05);
    if (c.touched) {
      EXPECT_NEAR(p.app->passes->touch.shown_volume(p.app->engine, p.app->passes->hands, p.track()), held_db, 0.05)
          << "the console shows the held value";
      const auto* lane = p.track().lane(davud_model::automation::AutoParam::volume());
      ASSERT_NE(lane, nullptr);
      const std::int64_t now = p.app->engine.transport().position;
      // Looks at six positions within the last 12000 samples, all inside the 24000 for which the
      // fader was held. When touch writes, the lane has the held value there; when it only reads,
      // the lane is still the straight ramp.
      for (std::int64_t at = now - 12000; at < now; at += 2000) {
        const float ramp = -30.0f + 30.0f * static_cast<float>(at) / 48000.0f;
        EXPECT_NEAR(lane->value_at(at, 0.0f), std::string_view(c.mode) == "touch" ? held_db : ramp, 0.05)
            << "the touch pass writes the held value with no way back while the hand stays, at " << at;
      }
    }
    c.let_go(p);
    // Forty more frames are 32000 samples, enough to carry playback past the end of the ramp.
    const auto after = of_kind(p.frames(40), 0xE0);
    ASSERT_FALSE(after.empty()) << "let go, the fader follows the automation again";
    EXPECT_EQ(after.back(), fader(0, fader_db_to_pos(0.0f))) << "the lane's end";
  }
}

// The surfaces' meters are the program's own: what the audio side published
// folds into the meter board, whose levels the strips send as meter steps
// while playing, and silence once stopped.
TEST(SurfaceGlue, MetersFromTheMeterFeedBecomeMeterBytes) {
  struct Case {
    float left;
    float right;
    std::uint8_t mackie;  // the step of the louder side
    std::uint8_t hui_left;
    std::uint8_t hui_right;
  };
  // Peaks are linear: 0.5 is 20 * log10(0.5), about -6 dB. The Mackie has one meter a strip and
  // shows the louder side, the HUI shows both, so 0.02 and 0.6 give 9 on the first and 3 and 9 on
  // the second.
  const std::vector<Case> cases{
      {1.0f, 1.0f, 12, 12, 12},  // 0 dB
      {0.5f, 0.05f, 8, 8, 4},    // -6 and -26 dB
      {0.02f, 0.6f, 9, 3, 9},    // -34 and -4.4 dB
      {0.0005f, 0.0f, 0, 0, 0},  // below -60 dB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    Playing p;
    const davud_model::TrackId vox{p.vox};
    // Replaces the meter source for this app and gives the same peaks in every frame, stopped or
    // playing. Darkness while stopped therefore comes from the transport and not from missing
    // levels.
    p.app->passes->take_meters = [&](auto& strips, auto&) {
      strips[vox].peak_left = c.left;
      strips[vox].peak_right = c.right;
    };
    for (const auto& m : of_kind(p.frames(30), 0xD0)) {
      // The lower four bits are the meter step; the upper four name the strip.
      EXPECT_EQ(m[1] & 0x0F, 0) << "stopped, the meters stay dark";
    }
    p.run("transport.play", {{"from", 0}});
    p.frames(60);
    // Twenty frames are a third of a second, longer than the quarter second between repeats, so at
    // least one repeat must fall among them.
    const auto mackie = of_kind(p.frames(20), 0xD0);
    const auto hui = of_kind(p.to("HUI Out"), 0xA0);
    if (c.mackie == 0) {
      // A level that stays at step 0 is no change from the dark meter, so nothing at all is sent.
      EXPECT_TRUE(mackie.empty());
      EXPECT_TRUE(hui.empty());
    } else {
      ASSERT_FALSE(mackie.empty()) << "a sounding meter is sent again every quarter second";
      EXPECT_EQ(mackie.back(), (Bytes{0xD0, c.mackie}));
      ASSERT_GE(hui.size(), 2u);
      // The HUI gets two messages for a strip, left and then right, and 0x10 marks the right side:
      // step 9 on the right is sent as 0x19.
      EXPECT_EQ(hui[hui.size() - 2], (Bytes{0xA0, 0x00, c.hui_left}));
      EXPECT_EQ(hui.back(), (Bytes{0xA0, 0x00, static_cast<std::uint8_t>(0x10 + c.hui_right)}));
    }
    p.run("transport.stop");
    const auto stopped = of_kind(p.frames(3), 0xD0);
    if (c.mackie != 0) {
      // Comparing the whole list shows that the zero is sent once and that no falling steps come
      // before it.
      EXPECT_EQ(stopped, (std::vector<Bytes>{{0xD0, 0x00}})) << "stopped, the meter falls to silence at once";
      EXPECT_EQ(of_kind(p.to("HUI Out"), 0xA0), (std::vector<Bytes>{{0xA0, 0x00, 0x00}, {0xA0, 0x00, 0x10}}));
    } else {
      EXPECT_TRUE(stopped.empty());
    }
    // Thirty frames are half a second, so a repeat every quarter second would have shown here;
    // only sounding meters are repeated.
    EXPECT_TRUE(of_kind(p.frames(30), 0xD0).empty()) << "and stays silent without being sent again";
  }
}

}  // namespace desk_glue_cases
