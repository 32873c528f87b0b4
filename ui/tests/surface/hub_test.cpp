// The live MIDI path of the port threads: what reaches the tracks, what the
// monitor and a recording get, and what the surfaces keep for themselves.

#include "davud/ui/midi_in/hub.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hub_test_cases {

namespace midi_in = davud_ui::midi_in;
using davud_model::TrackId;
using Bytes = std::vector<std::uint8_t>;

// Stands in for the player and logs what the hub sends, in order, as text. A velocity of 0 in a
// play line is a release. The tests move position and wraps by hand to act as the transport, as
// neither advances by itself.
class FakeOut final : public midi_in::Out {
public:
  std::vector<std::string> log;
  std::int64_t position = 1000;
  std::int64_t wraps = 0;  // how far the loop has sent `position` back
  void play(TrackId track, std::uint8_t note, std::uint8_t velocity) override {
    log.push_back("play " + std::to_string(track.value) + " " + std::to_string(note) + " " + std::to_string(velocity));
  }
  void midi(TrackId track, std::array<std::uint8_t, 3> bytes) override {
    log.push_back("midi " + std::to_string(track.value) + " " + std::to_string(bytes[0]) + " " +
                  std::to_string(bytes[1]) + " " + std::to_string(bytes[2]));
  }
  std::optional<std::int64_t> heard() const override { return position; }
  std::int64_t wrapped() const override { return wraps; }
};

TEST(MidiSaid, MessagesSummarised) {
  using K = midi_in::Said::Kind;
  // Missing data bytes read as 0, so a note-on cut short to 0x90, 60 has velocity 0 and counts as
  // a note-off. Release velocity is discarded: 20 becomes 0. A bend joins two 7-bit halves, low
  // one first, and subtracts the centre: 0x7F and 0x7F give 16383 - 8192 = 8191. Status keeps the
  // whole first byte, even when it is really a data byte such as 0x40.
  const std::vector<std::pair<Bytes, midi_in::Said>> cases{
      {{0x90, 60, 100}, {K::NoteOn, 60, 100}},  {{0x90, 60, 0}, {K::NoteOff, 60, 0}},
      {{0x90, 60}, {K::NoteOff, 60, 0}},        {{0x90}, {K::NoteOff, 0, 0}},
      {{0x85, 61, 20}, {K::NoteOff, 61, 0}},    {{0xB3, 7, 99}, {K::Control, 7, 99}},
      {{0xE0, 0, 0}, {K::Bend, 0, -8192}},      {{0xE0, 0x7F, 0x7F}, {K::Bend, 0, 8191}},
      {{0xC0, 5}, {K::Status, 0xC0, 0}},        {{0x40}, {K::Status, 0x40, 0}},
      {{0xF8}, {K::Status, 0xF8, 0}},
  };
  for (const auto& [bytes, said] : cases) EXPECT_EQ(midi_in::Said::of(bytes), said) << int(bytes[0]);
}

