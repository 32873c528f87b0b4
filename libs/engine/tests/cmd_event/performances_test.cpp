// Picking or splitting notes by pitch and stored performances through Engine::execute.

#include <gtest/gtest.h>

#include "../cmd_midi/midi_fixture.h"

namespace performances_test {

using namespace midi_fixture;
using davud_midi::sequence::Cc;

class CmdEventMorePickSplit : public MidiTest {
 protected:
  // A drum clip: kick 36, hat 42, snare 38, hat 42, with one controller event.
  ClipId drums(std::size_t track_index, std::int64_t start) {
    return add_midi_clip(track_index, start, 10'000,
                         {{0, 10, 36, 100, 64, 9}, {0, 10, 42, 90, 64, 9}, {240, 10, 38, 100, 64, 9}, {480, 10, 42, 80, 64, 9}},
                         {CtrlEvent{0, 9, Cc{7}, 100}});
  }
  std::vector<int> pitches(ClipId c) const {
    std::vector<int> out;
    for (const auto& n : sequence(c).notes) out.push_back(n.pitch);
    return out;
  }
};

TEST_F(CmdEventMorePickSplit, SelectCountsEitherWayRound) {
  const ClipId c = drums(kMidi, 0);
  struct Case {
    Json params;
    int matched;
  };
  const std::vector<Case> cases = {
      {{{"pitch_from", 38}, {"pitch_to", 42}}, 3},
      {{{"pitch_from", 42}, {"pitch_to", 38}}, 3},
      {{{"pitch_from", 42}, {"pitch_to", 42}}, 2},
      {{{"pitch_from", 36.6}, {"pitch_to", "x"}}, 3},
      {Json::object(), 4},
      {{{"pitch_from", 100}, {"action", 5}}, 0},
  };
  for (const Case& k : cases) {
    Json params = k.params;
    params["clip"] = c.value;
    EXPECT_EQ(run("event.select_split_notes", params), (Json{{"matched", k.matched}, {"split", false}, {"tracks", Json::array()}}))
        << k.params.dump();
  }
  EXPECT_EQ(pitches(c), (std::vector<int>{36, 42, 38, 42}));
  EXPECT_EQ(engine.session().tracks.size(), 3U);
}

TEST_F(CmdEventMorePickSplit, SplitMovesMatchingNotesToOneNewTrackPerSourceTrack) {
  const ClipId a = drums(kMidi, 0);
  const ClipId b = drums(kMidi, 20'000);
  const ClipId c = drums(kInstrument, 0);
  const Json answer = run("event.select_split_notes", {{"clips", {c.value, a.value, b.value}}, {"pitch_from", 42}, {"pitch_to", 42}, {"action", "split"}});
  EXPECT_EQ(answer["matched"], 6);
  EXPECT_EQ(answer["split"], true);
  ASSERT_EQ(engine.session().tracks.size(), 5U);
  // Made in the order the clips came (I first), listed by source track id (M before I).
  const auto& i_split = engine.session().tracks[3];
  const auto& m_split = engine.session().tracks[4];
  EXPECT_EQ(answer["tracks"], (Json{m_split.id.value, i_split.id.value}));
  EXPECT_EQ(m_split.name, "M Split");
  EXPECT_EQ(m_split.kind, TrackKind::Midi);
  EXPECT_EQ(i_split.name, "I Split");
  EXPECT_EQ(pitches(a), (std::vector<int>{36, 38}));
  EXPECT_EQ(sequence(a).ctrls.size(), 1U);
  ASSERT_EQ(m_split.clips().size(), 2U);
  const Clip& moved = m_split.clips()[1];
  EXPECT_EQ(moved.start, 20'000);
  EXPECT_EQ(moved.length, 10'000);
  const auto& moved_seq = std::get<davud_model::clip::MidiContent>(moved.content).sequence.get();
  EXPECT_EQ(moved_seq.notes.size(), 2U);
  EXPECT_TRUE(moved_seq.ctrls.empty());
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Pick or Split Notes..."});
}

TEST_F(CmdEventMorePickSplit, SplitWithoutMatchesOrOfEveryNote) {
  const ClipId c = drums(kMidi, 0);
  EXPECT_EQ(run("event.select_split_notes", {{"clip", c.value}, {"pitch_from", 100}, {"action", "split"}}),
            (Json{{"matched", 0}, {"split", true}, {"tracks", Json::array()}}));
  EXPECT_EQ(engine.session().tracks.size(), 3U);
  run("event.select_split_notes", {{"clip", c.value}, {"action", "split"}});
  EXPECT_TRUE(exists(c));
  EXPECT_TRUE(sequence(c).notes.empty());
}

TEST_F(CmdEventMorePickSplit, Refusals) {
  const ClipId c = drums(kMidi, 0);
  const ClipId audio = add_clip(kAudio, 0, 100);
  EXPECT_EQ(fail("event.select_split_notes", {{"clip", c.value}, {"action", "Split"}}),
            bad("event.select_split_notes", "unknown action `Split`"));
  EXPECT_EQ(fail("event.select_split_notes", {{"clips", {audio.value, 4242}}}),
            bad("event.select_split_notes", "select MIDI clips"));
}

class CmdEventMorePerformance : public MidiTest {};

TEST_F(CmdEventMorePerformance, KeepThenEditThenRestore) {
  const ClipId c = add_midi_clip(kMidi, 0, 10'000, {{250, 100, 60, 100, 64, 0}, {500, 100, 62, 100, 64, 0}});
  const ClipId audio = add_clip(kAudio, 0, 100);
  const Json both = {{"clips", {c.value, audio.value, 999}}};
  EXPECT_EQ(run("event.restore_performance", both), (Json{{"clips", 0}}));
  EXPECT_EQ(run("event.flatten_performance", both), (Json{{"clips", 1}}));
  const auto kept = rows(c);
  run("midi.notes_move", {{"clip", c.value}, {"indices", {0}}, {"ticks", 10}});
  run("midi.note_delete", {{"clip", c.value}, {"indices", {1}}});
  EXPECT_EQ(run("event.restore_performance", both), (Json{{"clips", 1}}));
  EXPECT_EQ(rows(c), kept);
  EXPECT_EQ(run("event.restore_performance", both), (Json{{"clips", 0}}));
  EXPECT_EQ(run("event.midi_ops_window")["performances"], 1);
}

class CmdEventMoreTrackDelays : public MidiTest {};

TEST_F(CmdEventMoreTrackDelays, OffsetsAreClampedToTenSecondsAndListedForMidiTracks) {
  const auto m = track(kMidi).value;
  const auto i = track(kInstrument).value;
  const Json none = {{"offsets", {{{"track", m}, {"name", "M"}, {"offset", 0.0}}, {{"track", i}, {"name", "I"}, {"offset", 0.0}}}}};
  EXPECT_EQ(run("event.midi_track_offsets", {{"offset", 5000}}), none);
  EXPECT_EQ(run("event.midi_track_offsets", {{"track", "M"}}), none);
  const Json stored = run("event.midi_track_offsets", {{"track", "M"}, {"offset", 1'000'000}});
  EXPECT_EQ(stored["offsets"][0]["offset"], 480'000.0);
  EXPECT_EQ(run("event.midi_track_offsets", {{"track", "I"}, {"offset", -2'000'000}})["offsets"][1]["offset"], -480'000.0);
  EXPECT_EQ(fail("event.midi_track_offsets", {{"track", "Nobody"}, {"offset", 1}}),
            bad("event.midi_track_offsets", "no track named `Nobody`"));
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(CmdEventMoreTrackDelays, LivePropertiesAreStoredClampedAndClearedPerTrack) {
  auto& session = engine.session_mut();
  session.edit.values["rtp.10.velocity"] = 5.0;
  session.edit.values["rtp.11.delay"] = 7.0;
  session.edit.values["rtp.1.transpose"] = 3.0;
  const std::string m = std::to_string(track(kMidi).value);
  const Json answer = run("event.midi_rtp", {{"track", "M"}, {"velocity", 200}, {"duration", 0}, {"delay", 1.5}, {"transpose", "10"}});
  EXPECT_EQ(answer["rtp"][m + ".velocity"], 127.0);
  EXPECT_EQ(answer["rtp"][m + ".duration"], 1.0);
  EXPECT_EQ(answer["rtp"][m + ".delay"], 1.5);
  EXPECT_FALSE(answer["rtp"].contains(m + ".transpose"));
  // Without a track nothing changes, not even through the selection.
  edit_mut().selected_tracks = {track(kMidi)};
  EXPECT_EQ(run("event.midi_rtp", {{"velocity", 1}})["rtp"][m + ".velocity"], 127.0);
  // Clearing track 1 leaves tracks 10 and 11 alone.
  const Json cleared = run("event.midi_rtp", {{"tracks", {1, track(kMidi).value}}, {"clear", true}, {"velocity", 10}});
  EXPECT_EQ(cleared["rtp"], (Json{{"10.velocity", 5.0}, {"11.delay", 7.0}}));
  EXPECT_TRUE(engine.undo_history().empty());
}

}  // namespace performances_test
