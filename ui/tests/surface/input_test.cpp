// The per-frame surface pass driven through the gate, as the MIDI port
// threads feed it, against a recording host.

#include "davud/ui/surface/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "davud/model/mixer_fader.h"
#include "davud/ui/surface/hui.h"
#include "davud/ui/surface/mcu.h"
#include "surface_fake_host.h"

namespace input_test_cases {

namespace surface = davud_ui::surface;
using surface_test::FakeHost;
using surface_test::Json;
using surface_test::Ran;
using surface_test::TrackKind;
using Bytes = std::vector<std::uint8_t>;

// A session with two surfaces, a master and twenty audio tracks with ids 10 to 29. The console
// order leaves out the master, so strip 0 of the first bank is track 10 and strip 1 is track 11,
// which the expected ids and merge keys rely on.
struct Rig {
  FakeHost host;
  surface::Station station;
  double now = 10.0;

  Rig() {
    station.prefs.devices = {{.kind = surface::Kind::Mackie, .input = "Surface In", .output = "Surface Out"},
                             {.kind = surface::Kind::Hui, .input = "HUI In", .output = "HUI Out"}};
    host.add(1, TrackKind::Master, "Master");
    for (std::uint64_t id = 10; id < 30; ++id) host.add(id, TrackKind::Audio);
    // The first frames set the units up and send the whole state, a few
    // dozen items a frame.
    for (int i = 0; i < 40; ++i) frame();
    // Drops what the setup frames sent and ran, so a test sees just the effects of its own
    // messages.
    host.sent.clear();
    host.ran.clear();
  }
  // Queues a message as a port thread would; nothing runs until the next frame. `at` is the
  // playhead position reported for the message, and nullopt means there is none.
  void play(const std::string& port, Bytes bytes, std::optional<std::uint64_t> at = std::nullopt) {
    station.gate->take(port, bytes, [&] { return at; });
  }
  // Time moves before the pass, so afterwards `now` is the very time that pass saw and can be used
  // to ask about holds.
  void frame(double step = 1.0 / 60) {
    now += step;
    surface::input(station, host, now);
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& ran : host.ran) out.push_back(ran.id);
    return out;
  }
};

TEST(SurfacePass, FaderMovesAreMergedIntoOneStep) {
  Rig rig;
  // 0xE1 is pitch bend on the second channel, meaning strip 1, with the low seven bits first. All
  // three moves reach the host, and the shared merge key is what lets them count as one step.
  for (std::uint8_t v : {0x20, 0x30, 0x40}) rig.play("Surface In", Bytes{0xE1, 0x00, v});
  rig.frame();
  ASSERT_EQ(rig.host.ran.size(), 3u);
  for (const auto& ran : rig.host.ran) {
    EXPECT_EQ(ran.id, "mix.volume");
    EXPECT_EQ(ran.merge_key, "fader:11") << "strip 1 of the first bank is the second console track";
    EXPECT_EQ(ran.params["track"], 11);
  }
  const float last = rig.host.ran.back().params["db"].get<float>();
  EXPECT_NEAR(last, davud_model::mixer::fader_pos_to_db(0x40 * 128 / 16383.0f), 1e-4);
  // No touch message was sent, so the move alone has to take hold of the volume.
  EXPECT_TRUE(rig.station.live.holds(davud_model::TrackId{11}, "volume", rig.now));
}

