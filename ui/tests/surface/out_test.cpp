// What the strips, lights and counter show, and how text is folded for the
// surfaces' displays.

#include "davud/ui/surface/out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/ui/surface/keys.h"
#include "surface_fake_host.h"

namespace out_test_cases {

namespace surface = davud_ui::surface;
namespace out = davud_ui::surface::out;
using surface_test::FakeHost;
using surface_test::TrackKind;

// Bundles what the surface functions need. The scene is declared last because members are built in
// that order and it is made from the other three. Tests change host, prefs and live after that
// point and expect the scene to show the change, so it has to work on these very objects.
struct Stage {
  FakeHost host;
  surface::Prefs prefs;
  surface::Live live;
  surface::Scene scene{host, prefs, live, 5.0};
  Stage() { prefs.devices = {{.input = "In", .output = "Out"}}; }
};

// chars counts from the right, with index 0 the last digit, so the text is put together from 9
// down to 0 to read as on the display.
std::string counter(const out::CounterText& c) {
  std::string text;
  for (int k = 9; k >= 0; --k) text.push_back(c.chars[k]);
  return text;
}

// A new session where the old one was (the engine frees a merged step's
// session and makes the next in its place) is looked up anew, not through
// the old session's tracks.
TEST(SurfaceShow, StripsFollowANewSessionAtTheSameAddress) {
  Stage stage;
  stage.host.add(1, TrackKind::Audio, "Kick");
  // This first look is needed so that the scene has already resolved the old session's tracks
  // before the swap.
  ASSERT_EQ(out::strip(stage.scene, 0, 0, false).name, "Kick");
  const auto old = stage.host.the_session;  // keeps the old tracks alive, as an undo step would
  davud_model::session::Session fresh = old;
  fresh.tracks.clear();
  // Assigning into the same member keeps the address, and the new track takes id 1 again. Address
  // and id thus look unchanged, and the name alone tells whether the lookup was made anew.
  stage.host.the_session = fresh;
  stage.host.add(1, TrackKind::Audio, "Snare");
  ++stage.host.revision;
  EXPECT_EQ(out::strip(stage.scene, 0, 0, false).name, "Snare");
}

TEST(SurfaceShow, FoldKeepsWhatADisplayCanShow) {
  // Accented letters fall back to their base letter, control characters vanish, and whatever else
  // cannot be shown becomes one blank per character. Two three-byte characters therefore give two
  // blanks, where mcu::display would spend six cells on them, so folding has to come first to keep
  // columns in place. A stray byte that is not valid UTF-8 also counts as one blank.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Caf\u00E9 \u00D1and\u00FA", "Cafe Nandu"}, {"a\tb", "ab"},        {"\u65E5\u672C", "  "},
      {"\u00C6\u00DF\u00FF", " s "},                {"\x7F\xC2\x85x", "x"}, {"\xFF", " "},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(out::fold(in), want) << in;
}

TEST(SurfaceShow, StripTextsFollowTheKnobMode) {
  struct Case {
    const char* name;
    float pan;
    float trim_db;
    float volume_db;
    surface::KnobMode knob;
    bool flip;
    bool name_value;
    std::string text;
  };
  using Is = surface::KnobMode::Is;
  // Pan is written in whole percent, so 0.25 reads "R 25" and 0.004 rounds to 0 and shows the
  // centre sign. With flip on, the text turns to the volume even though the knob mode is still
  // Pan, and -144 dB is written as "-inf". With name_value on, the name of the knob mode replaces
  // the value: send slot 2 is "Send C".
  const std::vector<Case> cases{
      {"hard left", -1.0f, 0, 0, {Is::Pan, 0}, false, false, "L100"},
      {"centre", 0.0f, 0, 0, {Is::Pan, 0}, false, false, "<C>"},
      {"almost centre", 0.004f, 0, 0, {Is::Pan, 0}, false, false, "<C>"},
      {"quarter right", 0.25f, 0, 0, {Is::Pan, 0}, false, false, "R 25"},
      {"trim at 0 dB", 0, 0.0f, 0, {Is::InputTrim, 0}, false, false, "+0.0"},
      {"trim at the bottom", 0, -24.0f, 0, {Is::InputTrim, 0}, false, false, "-24.0"},
      {"flip shows the volume", 0, 0, -24.0f, {Is::Pan, 0}, true, false, "-24.0"},
      {"flip at the top", 0, 0, 12.0f, {Is::Pan, 0}, true, false, "+12.0"},
      {"flip at the bottom", 0, 0, -144.0f, {Is::Pan, 0}, true, false, "-inf"},
      {"name and value", 0, 0, 0, {Is::Send, 2}, false, true, "Send C"},
  };
  for (const auto& c : cases) {
    Stage stage;
    auto& track = stage.host.add(10, TrackKind::Audio);
    track.mixer.pan = {c.pan};
    track.mixer.trim_db = c.trim_db;
    track.mixer.volume_db = c.volume_db;
    stage.live.knob = c.knob;
    stage.live.flip = c.flip;
    stage.live.name_value = c.name_value;
    const auto strip = out::strip(stage.scene, 0, 0, false);
    EXPECT_EQ(strip.text, c.text) << c.name;
  }
  Stage stage;
  // Pan runs from -1 to 1 and the fader from 0 to 1, so hard left puts the flipped fader at the
  // very bottom.
  stage.host.add(10, TrackKind::Audio).mixer.pan = {-1.0f};
  stage.live.flip = true;
  EXPECT_FLOAT_EQ(out::strip(stage.scene, 0, 0, false).fader, 0.0f) << "flip: the fader shows the pan";
  // There is one track, so strip 1 has nothing to show. It still gets definite values that clear
  // the hardware: ring 2 is the mode for which mcu::ring sends a dark ring, and -144 dB gives
  // meter step 0.
  const auto blank = out::strip(stage.scene, 0, 1, false);
  EXPECT_FALSE(blank.track);
  EXPECT_EQ(blank.ring, 2);
  EXPECT_EQ(blank.meter_left, -144.0f);
}

TEST(SurfaceShow, CounterInTimeAndInBars) {
  Stage stage;
  // While stopped, the counter shows the start of the selection. 90.5 s is 0 hours, 1 minute, 30
  // seconds and 500 thousandths, filling fields three, two, two and three places wide: "  0",
  // "01", "30", "500".
  stage.host.the_session.edit.selection = {static_cast<std::int64_t>(90.5 * 48000), 0};
  stage.live.smpte = true;
  const auto time = out::counter_text(stage.scene);
  EXPECT_EQ(counter(time), "  00130500");
  EXPECT_EQ(time.chars[0], '0');
  EXPECT_TRUE(time.dots[2] && time.dots[4] && time.dots[6]);
  EXPECT_FALSE(time.dots[0] || time.dots[3] || time.dots[9]);
  stage.live.smpte = false;
  // Bars, beats and sixteenths count from 1 and the rest from 0, so the very start reads 1, 1, 1,
  // 000 in the same field widths.
  stage.host.the_session.edit.selection = {0, 0};
  EXPECT_EQ(counter(out::counter_text(stage.scene)), "  1 1 1000");
  // From here on the host's position counts, while the selection still points at 0. Five beats of
  // 24000 are one bar of four and one beat more, and 6000 is a quarter of a beat, so the sixteenth
  // is the second.
  stage.host.is_playing = true;
  stage.host.position = 24000 * 5 + 6000;  // bar 2 beat 2, a sixteenth in
  EXPECT_EQ(counter(out::counter_text(stage.scene)), "  2 2 2000");
}

TEST(SurfaceShow, LightsFollowTheTransportAndModes) {
  Stage stage;
  // A key that is absent from the list also comes back as Off, so an Off result alone does not
  // show that the light is sent. The size check below guards the list itself.
  auto lit = [&](surface::Key key) {
    for (const auto& [k, state] : out::lights(stage.scene)) {
      if (k == key) return state;
    }
    return out::Lit::Off;
  };
  using surface::KeyKind;
  EXPECT_EQ(out::lights(stage.scene).size(), 40u);
  EXPECT_EQ(lit({KeyKind::Record}), out::Lit::Off);
  // An armed track makes Record blink while nothing is being recorded; once recording runs, the
  // light is steady.
  stage.host.add(10, TrackKind::Audio).mixer.record_arm = true;
  EXPECT_EQ(lit({KeyKind::Record}), out::Lit::Blink);
  stage.host.is_recording = true;
  EXPECT_EQ(lit({KeyKind::Record}), out::Lit::On);
  EXPECT_EQ(lit({KeyKind::View, 7}), out::Lit::On) << "view 0 lights View 7";
  // View n lights the key numbered n - 1, and view 0, having no key before it, takes the last one.
  // Moving from view 0 to 1 must therefore also put View 7 out.
  stage.live.bank.view = 1;
  EXPECT_EQ(lit({KeyKind::View, 0}), out::Lit::On);
  EXPECT_EQ(lit({KeyKind::View, 1}), out::Lit::Off);
  EXPECT_EQ(lit({KeyKind::View, 7}), out::Lit::Off);
  auto& touch = stage.host.add(11, TrackKind::Audio);
  // One mode lights two keys here, as TouchLatch counts for both AutoTouch and AutoLatch. The
  // video track stands first in the selection but must not add a light of its own, so AutoRead
  // stays dark.
  touch.mixer.automation_mode = davud_model::automation::AutomationMode::TouchLatch;
  stage.host.add(12, TrackKind::Video);
  stage.host.the_session.edit.selected_tracks = {davud_model::TrackId{12}, davud_model::TrackId{11}};
  EXPECT_EQ(lit({KeyKind::AutoTouch}), out::Lit::On);
  EXPECT_EQ(lit({KeyKind::AutoLatch}), out::Lit::On);
  EXPECT_EQ(lit({KeyKind::AutoRead}), out::Lit::Off);
}

TEST(SurfaceKeys, ModesViewsAndBanks) {
  Stage stage;
  // Odd ids are VCA tracks and even ids audio tracks, so a view that filters by kind shows up as
  // ids two apart.
  for (std::uint64_t id = 10; id < 40; ++id) stage.host.add(id, id % 2 ? TrackKind::Vca : TrackKind::Audio);
  auto press = [&](surface::Key key) {
    surface::keys::event(stage.scene, 0, surface::KeyPressed{key, true}, std::nullopt);
    surface::keys::event(stage.scene, 0, surface::KeyPressed{key, false}, std::nullopt);
  };
  using surface::KeyKind;
  // The first press enters send mode at slot 0 and does not advance it. Ten more go through slots
  // 1 to 9 and back to 0, so there are ten slots.
  press({KeyKind::AssignSend});
  EXPECT_EQ(stage.live.knob, (surface::KnobMode{surface::KnobMode::Is::Send, 0}));
  for (int i = 0; i < 10; ++i) press({KeyKind::AssignSend});
  EXPECT_EQ(stage.live.knob.send, 0) << "eleven presses come round to slot 0";
  // A bank is the eight strips of the one device, whereas ChannelRight further down moves by a
  // single track.
  press({KeyKind::BankRight});
  EXPECT_EQ(stage.live.bank.first, 8u);
  // Changing the view starts again at the first track, as the old offset of 8 counted tracks of
  // the former view. View 5 shows the VCA tracks, so strip 0 is 11, and one channel to the right
  // is 13, not 12.
  press({KeyKind::View, 5});
  EXPECT_EQ(stage.live.bank.view, 5);
  EXPECT_EQ(stage.live.bank.first, 0u);
  EXPECT_EQ(surface::strip_track(stage.scene.seen(), 0, 0), davud_model::TrackId{11});
  press({KeyKind::ChannelRight});
  EXPECT_EQ(surface::strip_track(stage.scene.seen(), 0, 0), davud_model::TrackId{13});
  // Markers down, two steps forward, up: no new marker.
  surface::keys::event(stage.scene, 0, surface::KeyPressed{{KeyKind::Markers}, true}, std::nullopt);
  // With Markers held down, Forward steps to the next marker instead of moving the transport, and
  // its use marks the hold as spent.
  press({KeyKind::Forward});
  press({KeyKind::Forward});
  surface::keys::event(stage.scene, 0, surface::KeyPressed{{KeyKind::Markers}, false}, std::nullopt);
  // Pressed and released with nothing in between, the same key adds a marker, which is the last id
  // in the list.
  press({KeyKind::Markers});
  std::vector<std::string> ids;
  for (const auto& ran : stage.host.ran) ids.push_back(ran.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"markers.next", "markers.next", "markers.add"}));
}

