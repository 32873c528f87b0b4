// The MIDI file, project text and selected-tracks-as-project exports through
// Engine::execute. MIDI files are read back by python3-mido; every file is
// checked to be replaced whole, never written through an existing link.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "../mido_reader.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/session_views.h"

namespace export_text_test {

using namespace edit_fixture;
namespace fs = std::filesystem;
using davud_midi::sequence::Cc;
using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;

// Prints, per track, its events as sorted lines "tick kind fields".
constexpr std::string_view kMidoScript = R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'ticks', f.ticks_per_beat)
for track in f.tracks:
    now, lines = 0, []
    for m in track:
        now += m.time
        if m.type == 'track_name': lines.append('%d name %s' % (now, m.name))
        elif m.type == 'set_tempo': lines.append('%d tempo %.3f' % (now, mido.tempo2bpm(m.tempo)))
        elif m.type == 'time_signature': lines.append('%d meter %d/%d' % (now, m.numerator, m.denominator))
        elif m.type == 'marker': lines.append('%d marker %s' % (now, m.text))
        elif m.type == 'note_on' and m.velocity > 0: lines.append('%d on ch%d %d' % (now, m.channel, m.note))
        elif m.type in ('note_on', 'note_off'): lines.append('%d off ch%d %d' % (now, m.channel, m.note))
        elif m.type == 'control_change': lines.append('%d cc ch%d %d=%d' % (now, m.channel, m.control, m.value))
    print('track')
    for line in sorted(lines, key=lambda l: (int(l.split()[0]), l)): print(line)
)";

// Reads in binary so every byte is compared as written. A file that cannot be opened yields an
// empty string instead of an error, so a comparison with known text also fails when the file is
// absent.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files in the folder whose names are not in `expected`: left-over temporaries.
std::vector<std::string> strays(const fs::path& dir, const std::vector<std::string>& expected) {
  // Only extra names are collected. An expected file that is absent goes unreported, so the tests
  // check its contents or size separately.
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
  }
  return out;
}

// Start and length are in ticks, 960 to the quarter note, with the start counted from the clip's
// start. The other fields of the note keep their defaults.
Note note(std::int64_t start, std::int64_t length, std::uint8_t pitch) {
  Note n;
  n.start = start;
  n.length = length;
  n.pitch = pitch;
  return n;
}