TEST(SurfacePass, KeysRunTheirCommands) {
  struct Case {
    const char* name;
    std::string port;
    std::vector<Bytes> messages;
    std::vector<std::string> ids;
  };
  const Bytes mmc_stop{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7};
  // An empty id list means that no command may run. The play case sends press and release, and its
  // single id shows that the release runs nothing.
  const std::vector<Case> cases{
      {"play", "Surface In", {{0x90, 0x5E, 0x7F}, {0x90, 0x5E, 0x00}}, {"transport.play"}},
      {"stop", "Surface In", {{0x90, 0x5D, 0x7F}}, {"transport.stop"}},
      {"record", "Surface In", {{0x90, 0x5F, 0x7F}}, {"transport.record"}},
      {"mute strip 2", "Surface In", {{0x90, 0x12, 0x7F}}, {"mix.mute"}},
      {"solo strip 0", "Surface In", {{0x90, 0x08, 0x7F}}, {"mix.solo"}},
      {"select strip 3", "Surface In", {{0x90, 0x1B, 0x7F}}, {"edit.select"}},
      {"f7 is undo", "Surface In", {{0x90, 60, 0x7F}}, {"edit.undo"}},
      {"foot 1 is play/stop", "Surface In", {{0x90, 102, 0x7F}}, {"transport.toggle"}},
      {"hui play", "HUI In", {{0xB0, 0x0F, 0x0E}, {0xB0, 0x2F, 0x44}}, {"transport.play"}},
      {"hui mute strip 3", "HUI In", {{0xB0, 0x0F, 0x03}, {0xB0, 0x2F, 0x42}}, {"mix.mute"}},
      {"MMC from a keyboard", "Keys", {mmc_stop}, {"transport.stop"}},
      {"MMC from a surface port", "Surface In", {mmc_stop}, {"transport.stop"}},
      {"jog", "Surface In", {{0xB0, 0x3C, 0x01}}, {"transport.locate"}},
      {"knob", "Surface In", {{0xB0, 0x10, 0x41}}, {"mix.pan"}},
      {"bank right changes no session", "Surface In", {{0x90, 0x2F, 0x7F}}, {}},
      {"a keyboard's notes are not the surface's", "Keys", {{0x90, 60, 100}}, {}},
  };
  for (const auto& c : cases) {
    // Each case needs its own rig, because a bank change or a held key would alter what the next
    // messages mean.
    Rig rig;
    for (const auto& bytes : c.messages) rig.play(c.port, bytes);
    rig.frame();
    EXPECT_EQ(rig.ids(), c.ids) << c.name;
  }
}

TEST(SurfacePass, MachineControlLocatesAtThirtyFramesASecond) {
  Rig rig;
  // The low five bits of 0x21 are hour 1, followed by 2 minutes, 3 seconds and frame 0x0F. That is
  // 3723 s plus 15/30 s, and 3723.5 * 48000 = 178728000. Reading the frames at 25 a second would
  // give 178732800 instead.
  rig.play("Keys", Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21, 0x02, 0x03, 0x0F, 0x00, 0xF7});
  rig.play("Keys", Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x07, 0xF7});  // record exit while not recording
  rig.play("Keys", Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x08, 0xF7});  // record pause: nothing
  rig.frame();
  ASSERT_EQ(rig.host.ran.size(), 1u);
  EXPECT_EQ(rig.host.ran[0], (Ran{"transport.locate", Json{{"at", 178728000}}, ""}));
  // The earlier locate is left in `ran`, so a count that stays at 1 proves that the stop added
  // nothing.
  rig.station.prefs.mmc = false;
  rig.play("Keys", Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  rig.frame();
  EXPECT_EQ(rig.host.ran.size(), 1u) << "MMC off: the gate passes it on and nothing runs";
}

TEST(SurfacePass, JogWhileStoppedKeepsMovingInsideASelection) {
  Rig rig;
  // The playhead starts inside the selection and away from its start. Were each click counted from
  // the selection's start at 48000, every locate would land on 72000 and the jog would be stuck;
  // counted from the playhead, the clicks give 96000, 120000 and 144000.
  rig.host.the_session.edit.selection = {48000, 480000};
  rig.host.the_session.edit.playhead = 72000;
  for (int click = 0; click < 3; ++click) {
    rig.play("Surface In", Bytes{0xB0, 0x3C, 0x01});
    rig.frame();
    ASSERT_EQ(rig.host.ran.size(), 1u);
    const auto at = rig.host.ran.back().params["at"].get<std::int64_t>();
    EXPECT_EQ(at, 72000 + 24000 * (click + 1)) << "click " << click;
    rig.host.the_session.edit.playhead = at;  // what the locate does
    rig.host.ran.clear();
  }
}

