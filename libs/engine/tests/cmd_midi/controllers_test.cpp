// Drawing controllers, spreading notes over channels and MPE through Engine::execute.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace controllers_test {

using namespace midi_fixture;
using davud_midi::sequence::Cc;
using davud_midi::sequence::ChannelPressure;
using davud_midi::sequence::PitchBend;

// Draws controller events into MIDI clips and gives notes channels of their own, checking each
// command's answer or refusal and the model it leaves behind. Two fixtures on top of MidiTest
// supply the starting clips: one with mixed controller events, one with a chord on a single
// channel. A test puts a clip on a track, runs the command through the engine, then reads the
// clip's sequence or the track's flags back from the session. Clips are put in directly and not by
// a command, so the undo history holds just the steps of the commands under test.
class CmdMidiControllers : public MidiTest {
 protected:
  // A clip with cc 1 at 0, 500 and 1000 on channel 0, cc 7 at 500, cc 1 on channel 2 at 500 and a bend at 500.
  ClipId lanes() {
    return add_midi_clip(kMidi, 0, 48'000, {},
                         {CtrlEvent{0, 0, Cc{1}, 1}, CtrlEvent{500, 0, Cc{1}, 2}, CtrlEvent{1000, 0, Cc{1}, 3},
                          CtrlEvent{500, 0, Cc{7}, 4}, CtrlEvent{500, 2, Cc{1}, 5}, CtrlEvent{500, 0, PitchBend{}, 6}});
  }
  Json draw(ClipId c, Json params) {
    params["clip"] = c.value;
    return run("midi.ctrl_write", params);
  }
};