TEST(SurfaceKeys, OptionRecDisarmsEverythingAndBarsLocate) {
  Stage stage;
  stage.host.add(10, TrackKind::Audio);
  stage.host.add(11, TrackKind::Aux);
  stage.host.add(12, TrackKind::Instrument);
  using surface::KeyKind;
  surface::keys::event(stage.scene, 0, surface::KeyPressed{{KeyKind::Option}, true}, std::nullopt);
  // Strip 7 has no track, which shows that with Option held the strip does not matter. The command
  // goes to the tracks that can be armed, so the aux track 11 is missing from it, and the value is
  // false because this combination disarms.
  surface::keys::event(stage.scene, 0, surface::KeyPressed{{KeyKind::Rec, 7}, true}, std::nullopt);
  surface::keys::event(stage.scene, 0, surface::KeyPressed{{KeyKind::Option}, false}, std::nullopt);
  ASSERT_EQ(stage.host.ran.size(), 1u);
  EXPECT_EQ(stage.host.ran[0].params.dump(), R"({"tracks":[10,12],"value":false})");
  struct Case {
    std::int64_t playhead;
    KeyKind key;
    std::int64_t at;
  };
  const std::int64_t bar = 96000;  // 4/4 at 120 BPM, 48 kHz
  // Left goes to the start of the current bar, and one bar further back if the playhead is already
  // there: 2 * bar + 100 gives 2 * bar, while 2 * bar itself gives bar. Right goes to the next bar
  // line, and Left within the first bar ends at 0.
  const std::vector<Case> cases{
      {2 * bar + 24000, KeyKind::Right, 3 * bar},
      {2 * bar, KeyKind::Left, bar},
      {2 * bar + 100, KeyKind::Left, 2 * bar},
      {100, KeyKind::Left, 0},
  };
  for (const auto& c : cases) {
    // The commands pile up in ran, so it is emptied first; otherwise the size check would fail
    // from the second case on.
    stage.host.ran.clear();
    stage.host.the_session.edit.playhead = c.playhead;
    surface::keys::event(stage.scene, 0, surface::KeyPressed{{c.key}, true}, std::nullopt);
    ASSERT_EQ(stage.host.ran.size(), 1u);
    EXPECT_EQ(stage.host.ran[0].params["at"], c.at) << c.playhead;
  }
}

}  // namespace out_test_cases