TEST(MidiSaid, MonitorTexts) {
  // Octaves start at -2, so note 60 is 60 / 12 - 2 = 3, hence C3, and 127 is G8. The pedal counts
  // as down from 64 upwards. A centred bend is 0x40 << 7 = 8192, less 8192, shown as +0.
  const std::vector<std::pair<Bytes, std::string>> cases{
      {{0x90, 60, 100}, "C3  \u00b7  100"},     {{0x90, 0, 1}, "C-2  \u00b7  1"},
      {{0x90, 127, 127}, "G8  \u00b7  127"},    {{0x91, 61, 64}, "C#3  \u00b7  64"},
      {{0x80, 70, 30}, "A#3  \u00b7  off"},     {{0x90, 59, 0}, "B2  \u00b7  off"},
      {{0xB0, 1, 64}, "Modulation  \u00b7  64"}, {{0xB0, 64, 64}, "Sustain  \u00b7  down"},
      {{0xB0, 64, 63}, "Sustain  \u00b7  up"},  {{0xB2, 7, 99}, "CC 7  \u00b7  99"},
      {{0xE0, 0x00, 0x40}, "Pitch bend  \u00b7  +0"}, {{0xE0, 0, 0}, "Pitch bend  \u00b7  -8192"},
      {{0xE0, 0x7F, 0x7F}, "Pitch bend  \u00b7  +8191"}, {{0xF8}, "Status F8"},
      {{0xC0, 5}, "Status C0"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(midi_in::Said::of(bytes).text(), text) << int(bytes[0]);
}

// A hub wired to a fake player that stays the same across calls of setup. That matters because
// publishing the same player keeps held notes, whereas a different one makes the hub forget them.
struct Bench {
  midi_in::Hub hub;
  std::shared_ptr<FakeOut> out = std::make_shared<FakeOut>();
  void setup(std::vector<TrackId> tracks, bool recording = false, std::vector<std::string> off = {}) {
    // Tracks and player are published before the take starts, so the take's first message already
    // finds them in place.
    hub.publish({std::move(tracks), std::move(off), out, {}});
    if (recording) {
      hub.start_take();
    } else {
      // Also reached when no take is running, where end_take just returns false.
      hub.end_take();
    }
  }
  void say(Bytes bytes, const std::string& port = "Keys") { hub.message(port, bytes); }
};

TEST(MidiHub, KeysReachTheTracksTheirNotesWentTo) {
  struct Case {
    const char* name;
    std::vector<Bytes> messages;
    std::vector<std::string> log;
  };
  // Notes on channel 0 go out through play, while other channels keep their status byte and go out
  // through midi: 0x93 is logged as 147. The pedal and all-notes-off are acted on by the hub
  // itself, so neither controller 64 nor 123 shows up in a log. A repeated note-on first releases
  // the sounding note on both tracks, then strikes it again.
  const std::vector<Case> cases{
      {"note on and off", {{0x90, 60, 100}, {0x80, 60, 0}}, {"play 1 60 100", "play 2 60 100", "play 1 60 0", "play 2 60 0"}},
      {"struck again ends first", {{0x90, 60, 100}, {0x90, 60, 90}},
       {"play 1 60 100", "play 2 60 100", "play 1 60 0", "play 2 60 0", "play 1 60 90", "play 2 60 90"}},
      {"sustain holds the release", {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 64, 0}},
       {"play 1 60 100", "play 2 60 100", "play 1 60 0", "play 2 60 0"}},
      {"other channel", {{0x93, 62, 50}, {0x83, 62, 0}},
       {"midi 1 147 62 50", "midi 2 147 62 50", "midi 1 131 62 0", "midi 2 131 62 0"}},
      {"controllers pass through", {{0xB2, 7, 99}, {0xE0, 1, 64}}, {"midi 1 178 7 99", "midi 2 178 7 99", "midi 1 224 1 64", "midi 2 224 1 64"}},
      {"all notes off", {{0x90, 60, 1}, {0x90, 64, 1}, {0xB0, 123, 0}},
       {"play 1 60 1", "play 2 60 1", "play 1 64 1", "play 2 64 1", "play 1 60 0", "play 2 60 0", "play 1 64 0", "play 2 64 0"}},
      {"release of a note never pressed", {{0x80, 70, 0}}, {}},
      {"clock is not played", {{0xF8}}, {}},
  };
  for (const auto& c : cases) {
    Bench bench;
    bench.setup({TrackId{1}, TrackId{2}});
    for (const auto& bytes : c.messages) bench.say(bytes);
    EXPECT_EQ(bench.out->log, c.log) << c.name;
  }
}

TEST(MidiHub, NoteOffsFollowTheTracksOfTheirNoteOn) {
  Bench bench;
  bench.setup({TrackId{1}});
  bench.say({0x90, 60, 100});
  // The played track changes while the key is down. Sending the release to track 2 would leave the
  // note hanging on track 1, so the hub has to remember where each note-on went.
  bench.setup({TrackId{2}});
  bench.say({0x80, 60, 0});
  EXPECT_EQ(bench.out->log, (std::vector<std::string>{"play 1 60 100", "play 1 60 0"}));
  EXPECT_TRUE(bench.hub.held().empty());
}

TEST(MidiHub, SurfacesAndSwitchedOffPortsAreNotPlayed) {
  Bench bench;
  bench.setup({TrackId{1}}, false, {"Off Port"});
  davud_ui::surface::Prefs prefs;
  prefs.devices = {{.input = "Surface"}};
  // The gate belongs to the hub, and message consults it before playing, so a refresh here is
  // enough to withhold the surface's note.
  bench.hub.gate()->refresh(davud_ui::surface::filter_of(prefs, false), {});
  bench.say({0x90, 60, 100}, "Surface");
  bench.say({0x90, 61, 100}, "Off Port");
  bench.say({0x90, 62, 100}, "Keys");
  EXPECT_EQ(bench.out->log, (std::vector<std::string>{"play 1 62 100"}));
  const auto said = bench.hub.take_said();
  ASSERT_EQ(said.size(), 3u) << "the monitor sees everything";
  EXPECT_EQ(said[0].port, "Surface");
  // Only the surface's note is queued for the surfaces; the one from the switched-off port is
  // neither played nor queued, though the monitor got both.
  EXPECT_EQ(bench.hub.gate()->drain().size(), 1u);
}

TEST(MidiHub, RecordingStampsWhatWasPlayed) {
  Bench bench;
  bench.setup({TrackId{1}}, true);
  bench.out->position = 500;
  bench.say({0x90, 60, 100});
  bench.out->position = 900;
  bench.say({0x95, 64, 80});
  bench.say({0xB0, 1, 30});
  bench.say({0xB0, 64, 127});  // the pedal is not recorded as moved
  bench.out->position = 1500;
  // Key and pedal are both let go at 1500, so the note ends at 1500 whichever of the two does the
  // stamping.
  bench.say({0x80, 60, 0});
  bench.say({0xB0, 64, 0});
  std::vector<midi_in::RecordedNote> notes;
  std::vector<midi_in::Moved> moved;
  std::vector<midi_in::NoteChannel> channels;
  bench.hub.take_recorded(notes, moved, channels);
  EXPECT_EQ(notes, (std::vector<midi_in::RecordedNote>{{500, 60, 100}, {900, 64, 80}, {1500, 60, 0}}));
  EXPECT_EQ(moved, (std::vector<midi_in::Moved>{{900, 0xB0, 1, 30}}));
  // Only the note on channel 5 has an entry here; a recorded note without one, like 60, was played
  // on channel 0.
  EXPECT_EQ(channels, (std::vector<midi_in::NoteChannel>{{900, 64, 5}}));
}

// A loop of [1000, 2000) playing: the take started in the second pass, its
// later passes follow it, and the stop counts on the same way.
TEST(MidiHub, ATakeWhileTheLoopPlaysCountsOnThroughItsWraps) {
  Bench bench;
  bench.out->position = 1200;
  // The wraps so far must be set before setup starts the take, because later stamps count only
  // what has been added since. The first note therefore keeps its plain position, 1200.
  bench.out->wraps = 1000;
  bench.setup({TrackId{1}}, true);
  bench.say({0x90, 60, 100});
  bench.out->position = 1100;  // one wrap later
  bench.out->wraps = 2000;
  bench.say({0xB0, 1, 30});
  bench.say({0x80, 60, 0});
  bench.out->position = 1050;  // and another
  bench.out->wraps = 3000;
  bench.say({0x93, 64, 80});
  std::vector<midi_in::RecordedNote> notes;
  std::vector<midi_in::Moved> moved;
  std::vector<midi_in::NoteChannel> channels;
  bench.hub.take_recorded(notes, moved, channels);
  // A stamp is the position plus the wraps gained since the start: 1100 + (2000 - 1000) = 2100,
  // then 1050 + (3000 - 1000) = 3050. Without that, the release at 1100 would land before its
  // note-on at 1200.
  EXPECT_EQ(notes, (std::vector<midi_in::RecordedNote>{{1200, 60, 100}, {2100, 60, 0}, {3050, 64, 80}}));
  EXPECT_EQ(moved, (std::vector<midi_in::Moved>{{2100, 0xB0, 1, 30}}));
  EXPECT_EQ(channels, (std::vector<midi_in::NoteChannel>{{3050, 64, 3}}));
  // Converts a position by the same rule with the current wraps, 1500 + 2000, so a stop can be
  // compared with the stamps.
  EXPECT_EQ(bench.hub.unwrapped(1500), 3500);
}

TEST(MidiHub, ATakeRecordsOnlyBetweenItsStartAndItsEnd) {
  Bench bench;
  bench.setup({TrackId{1}});
  bench.say({0x90, 59, 100});  // before the take
  bench.hub.start_take();
  EXPECT_TRUE(bench.hub.taking());
  bench.say({0x90, 60, 100});
  bench.say({0xB0, 1, 30});
  EXPECT_TRUE(bench.hub.end_take());
  EXPECT_FALSE(bench.hub.end_take()) << "a take ends once";
  bench.say({0x80, 60, 0});  // after it: played, not recorded
  std::vector<midi_in::RecordedNote> notes;
  std::vector<midi_in::Moved> moved;
  std::vector<midi_in::NoteChannel> channels;
  bench.hub.take_recorded(notes, moved, channels);
  // The time is the fake's untouched starting position. Note 60 has no release here because its
  // key came up after the take had ended.
  EXPECT_EQ(notes, (std::vector<midi_in::RecordedNote>{{1000, 60, 100}}));
  EXPECT_EQ(moved, (std::vector<midi_in::Moved>{{1000, 0xB0, 1, 30}}));
  EXPECT_EQ(bench.out->log.back(), "play 1 60 0") << "the note still ends";

  // What a take left untaken is not carried into the next one.
  bench.hub.start_take();
  bench.say({0x90, 61, 90});
  bench.hub.end_take();
  bench.hub.start_take();
  bench.hub.end_take();
  // Emptied so that note 60 from the earlier call cannot pass for something carried over.
  notes.clear();
  bench.hub.take_recorded(notes, moved, channels);
  EXPECT_TRUE(notes.empty());
}

TEST(MidiHub, ANewPlayerForgetsHeldNotesWithoutEndingThem) {
  Bench bench;
  bench.setup({TrackId{1}});
  bench.say({0xB0, 64, 127});  // pedal down
  bench.say({0x90, 60, 100});
  bench.say({0x91, 62, 100});
  // Held notes are listed by number without their channel, here one from channel 0 and one from
  // channel 1.
  ASSERT_EQ(bench.hub.held(), (std::vector<std::uint8_t>{60, 62}));
  auto next = std::make_shared<FakeOut>();
  // A different player object is what makes the hub drop its held notes; the track list is
  // unchanged.
  bench.hub.publish({{TrackId{1}}, {}, next, {}});
  EXPECT_TRUE(bench.hub.held().empty());
  bench.say({0x80, 60, 0});
  bench.say({0x81, 62, 0});
  EXPECT_TRUE(next->log.empty()) << "the new engine never heard those notes";
  // The pedal is still down for the new player.
  bench.say({0x90, 64, 90});
  // No release reaches the log yet, which shows that the pedal state outlived the change of
  // player. It comes only when the pedal goes up.
  bench.say({0x80, 64, 0});
  EXPECT_EQ(next->log, (std::vector<std::string>{"play 1 64 90"}));
  bench.say({0xB0, 64, 0});
  EXPECT_EQ(next->log.back(), "play 1 64 0");
  // The same player published again keeps what is held.
  bench.say({0x90, 65, 90});
  bench.hub.publish({{TrackId{1}}, {}, next, {}});
  EXPECT_EQ(bench.hub.held(), (std::vector<std::uint8_t>{65}));
}

TEST(MidiHub, ManyPortThreadsAtOnce) {
  Bench bench;
  // With no tracks there is nowhere to play, so the port threads do not write to the fake's log,
  // which has no lock of its own.
  bench.setup({});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Each thread owns 32 notes, from 0 to 31 for the first up to 96 to 127 for the last, so
        // no thread can strike or release another's key.
        const auto note = static_cast<std::uint8_t>(t * 32 + i % 32);
        bench.say({0x90, note, 1}, "P" + std::to_string(t));
        bench.say({0x80, note, 0}, "P" + std::to_string(t));
      }
    });
  }
  // Republishes and starts or ends takes while messages arrive. The player stays the same, so
  // notes held at that moment must still find their release, and the last round, 49, leaves no
  // take running.
  for (int i = 0; i < 50; ++i) bench.setup({}, i % 2 == 0);
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(bench.hub.held().empty());
}

