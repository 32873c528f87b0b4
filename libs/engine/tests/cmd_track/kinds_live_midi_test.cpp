// Objects and bed, aux to bus folder, MIDI extraction, live MIDI properties
// and target versions, through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/live_midi.h"
#include "davud/engine/cmd/track/track_kinds.h"
#include "track_fixture.h"

namespace kinds_live_midi_test {

using namespace track_fixture;
using davud_model::mixer::Route;
using davud_midi::sequence::Note;

// The clip and property helpers take track positions, while the stored keys use track ids. Tracks
// A, B and C fill 0 to 2, so the first track a test adds is number 3.
class CmdTrackKinds : public TrackTest {
 protected:
  std::string flag(std::size_t index) const { return "object." + std::to_string(track(index).value); }
  // A MIDI clip of these notes (start, pitch, velocity, length) on the track.
  ClipId midi_clip(std::size_t index, std::int64_t at, const std::vector<Note>& notes) {
    davud_midi::sequence::Sequence sequence;
    sequence.notes = notes;
    // The clip length is fixed at 48,000, so clips placed 60,000 apart do not overlap.
    return put_clip(index, Clip::midi(engine.session_mut().new_clip_id(), "notes", at, 48'000, sequence));
  }
  // Pitch and velocity are narrowed to eight bits without a check, so pass values that fit; 256
  // would wrap to 0.
  static Note note(std::int64_t start, int pitch, int velocity, std::int64_t length) {
    Note n;
    n.start = start;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    n.length = length;
    return n;
  }
  const std::vector<Note>& notes_of(ClipId id) const {
    // Throws if the clip holds no MIDI, which fails the test. Call it again after a command that
    // rewrites notes instead of keeping the old reference.
    return std::get<davud_model::clip::MidiContent>(clip(id).content).sequence->notes;
  }
  std::vector<std::uint64_t> clip_ids_of(std::size_t index) const {
    std::vector<std::uint64_t> out;
    for (const auto& c : track_at(index).clips()) out.push_back(c.id.value);
    return out;
  }
  void rtp(std::size_t index, const char* name, double value) {
    // The key is built from the track's id, as in "rtp.12.velocity" for a track with id 12, so a
    // value stays with its track when positions change.
    edit_mut().values["rtp." + std::to_string(track(index).value) + "." + name] = value;
  }
};

TEST_F(CmdTrackKinds, ObjectsToggleEachTrackByItself) {
  // Only A starts as an object, so the toggle has to go both ways in one call: A off, C on. Taking
  // one new state for the whole selection would fail here.
  edit_mut().set_flag(flag(0), true);
  EXPECT_EQ(run("track.object", {{"tracks", {"A", "C"}}}),
            (Json{{"tracks", {{{"object", false}, {"track", track(0).value}}, {{"object", true}, {"track", track(2).value}}}}}));
  EXPECT_FALSE(edit().flag(flag(0)));
  EXPECT_TRUE(edit().flag(flag(2)));
  // With `object` given, the flag is set and not flipped, so C, which is already on, stays on.
  run("track.object", {{"tracks", {"A", "C"}}, {"object", true}});
  EXPECT_TRUE(edit().flag(flag(0)) && edit().flag(flag(2)));
}

TEST_F(CmdTrackKinds, AuxBecomesARoutingFolderOfItsFeeders) {
  const BusId bus = engine.session_mut().add_bus("Verb", ChannelFormat::stereo());
  const TrackId aux = add_track(TrackKind::Aux, "FX");
  // The link between aux and members is the bus: the aux listens to it, and A and B send their
  // output to it. C does not, so it stays outside the folder even though it is among the targets.
  track_mut(3).mixer.input = Route{Route::Bus{bus}};
  track_mut(0).mixer.output = Route{Route::Bus{bus}};
  track_mut(1).mixer.output = Route{Route::Bus{bus}};
  // A Master track sent there too stays out of the folder, as it does from every other.
  const TrackId main = add_track(TrackKind::Master, "Main");
  engine.session_mut().tracks.mut(*engine.session().track_index(main)).mixer.output = Route{Route::Bus{bus}};
  // C is an audio track and is passed over without an error, because the aux next to it can be
  // converted. The refusal at the end of the test needs a selection with no aux at all.
  EXPECT_EQ(run("track.convert_aux_to_folder", {{"tracks", {"C", "FX"}}}),
            (Json{{"converted", {{{"members", 2}, {"track", aux.value}}}}}));
  EXPECT_FALSE(named("Main").folder.has_value());
  EXPECT_EQ(named("FX").kind, TrackKind::Folder);
  EXPECT_TRUE(named("FX").folder_open);
  // The track is changed in place: it keeps its id and its input, so what A and B send to the bus
  // still arrives there.
  EXPECT_EQ(named("FX").mixer.input, (Route{Route::Bus{bus}}));
  EXPECT_EQ(named("A").folder, aux);
  EXPECT_EQ(named("B").folder, aux);
  EXPECT_FALSE(named("C").folder.has_value());
  const TrackId in = add_track(TrackKind::Aux, "In");
  engine.session_mut().tracks.mut(*engine.session().track_index(in)).mixer.input = Route{Route::Hardware{"In 1-2"}};
  // A hardware input has no feeding tracks to collect. The aux still becomes a folder, with 0
  // members.
  EXPECT_EQ(run("track.convert_aux_to_folder", {{"track", "In"}}).at("converted")[0].at("members"), 0);
  EXPECT_EQ(named("In").kind, TrackKind::Folder);
  EXPECT_EQ(fail("track.convert_aux_to_folder", {{"tracks", {"A", "B"}}}),
            bad("track.convert_aux_to_folder", "select one or more aux input tracks"));
}

TEST_F(CmdTrackKinds, ExtractMidiCopiesTheMidiClipsBelow) {
  const TrackId keys = add_track(TrackKind::Instrument, "Keys");
  track_mut(3).color = {1, 2, 3};
  track_mut(3).ticks_timebase = false;
  // The clips are put in from last to first, at 120,000, 60,000 and 0, so the order of the copy
  // cannot come from the order of creation.
  for (int c = 0; c < 3; ++c) midi_clip(3, 60'000 * (2 - c), {note(0, 60, 100, 480)});
  // This fourth clip holds no MIDI and is left out, hence 3 clips in the result.
  add_clip(3, 500'000, 100);
  const auto before = clip_ids_of(3);
  const Json result = run("track.extract_midi", {{"tracks", {"A", "Keys"}}});
  const auto& made = named("Keys MIDI");
  EXPECT_EQ(result, (Json{{"tracks", {{{"clips", 3}, {"from", keys.value}, {"track", made.id.value}}}}}));
  // Keys stands at 3, and its MIDI track is placed directly below it.
  EXPECT_EQ(names()[4], "Keys MIDI");
  EXPECT_EQ(made.kind, TrackKind::Midi);
  EXPECT_EQ(made.color, (davud_model::Rgb{1, 2, 3}));
  EXPECT_FALSE(made.ticks_timebase);
  ASSERT_EQ(made.clips().size(), 3U);
  EXPECT_LT(made.clips()[0].start, made.clips()[1].start) << "sorted by start";
  // The copies carry fresh ids. Reusing the old ones would leave two clips in the session under
  // one id.
  for (const auto& c : made.clips()) EXPECT_EQ(std::count(before.begin(), before.end(), c.id.value), 0);
  // "Keys MIDI" is taken by the first run, so the second one adds a number to the name.
  run("track.extract_midi", {{"track", "Keys"}});
  EXPECT_NE(engine.session().track_by_name("Keys MIDI 1"), nullptr);
  EXPECT_EQ(fail("track.extract_midi", {{"track", "A"}}), bad("track.extract_midi", "select a MIDI or instrument track"));
}

TEST_F(CmdTrackKinds, LivePropertiesAreWrittenIntoTheNotes) {
  add_track(TrackKind::Instrument, "Keys");
  const ClipId riff = midi_clip(3, 0, {note(100, 120, 120, 3), note(2000, 10, 64, 10)});
  rtp(3, "velocity", 20);
  // The fraction is dropped, not rounded: pitch 10 becomes 22, where rounding 12.9 to 13 would
  // give 23. Pitch 120 would reach 132 and is held at 127.
  rtp(3, "transpose", 12.9);
  rtp(3, "duration", 50);
  // A negative delay moves notes earlier, but not before the clip's start: 100 - 960 is held at 0,
  // while 2000 - 960 gives 1040.
  rtp(3, "delay", -960);
  EXPECT_EQ(run("track.write_midi_rtp", {{"track", "Keys"}}), (Json{{"notes", 2}}));
  const auto& notes = notes_of(riff);
  ASSERT_EQ(notes.size(), 2U);
  EXPECT_EQ(notes[0].start, 0);
  EXPECT_EQ(notes[0].pitch, 127);
  EXPECT_EQ(notes[0].velocity, 127);
  EXPECT_EQ(notes[0].length, 2) << "1.5 rounds up";
  EXPECT_EQ(notes[1].start, 1040);
  EXPECT_EQ(notes[1].pitch, 22);
  EXPECT_EQ(notes[1].length, 5);
  // The values must be cleared once they are in the notes, or the next write would apply them a
  // second time. The repeated call below still counts both notes but leaves the start at 1040.
  for (const auto& [name, value] : edit().values) EXPECT_FALSE(name.starts_with("rtp.")) << name;
  EXPECT_EQ(run("track.write_midi_rtp", {{"track", "Keys"}}), (Json{{"notes", 2}})) << "visited again, unchanged";
  EXPECT_EQ(notes_of(riff)[1].start, 1040);
  // The lower limits: 84 - 200 is held at velocity 1, and a duration of 0 percent leaves a length
  // of 1.
  rtp(3, "velocity", -200);
  rtp(3, "duration", 0);
  run("track.write_midi_rtp", {{"track", "Keys"}});
  EXPECT_EQ(notes_of(riff)[1].velocity, 1) << "never 0";
  EXPECT_EQ(notes_of(riff)[1].length, 1);
}

TEST_F(CmdTrackKinds, TargetVersions) {
  run("track.clipset_new", {{"track", "A"}});
  run("track.clipset_new", {{"track", "A"}});
  // A track begins with one version, so two new ones make 0, 1 and 2. Going back to 0 keeps the
  // active version apart from the target chosen next.
  run("track.clipset_select", {{"track", "A"}, {"index", 0}});
  EXPECT_EQ(run("track.designate_target_clipset", {{"track", "A"}, {"index", 2}}),
            (Json{{"tracks", {{{"target", 2}, {"track", track(0).value}}}}}));
  EXPECT_EQ(run("track.designate_target_clipset", {{"track", "A"}, {"index", -1}}).at("tracks")[0].at("target"), 0)
      << "a negative index means the active version";
  // The negative index above moved the target to version 0, so it is set to 2 again for the steps
  // that follow.
  run("track.designate_target_clipset", {{"track", "A"}, {"index", 2}});
  // A has a version 2 but B does not, and one track without it is enough to refuse the call.
  EXPECT_EQ(fail("track.designate_target_clipset", {{"tracks", {"A", "B"}}, {"index", 2}}),
            bad("track.designate_target_clipset", "no such version"));
  // Nothing is toggled yet: the earlier `track.clipset_select` did not leave a recent version
  // behind. Showing the target does, and from then on the toggle swaps between 0 and 2.
  EXPECT_EQ(run("track.toggle_recent_clipset", {{"track", "A"}}), (Json{{"toggled", 0}}));
  EXPECT_EQ(run("track.show_target_clipset", {{"track", "A"}}), (Json{{"shown", 1}}));
  EXPECT_EQ(track_at(0).active_clipset, 2U);
  // Version 2 is already active, so no track is switched and the count is 0.
  EXPECT_EQ(run("track.show_target_clipset", {{"track", "A"}}), (Json{{"shown", 0}}));
  EXPECT_EQ(run("track.toggle_recent_clipset", {{"track", "A"}}), (Json{{"toggled", 1}}));
  EXPECT_EQ(track_at(0).active_clipset, 0U);
  EXPECT_EQ(run("track.toggle_recent_clipset", {{"track", "A"}}), (Json{{"toggled", 1}}));
  EXPECT_EQ(track_at(0).active_clipset, 2U);
}

}  // namespace kinds_live_midi_test