class ExportText : public EditTest {
 protected:
  void SetUp() override {
    // Each test gets a folder named after itself. It is emptied first, because a file left by an
    // earlier run would trigger the refusals to overwrite and show up among the strays.
    dir_ = fs::path(DAVUD_TEST_TMP) / "export_text" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  // The reader script ends up in the same folder as the MIDI file, which is why the check for
  // strays has to expect read_midi.py.
  std::string mido(const std::string& path) { return mido_reader::run(path, kMidoScript, "read_midi.py"); }

  // An instrument track Keys with one clip from one quarter note to three
  // (120 BPM): a note within, one cut by the clip's end, one starting at the
  // end, a held pedal on channel 0 and a released one on channel 2; an empty
  // MIDI track Bass; a tempo change, a meter change and a marker.
  void midi_project() {
    Session& session = engine.session_mut();
    const TrackId keys = session.add_track(TrackKind::Instrument, davud_model::mixer::ChannelFormat::stereo(), "Keys");
    session.add_track(TrackKind::Midi, davud_model::mixer::ChannelFormat::stereo(), "Bass");
    davud_midi::sequence::Sequence content;
    // The clip starts half a second in, which is tick 960 at 120 BPM, and lasts one second, or
    // 1920 ticks, so it ends at 2880. The notes therefore fall at 960 to 1920, at 2400 to 3360
    // (cut to 2880), and at 2880, where the last one is left out.
    content.notes = {note(0, 960, 60), note(1440, 960, 62), note(1920, 480, 64)};
    // Fields are tick, channel, controller and value. The events are not in time order: channel 0
    // goes down at 100 and is never released, so the export has to add a release at the clip's
    // end, while channel 2 releases itself at 20 and needs none.
    content.ctrls = {CtrlEvent{100, 0, Cc{64}, 127}, CtrlEvent{10, 2, Cc{64}, 127}, CtrlEvent{20, 2, Cc{64}, 0}};
    put_clip(*session.track_index(keys),
             Clip::midi(session.new_clip_id(), "riff", kRate / 2, kRate, std::move(content)));
    // Both changes lie after the clip's end at tick 2880, so they do not shift its notes. A failed
    // ASSERT here leaves only this helper: the calling test carries on without the marker.
    ASSERT_TRUE(session.tempo.set_tempo(3840, 90.0).has_value());
    ASSERT_TRUE(session.tempo.set_meter(7680, 3, 4).has_value());
    session.add_marker("Verse", davud_model::markers::MarkerKind::Marker, kRate, kRate);
  }
  fs::path dir_;
};

TEST_F(ExportText, MidiFileHoldsTheTracksAndMapsAsMidoReadsThem) {
  midi_project();
  const std::string path = at("song.mid");
  const Json result = run("file.export_midi", {{"path", path}});
  EXPECT_EQ(result["path"], path);
  EXPECT_EQ(result["bytes"], fs::file_size(path));
  // The first track holds the maps and the marker, which sits one second in, at tick 1920. Audio
  // tracks are absent, but the empty Bass still gets its own. Lines on one tick are sorted as
  // text, so "cc" before "off" at 2880 says nothing about their order in the file.
  EXPECT_EQ(mido(path),
            "type 1 ticks 960\n"
            "track\n0 meter 4/4\n0 tempo 120.000\n1920 marker Verse\n3840 tempo 90.000\n7680 meter 3/4\n"
            "track\n0 name Keys\n"
            "960 on ch0 60\n970 cc ch2 64=127\n980 cc ch2 64=0\n1060 cc ch0 64=127\n1920 off ch0 60\n"
            "2400 on ch0 62\n2880 cc ch0 64=0\n2880 off ch0 62\n"
            "track\n0 name Bass\n");
  EXPECT_TRUE(strays(dir_, {"song.mid", "read_midi.py"}).empty());
}

TEST_F(ExportText, MidiTrackListsChooseTheTracks) {
  midi_project();
  const std::string bass = at("bass.mid");
  // A is an audio track. Listed beside a MIDI track it is passed over without an error; requested
  // alone, as below, it makes the export fail.
  run("file.export_midi", {{"path", bass}, {"tracks", Json::array({"Bass", "A"})}});
  EXPECT_NE(mido(bass).find("track\n0 name Bass\n"), std::string::npos);
  EXPECT_EQ(mido(bass).find("Keys"), std::string::npos);

  EXPECT_EQ(fail("file.export_midi", {{"path", at("none.mid")}, {"track", "A"}}),
            bad("file.export_midi", "none of the requested tracks hold MIDI"));
  EXPECT_EQ(fail("file.export_midi", {{"path", at("none.mid")}, {"tracks", Json::array({"Nope"})}}),
            bad("file.export_midi", "unknown track \"Nope\""));
  EXPECT_EQ(fail("file.export_midi", Json::object()), bad("file.export_midi", "`path` required"));
  // Neither refusal that was given this path may leave a file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(at("none.mid")));
}

TEST_F(ExportText, MidiOfAProjectWithoutMidiTracksHoldsTheMapsOnly) {
  const std::string path = at("meta.mid");
  // With no track list, a project without MIDI still exports, unlike an explicit request for
  // tracks that hold none.
  run("file.export_midi", {{"path", path}});
  EXPECT_EQ(mido(path), "type 1 ticks 960\ntrack\n0 meter 4/4\n0 tempo 120.000\n");
}

TEST_F(ExportText, MidiReplacesALinkItselfNotTheFileItNames) {
  const std::string victim = at("victim.txt");
  std::ofstream(victim) << "keep me";
  const std::string path = at("link.mid");
  fs::create_symlink(victim, path);
  run("file.export_midi", {{"path", path}});
  EXPECT_EQ(slurp(victim), "keep me");
  // symlink_status looks at the link itself. Plain status would follow it and report a regular
  // file even if the link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_EQ(slurp(path).substr(0, 4), "MThd");
}

TEST_F(ExportText, SessionTextIsReturnedAndWrittenOnlyAsAsked) {
  const std::string expected = davud_engine::inspect::session_text(engine);
  EXPECT_EQ(run("file.export_session_text", Json::object())["text"], expected);
  // Without a path the text only comes back in the result, and nothing may be written.
  EXPECT_TRUE(fs::is_empty(dir_));

  const std::string path = at("info.txt");
  EXPECT_EQ(run("file.export_session_text", {{"path", path}})["text"], expected);
  EXPECT_EQ(slurp(path), expected);

  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the command looks at the path.
  std::ofstream(path, std::ios::trunc) << "older";
  const std::string refusal =
      bad("file.export_session_text", path + " already exists: pass `replace: true` to replace it");
  EXPECT_EQ(fail("file.export_session_text", {{"path", path}}), refusal);
  // The string "true" does not count as consent; only the JSON boolean does.
  EXPECT_EQ(fail("file.export_session_text", {{"path", path}, {"replace", "true"}}), refusal);
  EXPECT_EQ(slurp(path), "older");
  run("file.export_session_text", {{"path", path}, {"replace", true}});
  EXPECT_EQ(slurp(path), expected);
  EXPECT_TRUE(strays(dir_, {"info.txt"}).empty());
}

TEST_F(ExportText, SelectedTracksBecomeAProjectWithTheMaster) {
  engine.session_mut().add_track(TrackKind::Master, davud_model::mixer::ChannelFormat::stereo(), "Master");
  edit_mut().selected_tracks = {track(1)};
  // Adding the master and changing the selection come before this call, so the later check on the
  // dirty state is about the export alone.
  engine.mark_clean();
  const std::string path = at("part");
  const Json result = run("file.export_selected_tracks_as_session", {{"path", path}});
  // The result repeats the path as it was given, while the file on disk carries the added .kelx
  // extension.
  EXPECT_EQ(result["path"], path);
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_FALSE(engine.path().has_value());

  Engine reopened;
  ASSERT_TRUE(davud_engine::io::session::open_session_linked(reopened, path + ".kelx", path + ".kelx").has_value());
  std::vector<std::string> names;
  for (const auto& t : reopened.session().tracks) names.push_back(t.name);
  // The master was added after A, B and C, so it is track 3 here. It comes along although only B
  // was selected.
  EXPECT_EQ(names, (std::vector<std::string>{"B", engine.session().tracks[3].name}));
  EXPECT_EQ(engine.session().tracks.size(), 4U);

  const std::string shown = fail("file.export_selected_tracks_as_session", {{"path", path}});
  EXPECT_EQ(shown, bad("file.export_selected_tracks_as_session",
                       path + ".kelx already exists: pass `replace: true` to replace it"));
  run("file.export_selected_tracks_as_session",
      {{"path", path}, {"tracks", Json::array({"A", "C"})}, {"replace", true}});
  ASSERT_TRUE(davud_engine::io::session::open_session_linked(reopened, path + ".kelx", path + ".kelx").has_value());
  // A, C and the master make three. Exporting the selected B instead would give two, so this shows
  // that the list overrides the selection.
  EXPECT_EQ(reopened.session().tracks.size(), 3U);
}

TEST_F(ExportText, SelectedTracksNeedTracksAndAPath) {
  const std::string id = "file.export_selected_tracks_as_session";
  // With no selection and no list the command counts as unavailable. Giving `tracks` stands in for
  // the selection, so the next call gets as far as the missing path.
  EXPECT_EQ(fail(id, {{"path", at("p")}}), "`" + id + "` is not available: nothing is selected");
  EXPECT_EQ(fail(id, {{"tracks", Json::array({"A"})}}), bad(id, "`path` required"));
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace export_text_test