TEST(MidiTracks, WhichTracksPlayAndRecord) {
  davud_model::session::Session session;
  auto add = [&](std::uint64_t id, davud_model::track::TrackKind kind, bool armed, bool instrument) {
    davud_model::track::Track track;
    track.id = TrackId{id};
    track.kind = kind;
    track.mixer.record_arm = armed;
    if (instrument) track.instrument = davud_model::mixer::Insert{};
    session.tracks.push_back(std::move(track));
  };
  using davud_model::track::TrackKind;
  // Track 1 is armed but has no instrument, so it is recorded and not played. Track 3 is not
  // armed, and track 4 is audio, which rules it out of both lists despite its arm and instrument.
  add(1, TrackKind::Midi, true, false);
  add(2, TrackKind::Instrument, true, true);
  add(3, TrackKind::Instrument, false, true);
  add(4, TrackKind::Audio, true, true);
  EXPECT_EQ(midi_in::played_tracks(session), (std::vector<TrackId>{TrackId{2}}));
  EXPECT_EQ(midi_in::recorded_tracks(session), (std::vector<TrackId>{TrackId{1}, TrackId{2}}));
  // The index counts from 0, so this disarms the track with id 2. From here on it can be played
  // only through the thru option, which adds selected tracks.
  session.tracks.mut(1).mixer.record_arm = false;
  session.edit.selected_tracks = {TrackId{3}, TrackId{2}};
  session.edit.flags.insert("options.midi_thru");
  EXPECT_EQ(midi_in::played_tracks(session), (std::vector<TrackId>{TrackId{2}, TrackId{3}})) << "track order";
  session.edit.flags.erase("options.midi_thru");
  // Track 1 is still armed, but without an instrument it does not count as played.
  EXPECT_TRUE(midi_in::played_tracks(session).empty());
}

}  // namespace hub_test_cases