TEST(SurfacePass, TouchHoldsUntilReleased) {
  Rig rig;
  const davud_model::TrackId track{10};
  rig.play("Surface In", Bytes{0x90, 0x68, 0x7F});  // touch strip 0
  rig.frame();
  // Asking 100 seconds ahead shows that a touched fader's hold doesn't run out by itself, so only
  // the release message ends it.
  EXPECT_TRUE(rig.station.live.holds(track, "volume", rig.now + 100));
  rig.play("Surface In", Bytes{0x90, 0x68, 0x00});
  rig.frame();
  EXPECT_TRUE(rig.station.live.hands.empty());
}

TEST(SurfacePass, WindStepsGrowWhileTheKeyIsHeld) {
  Rig rig;
  rig.play("Surface In", Bytes{0x90, 0x5C, 0x7F});  // forward down
  // A step of zero lets the pass see the key go down without using up any of the six seconds that
  // follow.
  rig.frame(0.0);
  std::vector<double> seconds;
  for (int i = 0; i < 300; ++i) rig.frame(0.02);  // 6 seconds
  for (const auto& ran : rig.host.ran) {
    EXPECT_EQ(ran.id, "transport.fast_forward");
    seconds.push_back(ran.params["seconds"].get<double>());
  }
  ASSERT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.front(), 0.5);
  EXPECT_EQ(seconds.back(), 8.0);
  EXPECT_NE(std::find(seconds.begin(), seconds.end(), 2.0), seconds.end());
  const auto steps = rig.host.ran.size();
  rig.play("Surface In", Bytes{0x90, 0x5C, 0x00});
  rig.frame();
  rig.frame(0.5);
  EXPECT_EQ(rig.host.ran.size(), steps) << "release stops at once";
}

TEST(SurfacePass, FeedbackGoesOutOnlyWhenItChanges) {
  // No Rig here, since its constructor uses up and clears the first refresh, which is what this
  // test looks at.
  FakeHost host;
  host.add(1, TrackKind::Master, "Master");
  host.add(10, TrackKind::Audio, "Kick Drum");
  surface::Station station;
  station.prefs.devices = {{.kind = surface::Kind::Mackie, .input = "Surface In", .output = "Surface Out"}};
  station.prefs.meters = false;
  surface::input(station, host, 1.0);
  EXPECT_LE(host.sent.size(), 16u + 8u) << "a whole refresh is spread over frames (16 items and the 8 meters)";
  for (int i = 1; i < 20; ++i) surface::input(station, host, 1.0 + i / 100.0);
  const auto first = host.sent;
  ASSERT_FALSE(first.empty());
  const auto has = [&](const Bytes& bytes) {
    return std::any_of(first.begin(), first.end(), [&](const auto& m) { return m.first == "Surface Out" && m.second == bytes; });
  };
  const float zero_db = davud_model::mixer::fader_db_to_pos(0.0f);
  EXPECT_TRUE(has(surface::mcu::fader(0, zero_db)));
  EXPECT_TRUE(has(surface::mcu::fader(1, 0.0f))) << "a blank strip's fader goes down";
  EXPECT_TRUE(has(surface::mcu::ring(0, 0, 0.0f)));
  // A strip's cell is 7 characters wide, so the name is cut to 6 and a space keeps it apart from
  // its neighbour. The second row starts at 8 * 7 = 56.
  EXPECT_TRUE(has(surface::mcu::display(surface::mcu::model_main, 0, "Kick D ")));
  EXPECT_TRUE(has(surface::mcu::display(surface::mcu::model_main, 56, "<C>    ")));
  // The digits take letters as their ASCII code less 0x40: P is 0x50 and goes out as 0x10, N is
  // 0x4E and goes out as 0x0E.
  EXPECT_TRUE(has(Bytes{0xB0, 0x4B, 0x10}) && has(Bytes{0xB0, 0x4A, 0x0E})) << "P and N";
  EXPECT_TRUE(has(Bytes{0x90, 0x5D, 0x7F})) << "stop is lit";
  host.sent.clear();
  surface::input(station, host, 1.2);
  EXPECT_TRUE(host.sent.empty()) << "an unchanged frame sends nothing";
  // Index 1 is the audio track, as the master was added first. Comparing the whole list afterwards
  // also proves that nothing besides the mute light was sent again.
  host.the_session.tracks.mut(1).mixer.mute = true;
  surface::input(station, host, 1.3);
  EXPECT_EQ(host.sent, (std::vector<std::pair<std::string, Bytes>>{{"Surface Out", {0x90, 0x10, 0x7F}}}));
}