// Parameters are checked in the order clip id, kind, number, from, to, points, and the clip is
// looked up only after that. Cases with two faults pin this order: with both `number` and
// `from_ticks` gone, the answer names `number`.
TEST_F(CmdMidiControllers, DrawRefusalsInTheirOrder) {
  const ClipId c = lanes();
  const ClipId audio = add_clip(kAudio, 0, 100);
  const Json ok = {{"clip", c.value}, {"kind", "cc"}, {"number", 1}, {"from_ticks", 0}, {"to_ticks", 10}, {"points", Json::array()}};
  // Builds a variant of the valid call. A null value erases the key, so a case can leave a
  // parameter out; any other value replaces the one in `ok`.
  const auto with = [&](const Json& changes) {
    Json params = ok;
    for (const auto& [key, value] : changes.items()) {
      if (value.is_null()) {
        params.erase(key);
      } else {
        params[key] = value;
      }
    }
    return params;
  };
  const std::vector<std::pair<Json, std::string>> cases = {
      {with({{"clip", nullptr}, {"kind", "CC"}}), "`clip` id required"},
      {with({{"kind", "CC"}}), "`kind` must be bend, pressure or cc"},
      {with({{"kind", nullptr}}), "`kind` must be bend, pressure or cc"},
      {with({{"number", 128}}), "`number` required for a cc: 0..127"},
      {with({{"number", nullptr}, {"from_ticks", nullptr}}), "`number` required for a cc: 0..127"},
      {with({{"from_ticks", 1.5}}), "`from_ticks` required"},
      {with({{"to_ticks", nullptr}, {"points", nullptr}}), "`to_ticks` required"},
      {with({{"points", {{"tick", 0}}}}), "`points` required: [[tick, value]] (empty to only take away)"},
      {with({{"clip", 777'777}}), "no such clip"},
      {with({{"clip", audio.value}}), "not a MIDI clip"},
  };
  for (const auto& [params, message] : cases) {
    EXPECT_EQ(fail("midi.ctrl_write", params), bad("midi.ctrl_write", message)) << params.dump();
  }
}

TEST_F(CmdMidiControllers, DrawReplacesOnlyThatControllerInsideTheRange) {
  struct Case {
    Json params;
    Json answer;
    std::vector<CtrlEvent> after;
  };
  // The range may be given backwards and includes both ends: 1000 to 500 takes away the cc 1
  // events at 500 and 1000 but leaves the one at 0. In the bend case 2000 becomes tick 960 and
  // 10000 becomes 8191, tick 300 keeps 2.5 rounded to 3, and the object and the lone 400 are
  // skipped, so three points are written. Channel 40 is clamped to 15, and a missing channel means
  // 0.
  const std::vector<Case> cases = {
      // An empty list only takes away; other numbers, channels and kinds stay.
      {{{"kind", "cc"}, {"number", 1}, {"from_ticks", 1000}, {"to_ticks", 500}, {"points", Json::array()}},
       {{"removed", 2}, {"written", 0}},
       {CtrlEvent{0, 0, Cc{1}, 1}, CtrlEvent{500, 0, Cc{7}, 4}, CtrlEvent{500, 2, Cc{1}, 5}, CtrlEvent{500, 0, PitchBend{}, 6}}},
      // Points outside the range are pulled to its ends; values are rounded and clamped; a later point on a tick wins.
      {{{"kind", "bend"}, {"from_ticks", 960}, {"to_ticks", 0}, {"points", {{2000, 10000}, {-5, -9000}, {300, 1}, {300, 2.5}, {{"tick", 0}, {"value", 1}}, {400}}}},
       {{"removed", 1}, {"written", 3}},
       {CtrlEvent{0, 0, Cc{1}, 1}, CtrlEvent{0, 0, PitchBend{}, -8192}, CtrlEvent{300, 0, PitchBend{}, 3},
        CtrlEvent{500, 0, Cc{1}, 2}, CtrlEvent{500, 0, Cc{7}, 4}, CtrlEvent{500, 2, Cc{1}, 5},
        CtrlEvent{960, 0, PitchBend{}, 8191}, CtrlEvent{1000, 0, Cc{1}, 3}}},
      {{{"kind", "pressure"}, {"channel", 40}, {"from_ticks", 0}, {"to_ticks", 100}, {"points", {{50, 63.5}, {60, 300}}}},
       {{"removed", 0}, {"written", 2}},
       {CtrlEvent{0, 0, Cc{1}, 1}, CtrlEvent{50, 15, ChannelPressure{}, 64}, CtrlEvent{60, 15, ChannelPressure{}, 127},
        CtrlEvent{500, 0, Cc{1}, 2}, CtrlEvent{1000, 0, Cc{1}, 3}, CtrlEvent{500, 0, Cc{7}, 4},
        CtrlEvent{500, 2, Cc{1}, 5}, CtrlEvent{500, 0, PitchBend{}, 6}}},
      // Events staying on a tick come before the new ones there.
      {{{"kind", "cc"}, {"number", 7}, {"channel", 2}, {"from_ticks", 500}, {"to_ticks", 500}, {"points", {{500, 9}}}},
       {{"removed", 0}, {"written", 1}},
       {CtrlEvent{0, 0, Cc{1}, 1}, CtrlEvent{500, 0, Cc{1}, 2}, CtrlEvent{500, 0, Cc{7}, 4}, CtrlEvent{500, 2, Cc{1}, 5},
        CtrlEvent{500, 0, PitchBend{}, 6}, CtrlEvent{500, 2, Cc{7}, 9}, CtrlEvent{1000, 0, Cc{1}, 3}}},
  };
  for (const Case& c : cases) {
    // Drawing changes the clip, so each case needs a new session, and the clip id must be taken
    // after the reset.
    reset(midi_session());
    const ClipId clip_id = lanes();
    EXPECT_EQ(draw(clip_id, c.params), c.answer) << c.params.dump();
    // A copy, since the sort below must not touch the clip's own list.
    auto after = sequence(clip_id).ctrls;
    auto expected = c.after;
    // Order among events is fixed only by tick; compare as sorted by tick, keeping each tick's order.
    std::stable_sort(after.begin(), after.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    EXPECT_EQ(after, expected) << c.params.dump();
  }
}

TEST_F(CmdMidiControllers, ADrawingGestureIsOneUndoStep) {
  const ClipId c = lanes();
  // `auto` drops the reference that sequence() returns, so this is a copy that the edits below
  // cannot change.
  const auto before = sequence(c);
  // Each call covers 0 to step * 10 and so takes away the point of the call before. After the last
  // one a single cc 11 event is left, at tick 990 with value 99.
  for (int step = 0; step < 100; ++step) {
    ASSERT_TRUE(engine.execute_merged("midi.ctrl_write",
                                      {{"clip", c.value}, {"kind", "cc"}, {"number", 11}, {"from_ticks", 0},
                                       {"to_ticks", step * 10}, {"points", {{step * 10, step}}}},
                                      "draw"));
  }
  // Closes the merged run, so that the history and the undo below see it as one finished step.
  engine.end_merge();
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Draw Controller"});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(sequence(c), before);
}

// Clips whose notes all start on one given channel, and a reader that lists the channels in note
// order so a test can see which notes were changed.
class CmdMidiChannels : public MidiTest {
 protected:
  // Three overlapping notes on the first channel.
  ClipId chord(std::size_t track_index, int channel = 0) {
    // All three notes cover ticks 0 to 960, so no two of them can share a channel once they are
    // spread.
    return add_midi_clip(track_index, 0, 48'000,
                         {{0, 960, 60, 100, 64, channel}, {0, 960, 64, 100, 64, channel}, {0, 960, 67, 100, 64, channel}});
  }
  std::vector<int> channels(ClipId c) const {
    std::vector<int> out;
    for (const auto& n : sequence(c).notes) out.push_back(n.channel);
    return out;
  }
};

TEST_F(CmdMidiChannels, SpreadGivesSoundingNotesChannelsOfTheirOwn) {
  const ClipId c = chord(kMidi);
  EXPECT_EQ(run("midi.spread_channels", {{"clip", c.value}}), (Json{{"changed", 3}}));
  const auto spread = channels(c);
  // Channel 0 is left free: the spread hands out 1 to 15 only.
  EXPECT_TRUE(std::all_of(spread.begin(), spread.end(), [](int ch) { return ch >= 1 && ch <= 15; }));
  // A set drops duplicates, so a size of 3 means no two notes share a channel.
  EXPECT_EQ(std::set<int>(spread.begin(), spread.end()).size(), 3U);
  EXPECT_EQ(std::get<2>(rows(c)[0]), 60);  // list order kept
  EXPECT_EQ(fail("midi.spread_channels", {{"clip", nullptr}}), bad("midi.spread_channels", "`clip` id required"));
  EXPECT_EQ(fail("midi.spread_channels", {{"track", track(kAudio).value}}),
            bad("midi.spread_channels", "not a MIDI or instrument track"));
}

TEST_F(CmdMidiChannels, SpreadOverTracksReachesInactiveClipSets) {
  const ClipId active = chord(kMidi);
  auto& owner = track_mut(kMidi);
  owner.clipsets.push_back(owner.clipsets[0]);  // an inactive copy
  // Three notes in each of two clip sets make 6. The audio track in the list is passed over,
  // although naming it alone is refused.
  EXPECT_EQ(run("midi.spread_channels", {{"tracks", {track(kMidi).value, track(kAudio).value}}}), (Json{{"changed", 6}}));
  EXPECT_NE(channels(active)[0], 0);
  // The copied clip has the same id as the active one, so it is reached by its position in the
  // second set.
  const auto& hidden = std::get<davud_model::clip::MidiContent>(track_at(kMidi).clipsets[1].clips[0].content);
  EXPECT_NE(hidden.sequence.get().notes[0].channel, 0);
}

TEST_F(CmdMidiChannels, MpeTogglesAsAGroupAndSpreadsOnlyClipsOnTheFirstChannel) {
  const ClipId first = chord(kMidi);
  const ClipId spread_already = chord(kInstrument, 3);
  track_mut(kInstrument).mpe = true;
  const Json both = {{"tracks", {track(kMidi).value, track(kInstrument).value}}};
  // One track is on and one is off, so the toggle turns both on. Only the chord on channel 0 is
  // spread, which gives 3; the notes on channel 3 stay as they are.
  EXPECT_EQ(run("midi.mpe", both), (Json{{"mpe", true}, {"tracks", 2}, {"notes_given_a_channel", 3}}));
  EXPECT_TRUE(track_at(kMidi).mpe && track_at(kInstrument).mpe);
  EXPECT_EQ(channels(spread_already), (std::vector<int>{3, 3, 3}));
  EXPECT_NE(channels(first)[0], 0);
  // With both tracks on, the same call turns both off and changes no note.
  EXPECT_EQ(run("midi.mpe", both), (Json{{"mpe", false}, {"tracks", 2}, {"notes_given_a_channel", 0}}));
  EXPECT_FALSE(track_at(kMidi).mpe || track_at(kInstrument).mpe);
  // An explicit `value` sets the state instead of toggling it. The notes are still on channel 3,
  // so none needs a new channel.
  EXPECT_EQ(run("midi.mpe", {{"track", track(kInstrument).value}, {"value", true}}),
            (Json{{"mpe", true}, {"tracks", 1}, {"notes_given_a_channel", 0}}));
  EXPECT_EQ(fail("midi.mpe", {{"track", track(kAudio).value}}), bad("midi.mpe", "not a MIDI or instrument track"));
  // One step for each successful call, however many tracks it covers; the refused call adds none.
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"MPE", "MPE", "MPE"}));
}

}  // namespace controllers_test
