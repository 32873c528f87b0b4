// MIDI file import through Engine::execute: new instrument tracks with their
// instruments, names and clip lengths, the file's tempo map, the merge onto an
// existing track, and refusals that change nothing.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/midi/smf_writer.h"
#include "davud/model/insert.h"

namespace import_midi_test {

using namespace edit_fixture;
namespace fs = std::filesystem;
namespace smf = davud_midi::smf;
using davud_midi::sequence::Cc;
using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;

// Composes small MIDI files in memory, writes them to a folder of the running test and imports
// them by path through the engine. The outcome is then read from two places: the command's JSON
// answer gives the ids, and the session gives the tracks, clips and tempo map behind them. An
// import either makes a new instrument track for each file track with events or, given a MIDI
// track's id, merges the file into one clip there. Tests that loop over successful imports reset
// the session before each one.
constexpr std::string_view kId = "file.import_midi";

// Channels count from 0, so 9 here is the channel 10 that drum tracks use. Fields not set keep the
// defaults of Note, which lets expected notes built here equal imported ones.
Note note(std::int64_t start, std::int64_t length, std::uint8_t channel = 0, std::uint8_t pitch = 60) {
  Note n;
  n.start = start;
  n.length = length;
  n.channel = channel;
  n.pitch = pitch;
  return n;
}

smf::SmfTrack file_track(std::string name, std::vector<Note> notes, std::vector<CtrlEvent> ctrls = {}) {
  smf::SmfTrack track;
  track.name = std::move(name);
  track.sequence.notes = std::move(notes);
  track.sequence.ctrls = std::move(ctrls);
  return track;
}

class ImportMidi : public EditTest {
 protected:
  void SetUp() override {
    // The folder carries the test's name and is emptied first, so files of an earlier run or
    // another test cannot be picked up.
    dir_ = fs::path(DAVUD_TEST_TMP) / "import_midi" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string write(const std::string& name, const smf::Smf& content) {
    auto bytes = smf::write_smf(content);
    EXPECT_TRUE(bytes.has_value());
    const std::string path = (dir_ / name).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed to an import.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    return path;
  }
  // The id has to name a track the session holds, because the looked-up index is dereferenced
  // directly.
  const davud_model::track::Track& track_of(const Json& id) const {
    return engine.session().tracks[*engine.session().track_index(TrackId{id.get<std::uint64_t>()})];
  }
  // Uses the tempo map as it stands at the call. Call it after the import, since an import can
  // change that map.
  std::int64_t ticks_to_samples(std::int64_t ticks) const {
    return engine.session().tempo.tick_to_samples(ticks, kRate);
  }
  fs::path dir_;
};

TEST_F(ImportMidi, EachFileTrackWithEventsBecomesAnInstrumentTrackWithOneClip) {
  smf::Smf content;
  // The middle track has no events and must yield no track. The third has a controller at tick
  // 3840, so its clip must be 3841 ticks long: one past the event, which keeps it inside the clip.
  content.tracks = {file_track("Lead", {note(0, 960), note(960, 960)}),
                    file_track("Empty", {}),
                    file_track("", {note(0, 1920)}, {CtrlEvent{3840, 0, Cc{1}, 64}})};
  const std::string path = write("song.mid", content);
  // Read before the import, as the new ids are predicted from it.
  const std::uint64_t counter = engine.session().next_id;
  const Json result = run(kId, {{"path", path}, {"at", 4800}});
  ASSERT_EQ(result["tracks"].size(), 2U);
  // Ids are drawn track, clip for each file track.
  EXPECT_EQ(result["tracks"][0], counter);
  // Lead took two ids, one for the track and one for its clip; the empty track drew none.
  EXPECT_EQ(result["tracks"][1], counter + 2);
  const auto& lead = track_of(result["tracks"][0]);
  const auto& third = track_of(result["tracks"][1]);
  EXPECT_EQ(lead.name, "Lead");
  EXPECT_EQ(third.name, "MIDI 3");  // numbered over all file tracks, the empty one too
  EXPECT_EQ(lead.kind, TrackKind::Instrument);
  EXPECT_EQ(lead.format, davud_model::mixer::ChannelFormat::stereo());
  ASSERT_EQ(lead.clips().size(), 1U);
  ASSERT_EQ(third.clips().size(), 1U);
  const Clip& lead_clip = lead.clips()[0];
  EXPECT_EQ(lead_clip.name, "Lead");
  EXPECT_EQ(lead_clip.start, 4800);
  // The expected length is the distance between two converted positions, not 1920 ticks converted
  // alone, so it rounds the same way as the clip's end.
  const std::int64_t start_tick = engine.session().tempo.samples_to_ticks(4800, kRate);
  EXPECT_EQ(lead_clip.length, ticks_to_samples(start_tick + 1920) - 4800);
  // The last controller at 3840 outlasts the notes ending at 1920.
  EXPECT_EQ(third.clips()[0].length, ticks_to_samples(start_tick + 3841) - 4800);
  const auto& sequence = std::get<davud_model::clip::MidiContent>(lead_clip.content).sequence.get();
  // Notes stay in ticks from the start of the clip, so placing the clip at sample 4800 does not
  // shift them.
  EXPECT_EQ(sequence.notes, (std::vector<Note>{note(0, 960), note(960, 960)}));
  EXPECT_EQ(engine.undo_history().back(), "MIDI...");
}

// The drum instrument needs notes, and all of them on channel 10. One note elsewhere is enough to
// lose it, and a controller on channel 10 without notes does not earn it.
TEST_F(ImportMidi, DrumChannelNotesAloneGetTheDrumInstrument) {
  struct Case {
    std::string name;
    smf::SmfTrack track;
    std::string instrument;
  };
  const std::vector<Case> cases = {
      {"all on channel 10", file_track("d", {note(0, 10, 9), note(10, 10, 9)}), "drum_synth"},
      {"one note elsewhere", file_track("m", {note(0, 10, 9), note(10, 10, 3)}), "subtractive_synth"},
      {"controllers only", file_track("c", {}, {CtrlEvent{0, 9, Cc{7}, 100}}), "subtractive_synth"},
  };
  for (const Case& c : cases) {
    reset();
    smf::Smf content;
    content.tracks = {c.track};
    const Json result = run(kId, {{"path", write("i.mid", content)}});
    const auto& made = track_of(result["tracks"][0]);
    ASSERT_TRUE(made.instrument.has_value()) << c.name;
    EXPECT_EQ(*made.instrument, davud_model::mixer::Insert::create(c.instrument)) << c.name;
  }
}

TEST_F(ImportMidi, TheFileTempoMapLandsAtItsOwnTicksWhereverTheImportGoes) {
  smf::Smf content;
  // At 960 ticks to a quarter note, 7680 is two bars of 4/4, so both changes fall on bar 3.
  content.tempos = {{0, 120.0}, {7680, 90.0}};
  content.meters = {{0, 4, 4}, {7680, 3, 4}};
  content.tracks = {file_track("t", {note(0, 960)})};
  const std::string path = write("map.mid", content);
  // In 4/4, bar 9 begins at tick 30720. A map moved along with the notes would put the second
  // tempo at 38400, not 7680.
  const std::int64_t bar9 = engine.session().tempo.samples_at_bar_beat({9, 1, 0}, kRate);
  run(kId, {{"path", path}, {"at", bar9}});
  const auto& tempos = engine.session().tempo.tempos;
  ASSERT_EQ(tempos.size(), 2U);  // 120 at 0 was already in force: no change added
  EXPECT_EQ(tempos[1].tick, 7680);
  // 90 BPM is 666666.67 microseconds per quarter note, and the file keeps a whole number. Either
  // neighbour, 666666 or 666667, reads back within 0.0001 of 90.
  EXPECT_NEAR(tempos[1].bpm, 90.0, 1e-3);  // as the file's microseconds per quarter note hold it
  EXPECT_EQ(engine.session().tempo.meter_at_tick(7680).numerator, 3U);

  reset();
  // With the map declined, only the tempo and meter the session began with remain.
  run(kId, {{"path", path}, {"tempo_map", false}});
  EXPECT_EQ(engine.session().tempo.tempos.size(), 1U);
  EXPECT_EQ(engine.session().tempo.meters.size(), 1U);
}

TEST_F(ImportMidi, OntoAMidiTrackTheWholeFileIsOneClipInTheProjectTempo) {
  const TrackId midi = add_track(TrackKind::Midi, "Keys");
  smf::Smf content;
  // Differs from the project's 120 BPM, so a tempo taken over by mistake would show.
  content.tempos = {{0, 60.0}};
  // The earlier note is in the second file track. The merged clip must therefore be ordered by
  // start over both tracks, with each note keeping its own channel.
  content.tracks = {file_track("a", {note(960, 960, 0, 64)}), file_track("b", {note(0, 960, 1, 62)})};
  const std::string path = write("merge.mid", content);
  const Json result = run(kId, {{"path", path}, {"track", midi.value}, {"at", -100}});
  EXPECT_EQ(result["track"], midi.value);
  const ClipId id{result["clip"].get<std::uint64_t>()};
  EXPECT_EQ(edit().selected_clips, std::vector<ClipId>{id});
  const Clip& merged = clip(id);
  EXPECT_EQ(merged.start, 0);  // a negative position lands at 0
  // The merged clip is named after the file without its extension; an import to new tracks names
  // clips after the file's tracks.
  EXPECT_EQ(merged.name, "merge");
  EXPECT_EQ(merged.length, ticks_to_samples(1920));
  EXPECT_EQ(std::get<davud_model::clip::MidiContent>(merged.content).sequence.get().notes,
            (std::vector<Note>{note(0, 960, 1, 62), note(960, 960, 0, 64)}));
  EXPECT_EQ(engine.session().tempo.tempos.size(), 1U);  // the file's tempo is not taken
  EXPECT_EQ(engine.session().tempo.tempos[0].bpm, 120.0);
}

TEST_F(ImportMidi, ATrackGivenByNameOrAsANegativeNumberMeansNewTracks) {
  smf::Smf content;
  content.tracks = {file_track("t", {note(0, 960)})};
  const std::string path = write("n.mid", content);
  // Neither value can be a track id, so `track` is ignored and not refused. A plain number that
  // names no track, such as 12345, is refused in the last test.
  for (const Json& given : {Json("A"), Json(-1)}) {
    reset();
    const Json result = run(kId, {{"path", path}, {"track", given}, {"at", -100}});
    ASSERT_TRUE(result.contains("tracks")) << given.dump();
    // Unlike the merge onto an existing track, which moves a negative position to 0.
    EXPECT_EQ(track_of(result["tracks"][0]).clips()[0].start, -100);  // passed on unchanged
  }
}

TEST_F(ImportMidi, ATrackLimitCountsOnlyTracksWithEvents) {
  smf::Smf many;
  for (int i = 0; i < 600; ++i) {
    // Only the first 512 of the 600 tracks have a note, which puts the import exactly at the
    // limit.
    many.tracks.push_back(file_track("", i < 512 ? std::vector<Note>{note(0, 10)} : std::vector<Note>{}));
  }
  const Json result = run(kId, {{"path", write("512.mid", many)}});
  EXPECT_EQ(result["tracks"].size(), 512U);

  reset();
  // Index 512 is the first of the empty tracks; giving it a note makes 513 with events.
  many.tracks[512].sequence.notes = {note(0, 10)};
  EXPECT_EQ(fail(kId, {{"path", write("513.mid", many)}}), "MIDI file: more than 512 tracks");
}

TEST_F(ImportMidi, RefusalsLeaveTheSessionAsItWas) {
  smf::Smf good;
  good.tracks = {file_track("t", {note(0, 960)})};
  const std::string path = write("good.mid", good);
  smf::Smf silent;
  silent.tracks = {file_track("t", {})};
  const std::string empty = write("silent.mid", silent);
  smf::Smf tempo_heavy = good;
  // The bound is inclusive, giving 10001 changes, one over the limit. The tempo alternates between
  // 100 and 101, so no entry merely repeats the one before it.
  for (int i = 0; i <= 10'000; ++i) tempo_heavy.tempos.push_back({i * 10, 100.0 + (i % 2)});
  smf::Smf meter_heavy = good;
  // Alternates 3/4 and 4/4 for the same reason.
  for (int i = 0; i <= 10'000; ++i) meter_heavy.meters.push_back({i * 3840, static_cast<std::uint8_t>(3 + i % 2), 4});
  smf::Smf day_long;
  // In ticks this is 165888000 for the day and 57600 for the 30 seconds.
  day_long.tracks = {file_track("long", {note(0, 960LL * 2 * 86'400 + 960 * 60)})};  // 24 h and 30 s at 120 BPM
  const std::string junk = (dir_ / "junk.mid").string();
  std::ofstream(junk) << "not a midi file";
  const TrackId midi = add_track(TrackKind::Midi, "M");

  struct Case {
    Json params;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {Json::object(), bad(kId, "`path` required")},
      {{{"path", junk}}, "not a Standard MIDI File"},
      {{{"path", path}, {"track", track(0).value}}, bad(kId, "the track is not a MIDI or instrument track")},
      {{{"path", path}, {"track", 12345}}, bad(kId, "the track is not a MIDI or instrument track")},
      {{{"path", empty}, {"track", midi.value}}, "MIDI file: no notes"},
      {{{"path", write("tempos.mid", tempo_heavy)}}, "MIDI file: more than 10000 tempo changes"},
      {{{"path", write("meters.mid", meter_heavy)}}, "MIDI file: more than 10000 meter changes"},
      {{{"path", write("long.mid", day_long)}}, "MIDI track 1: longer than 24 hours"},
      {{{"path", write("long.mid", day_long)}, {"track", midi.value}}, "MIDI file: longer than 24 hours"},
  };
  // The cases share one session without a reset, so each relies on the refusals before it having
  // changed nothing.
  for (const Case& c : cases) {
    const std::string shown = fail(kId, c.params);
    // Looks for the text inside the message, which leaves room for details around it, such as the
    // file's path.
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.params.dump() << " gave " << shown;
  }
  // Without the tempo map the heavy files are just notes.
  run(kId, {{"path", write("tempos.mid", tempo_heavy)}, {"tempo_map", false}});
}

}  // namespace import_midi_test