TEST(SurfacePass, LearnedControllersPickUpAndAnswer) {
  FakeHost host;
  host.add(10, TrackKind::Audio).mixer.volume_db = -24.0f;  // fader position 0.25
  host.the_session.edit.selected_tracks = {davud_model::TrackId{10}};
  surface::Station station;
  station.prefs.bindings = {{.port = "Keys", .msg = {surface::learn::MsgKind::Cc, 0, 7}},
                            {.port = "Keys", .msg = {surface::learn::MsgKind::Cc, 16, 7}, .action = "mute"}};
  surface::input(station, host, 1.0);
  // A position of 0.25 is 31.75 of 127, which rounds to 32.
  EXPECT_EQ(host.sent, (std::vector<std::pair<std::string, Bytes>>{{"Keys Out", {0xB0, 7, 32}}}))
      << "the volume's answer; the binding on channel 17 answers nothing";
  const auto cc = [&](std::uint8_t value) {
    EXPECT_TRUE(station.gate->take("Keys", Bytes{0xB0, 7, value}));
  };
  // 115 is about 0.91 and lies far from 0.25, while 33 is about 0.26 and catches the level. Once
  // caught, 40 is applied directly, which makes two commands in the second pass.
  cc(115);  // far above the level: not caught
  surface::input(station, host, 1.1);
  EXPECT_TRUE(host.ran.empty());
  cc(33);  // within reach of 0.25: caught
  cc(40);
  surface::input(station, host, 1.2);
  ASSERT_EQ(host.ran.size(), 2u);
  EXPECT_EQ(host.ran[1].id, "mix.volume");
  EXPECT_EQ(host.ran[1].merge_key, "fader:10");
  EXPECT_NEAR(host.ran[1].params["db"].get<float>(), davud_model::mixer::fader_pos_to_db(40 / 127.0f), 1e-4);
  EXPECT_FALSE(station.gate->take("Keys", Bytes{0xB0, 8, 1})) << "an unbound controller is played";
}

TEST(SurfacePass, LearningCatchesTheFirstMessage) {
  FakeHost host;
  surface::Station station;
  station.live.learning.listening = true;
  // The action has to be set before the message comes in, because the suggested reading depends on
  // it: for a volume, a first value of 65 suggests Relative64.
  station.live.learning.pending.action = "volume";
  surface::input(station, host, 1.0);
  EXPECT_TRUE(station.gate->take("Keys", Bytes{0xB0, 21, 65}));
  surface::input(station, host, 1.1);
  EXPECT_FALSE(station.live.learning.listening);
  EXPECT_EQ(station.live.learning.pending.port, "Keys");
  EXPECT_EQ(station.live.learning.pending.msg, (surface::learn::Msg{surface::learn::MsgKind::Cc, 0, 21}));
  EXPECT_EQ(station.live.learning.pending.reads, surface::learn::Reads::Relative64);
  ASSERT_FALSE(station.live.heard.empty());
  EXPECT_EQ(station.live.heard.back().port, "Keys");
}

TEST(SurfacePass, AutomationPointsOnlyWhilePlaying) {
  Rig rig;
  // This move comes while stopped and must not turn up later either, as the write checked below
  // holds just the two points from playback.
  rig.play("Surface In", Bytes{0xE0, 0x00, 0x40}, 1000);
  rig.frame();
  EXPECT_TRUE(rig.host.written.empty());
  rig.host.is_playing = true;
  rig.play("Surface In", Bytes{0xE0, 0x00, 0x40}, 2000);
  rig.play("Surface In", Bytes{0xE0, 0x00, 0x50}, 2400);
  rig.frame();
  // Both moves of the frame go out in one write, each at its own position rather than the frame's.
  // The first repeats the value 0x40 and still makes a point.
  ASSERT_EQ(rig.host.written.size(), 1u);
  EXPECT_EQ(std::get<1>(rig.host.written[0]), "volume");
  EXPECT_EQ(std::get<3>(rig.host.written[0]).size(), 2u);
  EXPECT_EQ(std::get<3>(rig.host.written[0])[1].first, 2400u);
}

}  // namespace input_test_cases
