// Printing, MIDI to audio, track export (files judged by ffprobe) and the
// metronome track, through Engine::execute.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../audio-io/tests/tools.h"
#include "davud/engine/cmd/track/print.h"
#include "track_fixture.h"

namespace print_test {

using namespace track_fixture;
using davud_model::mixer::Route;
namespace fs = std::filesystem;
namespace tools = davud_audio_io::test_tools;

// Tracks: stereo audio "Gtr" and mono audio "Vox" with clips of a tone, an
// empty audio track "Empty", a folder "F" and a MIDI track "Keys" with notes.
Session print_session() {
  // Later tests address these tracks both by name and by position, so the order of the add_track
  // calls is part of the setup: Gtr is 0, Vox 1, Empty 2, F 3 and Keys 4. Adding a track in
  // between shifts indices such as track_mut(0) and the name lists compared below.
  Session session = Session::create("Song", kRate);
  edit_fixture::add_source(session, kSource, "tone", 2, 2 * kRate);
  // The channel argument is ignored, so both channels of the source carry the same tone, which
  // stays within 0.25 of zero.
  edit_fixture::load_audio(session, kSource, [](std::int64_t f, std::size_t) {
    return 0.25F * static_cast<float>(std::sin(0.05 * static_cast<double>(f)));
  });
  const TrackId gtr = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string("Gtr"));
  const TrackId vox = session.add_track(TrackKind::Audio, ChannelFormat::mono(), std::string("Vox"));
  session.add_track(TrackKind::Audio, ChannelFormat::mono(), std::string("Empty"));
  session.add_track(TrackKind::Folder, ChannelFormat::stereo(), std::string("F"));
  const TrackId keys = session.add_track(TrackKind::Instrument, ChannelFormat::stereo(), std::string("Keys"));
  // The last two numbers are start and length. On Gtr the second clip ends last, at 40,000 + 8,000
  // = 48,000 frames, and the clip on Vox ends at 0 + 24,000. The expected file lengths below are
  // built on these two ends, so moving or resizing a clip here changes them.
  edit_fixture::put_clip(session, *session.track_index(gtr), Clip::audio(session.new_clip_id(), "a", kSource, 0, 1'000, 30'000));
  edit_fixture::put_clip(session, *session.track_index(gtr), Clip::audio(session.new_clip_id(), "b", kSource, 0, 40'000, 8'000));
  edit_fixture::put_clip(session, *session.track_index(vox), Clip::audio(session.new_clip_id(), "c", kSource, 0, 0, 24'000));
  davud_midi::sequence::Sequence notes;
  davud_midi::sequence::Note note;
  note.pitch = 60;
  note.length = 480;
  notes.notes.push_back(note);
  edit_fixture::put_clip(session, *session.track_index(keys), Clip::midi(session.new_clip_id(), "riff", 0, 12'000, notes));
  return session;
}

// Googletest constructs a new fixture object for each test, so every test starts from its own
// print_session() and no printed track carries over. The folder on disk is not renewed that way,
// which is why the export test empties it first.
class CmdTrackPrint : public TrackTest {
 protected:
  CmdTrackPrint() : TrackTest(print_session()) {}
  fs::path dir = fs::path(DAVUD_TEST_TMP) / "track-export";
};

TEST_F(CmdTrackPrint, ExportedFilesAreStereoAndEndTwoSecondsPastTheLastClip) {
  DAVUD_REQUIRE_TOOL("ffprobe");
  // A Vox file left by an earlier run would shift the numbering that the end of this test checks.
  fs::remove_all(dir);
  // After the removal neither level of this path exists, so the command has to create nested
  // folders itself.
  const fs::path folder = dir / "new" / "sub";
  // Four tracks are asked for and two files are written: the folder and the track without clips
  // are passed over without an error as long as something else can be exported.
  const Json result = run("track.bounce", {{"dir", folder.string()}, {"tracks", {"Gtr", "Vox", "F", "Empty"}}});
  ASSERT_EQ(result.at("written"), 2);
  EXPECT_EQ(result.at("dir"), folder.string());
  struct Expected {
    std::string channels;
    std::int64_t frames;
  };
  // Every track sounds through a plain stereo output, a mono one panned.
  const Expected expected[] = {{"2", 48'000 + 2 * kRate}, {"2", 24'000 + 2 * kRate}};
  // Files are answered in the order of the requested tracks, so entry 0 is Gtr and entry 1 is Vox.
  // At 48000 Hz the two-second tail is 96,000 frames, which gives 144,000 and 120,000.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string path = result["files"][i].get<std::string>();
    EXPECT_TRUE(fs::exists(path)) << path;
    const auto stream = tools::ffprobe_stream(path);
    EXPECT_EQ(stream.at("channels"), expected[i].channels) << path;
    EXPECT_EQ(stream.at("sample_rate"), "48000") << path;
    EXPECT_EQ(stream.at("duration_ts"), std::to_string(expected[i].frames)) << path;
  }
  EXPECT_EQ(engine.messages().back(), "Exported 2 track(s) to " + folder.string());
  // Exporting writes files but leaves no undo step.
  EXPECT_TRUE(engine.undo_history().empty());
  // The folder still holds the Vox file of the first run, so the second one gets the next name
  // instead of overwriting it.
  const Json again = run("track.bounce", {{"dir", folder.string()}, {"track", "Vox"}});
  EXPECT_EQ(fs::path(again["files"][0].get<std::string>()).filename(), "Vox-2.wav") << "a name unique in the folder";
}

TEST_F(CmdTrackPrint, ExportRefusals) {
  // When every listed track would be passed over the command fails rather than answering with zero
  // files.
  EXPECT_EQ(fail("track.bounce", {{"dir", (dir / "x").string()}, {"tracks", {"Empty", "F"}}}),
            bad("track.bounce", "nothing to export: the selected tracks hold no clips"));
  EXPECT_EQ(fail("track.bounce", {{"track", "Gtr"}}), bad("track.bounce", "`dir` required"));
  // A value that is not a string is answered like a missing one.
  EXPECT_EQ(fail("track.bounce", {{"dir", 3}, {"track", "Gtr"}}), bad("track.bounce", "`dir` required"));
}

TEST_F(CmdTrackPrint, PrintMakesANewTrackBelowThatTakesOverTheStrip) {
  // Volume and output are set away from their usual values so that the printed track can be seen
  // to inherit them. The reference is not used after the command, which inserts into the track
  // list.
  auto& gtr = track_mut(0);
  gtr.mixer.volume_db = -4.0F;
  gtr.mixer.output = Route{Route::Hardware{"Out 3-4"}};
  const Json result = run("track.commit", {{"tracks", {"Gtr", "Empty"}}});
  ASSERT_EQ(result.at("tracks").size(), 1U) << "nothing to print on the empty track";
  // Position 1 is directly below Gtr; the tracks that followed it move down by one.
  EXPECT_EQ(names()[1], "Gtr.cm");
  const auto& printed = named("Gtr.cm");
  EXPECT_EQ(printed.kind, TrackKind::Audio);
  EXPECT_EQ(printed.format, ChannelFormat::stereo());
  EXPECT_EQ(printed.mixer.volume_db, -4.0F);
  EXPECT_EQ(printed.mixer.output, (Route{Route::Hardware{"Out 3-4"}}));
  ASSERT_EQ(printed.clips().size(), 1U);
  // The printed clip carries the same two-second tail as an exported file.
  EXPECT_EQ(printed.clips()[0].length, 48'000 + 2 * kRate);
  const auto audio = engine.session().pool.get(*printed.clips()[0].audio_source());
  ASSERT_TRUE(audio != nullptr);
  EXPECT_EQ(audio->channels().size(), 2U);
  // The source stays in the session, hidden and inactive, next to its print.
  EXPECT_TRUE(named("Gtr").hidden && named("Gtr").inactive);
  // New track, new clip and the changes to the source make up a single undo step.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Print Track..."});
}

TEST_F(CmdTrackPrint, PrintRefusalsLeaveNoNewTrack) {
  // The second track reaches far past what one offline render holds.
  put_clip(1, Clip::audio(engine.session_mut().new_clip_id(), "far", kSource, 0, std::int64_t{1} << 36, 1'000));
  // Gtr comes first and could be rendered, so the refusal caused by Vox must also leave no print
  // of Gtr. The clip starts at 2^36 frames, more than sixteen days at 48000 Hz.
  EXPECT_EQ(fail("track.commit", {{"tracks", {"Gtr", "Vox"}}}),
            bad("track.commit", "`Vox` is too long to commit within the offline render limit"));
  // Fourth order ambisonics needs (4 + 1) squared = 25 channels, which is above the limit of 16.
  run("track.change_width", {{"track", "Gtr"}, {"format", "4th Order Ambisonics"}});
  EXPECT_EQ(fail("track.commit", {{"track", "Gtr"}}),
            bad("track.commit", "track commit supports at most 16 channels; cannot render 4th Order Ambisonics"));
  // One comparison at the end covers both refusals: the five original tracks in their original
  // order.
  EXPECT_EQ(names(), (std::vector<std::string>{"Gtr", "Vox", "Empty", "F", "Keys"}));
}

TEST_F(CmdTrackPrint, MidiToAudio) {
  const Json result = run("track.midi_to_audio", {{"track", "Keys"}});
  ASSERT_EQ(result.at("tracks").size(), 1U);
  const auto& audio = named("Keys.audio");
  // The audio track sits directly below its source, so the entry one above it is Keys.
  EXPECT_EQ(names()[*engine.session().track_index(audio.id) - 1], "Keys");
  EXPECT_TRUE(named("Keys").inactive);
  EXPECT_EQ(edit().selected_tracks, std::vector<TrackId>{audio.id});
  ASSERT_EQ(audio.clips().size(), 1U);
  // The first conversion made Keys inactive, so repeating it is refused until the track is
  // activated again.
  EXPECT_EQ(fail("track.midi_to_audio", {{"track", "Keys"}}),
            bad("track.midi_to_audio", "`Keys` is not active: activate it first"));
  EXPECT_EQ(fail("track.midi_to_audio", {{"track", "Vox"}}), bad("track.midi_to_audio", "`Vox` is not a MIDI track"));
  // Without a track parameter the selection decides, and the refusal here says that the command is
  // not available instead of naming a bad parameter. It is therefore read from execute() directly.
  edit_mut().selected_tracks = {id_of("Vox")};
  EXPECT_EQ(engine.execute("track.midi_to_audio", Json::object()).error().display(),
            "`track.midi_to_audio` is not available: select a MIDI track with notes first");
}

TEST_F(CmdTrackPrint, MetronomeTracks) {
  const Json first = run("track.create_click");
  const Json second = run("track.create_click");
  // Names are made unique by a number, so the second track becomes Click 1 while the first keeps
  // its name.
  EXPECT_EQ(first, (Json{{"track", id_of("Click").value}}));
  EXPECT_EQ(second, (Json{{"track", id_of("Click 1").value}}));
  for (const char* name : {"Click", "Click 1"}) {
    EXPECT_EQ(named(name).kind, TrackKind::Aux);
    EXPECT_EQ(named(name).format, ChannelFormat::mono());
    EXPECT_EQ(named(name).comments, "click");
  }
  // Creating the track also switches the click on in the edit state.
  EXPECT_TRUE(edit().click);
}

}  // namespace print_test
