// MIDI to audio: the stepped conversion job, how long its render runs, what
// the new audio track takes over, and the track command around it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_track/track_fixture.h"
#include "davud/engine/io/to_audio.h"

namespace render_to_audio_test {

using namespace track_fixture;
using davud_engine::io::to_audio::MidiToAudio;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;
namespace to_audio = davud_engine::io::to_audio;

// Gives `count` notes rising by a semitone from pitch 60, one every 240 units and 200 long, so
// each ends 40 before the next begins. With `count` 4 they start at 0, 240, 480 and 720 and the
// last ends at 920. A count of 0 gives an empty sequence.
davud_midi::sequence::Sequence notes(int count) {
  davud_midi::sequence::Sequence sequence;
  for (int k = 0; k < count; ++k) {
    davud_midi::sequence::Note note;
    note.start = k * 240;
    note.length = 200;
    note.pitch = static_cast<std::uint8_t>(60 + k);
    note.velocity = 100;
    sequence.notes.push_back(note);
  }
  return sequence;
}

// "Keys": an instrument track with a synthesiser; "Mute": one whose only
// note clip is muted; "Empty": a MIDI clip without notes; "Vox": audio.
Session convert_session() {
  // The order the tracks are added in matters: the tests reach "Keys" as index 0, and one of them
  // checks the whole list of names.
  Session session = Session::create("Song", kRate);
  const TrackId keys = session.add_track(TrackKind::Instrument, ChannelFormat::stereo(), std::string("Keys"));
  const TrackId mute = session.add_track(TrackKind::Midi, ChannelFormat::mono(), std::string("Mute"));
  const TrackId empty = session.add_track(TrackKind::Midi, ChannelFormat::mono(), std::string("Empty"));
  session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string("Vox"));
  session.tracks.mut(*session.track_index(keys)).instrument = Insert::create("subtractive_synth");
  // The clip starts at 12,000 rather than 0, so that a test can tell whether the converted audio
  // lands where the notes were.
  edit_fixture::put_clip(session, *session.track_index(keys), Clip::midi(session.new_clip_id(), "riff", 12'000, 24'000, notes(4)));
  Clip muted = Clip::midi(session.new_clip_id(), "muted", 0, 24'000, notes(2));
  muted.muted = true;
  edit_fixture::put_clip(session, *session.track_index(mute), std::move(muted));
  edit_fixture::put_clip(session, *session.track_index(empty), Clip::midi(session.new_clip_id(), "none", 0, 24'000, {}));
  return session;
}

// Each test starts with an engine of its own on a fresh `convert_session()`, so what one test
// edits is not seen by the next.
class MidiToAudioTest : public TrackTest {
 protected:
  MidiToAudioTest() : TrackTest(convert_session()) {}

  // Copies the channels behind the track's first clip. A track without clips, or a clip whose
  // audio the pool does not hold, gives no channels, so callers check the size before they index.
  // The first clip has to be an audio clip, as its source is read unchecked.
  std::vector<std::vector<float>> audio_of(const davud_model::track::Track& t) const {
    if (t.clips().empty()) return {};
    const auto audio = engine.session().pool.get(*t.clips()[0].audio_source());
    return audio != nullptr ? audio->copy().channels : std::vector<std::vector<float>>{};
  }
};

TEST_F(MidiToAudioTest, RefusalsNameTheTrack) {
  // This track is given a note before it is switched off, so being inactive is the one thing left
  // to refuse it for.
  const TrackId sleeping = add_track(TrackKind::Instrument, "Off");
  put_clip(*engine.session().track_index(sleeping), Clip::midi(engine.session_mut().new_clip_id(), "n", 0, 100, notes(1)));
  track_mut(*engine.session().track_index(sleeping)).inactive = true;
  const TrackId far = add_track(TrackKind::Midi, "Far");
  // The one note lies at the very start of the clip: it is the length of the clip, not the end of
  // its last note, that passes the limit.
  put_clip(*engine.session().track_index(far),
           Clip::midi(engine.session_mut().new_clip_id(), "n", 0, std::int64_t{1} << 28, notes(1)));
  struct Case {
    TrackId track;
    std::string error;
  };
  const Case cases[] = {
      {TrackId{777777}, "no such track"},
      {id_of("Vox"), "`Vox` is not a MIDI track"},
      {sleeping, "`Off` is not active: activate it first"},
      {id_of("Mute"), "`Mute` has no notes to convert"},
      {id_of("Empty"), "`Empty` has no notes to convert"},
      // 2^28 frames of notes and twelve seconds pass a stereo render's 2^28.
      {far, "`Far` is too long to convert within the offline render limit"},
  };
  // Each refusal is asked of the job itself and then of the command, which has to pass on the same
  // words. The made-up id is tried on the job only.
  for (const Case& c : cases) {
    const auto job = MidiToAudio::make(engine.session(), c.track);
    ASSERT_FALSE(job.has_value()) << c.error;
    EXPECT_EQ(job.error().display(), bad("track.midi_to_audio", c.error));
    if (c.track != TrackId{777777}) {
      EXPECT_EQ(fail("track.midi_to_audio", {{"track", c.track.value}}), bad("track.midi_to_audio", c.error));
    }
  }
}

TEST_F(MidiToAudioTest, SilenceAfterTheNotesEndsTheRenderWithFiftyMillisecondsKept) {
  // Without an instrument nothing sounds: the render stops half a second
  // after the notes and keeps 50 ms of the silence.
  track_mut(0).instrument.reset();
  auto job = MidiToAudio::make(engine.session(), id_of("Keys"));
  ASSERT_TRUE(job.has_value()) << job.error().display();
  EXPECT_EQ(job->progress(), 0.0F);
  int steps = 0;
  float last = 0.0F;
  // `step` returns true once the render is finished, so `steps` counts the calls that left work to
  // do. Progress may stand still between two calls but must not fall.
  while (!job->step()) {
    ++steps;
    EXPECT_GE(job->progress(), last);
    last = job->progress();
  }
  EXPECT_EQ(job->progress(), 1.0F);
  // 24,000 frames of notes and 24,000 of silence, in blocks of 1,024.
  EXPECT_LT(steps, 48);
  // Placing uses the job up, hence the move, and gives the id of the new track.
  const auto made = std::move(*job).place(engine.session_mut());
  ASSERT_TRUE(made.has_value()) << made.error().display();
  const auto& audio_track = engine.session().tracks[*engine.session().track_index(*made)];
  ASSERT_EQ(audio_track.clips().size(), 1U);
  EXPECT_EQ(audio_track.clips()[0].start, 12'000);
  // 24,000 frames of notes and 2,400 of silence make 26,400: the rest of the half second that was
  // rendered is cut off.
  EXPECT_EQ(audio_track.clips()[0].length, 24'000 + kRate / 20);
  EXPECT_EQ(audio_of(audio_track)[0].size(), static_cast<std::size_t>(24'000 + kRate / 20));
}

TEST_F(MidiToAudioTest, ASynthesiserRendersUntilItsReleaseHasDied) {
  auto job = MidiToAudio::make(engine.session(), id_of("Keys"));
  ASSERT_TRUE(job.has_value()) << job.error().display();
  // The job is placed without a single `step` before it, so `place` has to run the render to its
  // end itself.
  const auto made = std::move(*job).place(engine.session_mut());
  ASSERT_TRUE(made.has_value()) << made.error().display();
  const auto& audio = audio_of(engine.session().tracks[*engine.session().track_index(*made)]);
  ASSERT_EQ(audio.size(), 2U);
  const std::size_t kept = audio[0].size();
  // True if a sample of either channel in [from, to) is louder than the silence threshold. `to`
  // must not pass the end of a channel.
  const auto loud = [&](std::size_t from, std::size_t to) {
    for (const auto& channel : audio) {
      if (std::any_of(channel.begin() + static_cast<std::ptrdiff_t>(from), channel.begin() + static_cast<std::ptrdiff_t>(to),
                      [](float s) { return std::fabs(s) > to_audio::kSilence; })) {
        return true;
      }
    }
    return false;
  };
  // The release sounds past the notes, the audio stops well before the
  // twelve-second tail, and only the last 50 ms are silence.
  ASSERT_GT(kept, 24'000U + kRate / 20);
  // At most 216,000 frames, where the notes with the whole tail would be 600,000.
  EXPECT_LT(kept, static_cast<std::size_t>(24'000 + 4 * kRate));
  EXPECT_TRUE(loud(0, 24'000));
  // The 1,024 frames before the tail must hold sound, which shows that the cut follows the last
  // audible sample closely. The subtraction cannot wrap, since `kept` was asserted to be above
  // 26,400.
  EXPECT_TRUE(loud(kept - kRate / 20 - 1024, kept - kRate / 20)) << "sound right before the kept tail";
  EXPECT_FALSE(loud(kept - kRate / 20, kept)) << "the kept tail is silence";
}

TEST_F(MidiToAudioTest, ASoundThatNeverDecaysKeepsTheWholeTail) {
  // The generator sounds on its own, whether notes play or not, so the render meets no silence to
  // stop at and runs to its limit: 24,000 + 12 * 48,000 = 600,000 frames.
  track_mut(0).mixer.inserts[0] = Insert::create("signal_generator");
  const Json result = run("track.midi_to_audio", {{"track", "Keys"}});
  ASSERT_EQ(result.at("tracks").size(), 1U);
  const auto& made = named("Keys.audio");
  ASSERT_EQ(made.clips().size(), 1U);
  EXPECT_EQ(made.clips()[0].length, 24'000 + to_audio::kTailSeconds * kRate);
  const auto& audio = audio_of(made);
  ASSERT_EQ(audio.size(), 2U);
  EXPECT_EQ(audio[0].size(), static_cast<std::size_t>(24'000 + to_audio::kTailSeconds * kRate));
}

TEST_F(MidiToAudioTest, TheNewTrackMixesLikeTheMidiTrack) {
  auto& keys = track_mut(0);
  // The settings from here on are of two sorts: those the new track must take over, and those it
  // must not, such as inserts, trim and input. Each is given a value that would show if it were
  // treated as the other sort.
  keys.mixer.volume_db = -7.0F;
  keys.mixer.pan = {-0.25F, 0.5F};
  keys.mixer.solo_safe = true;
  keys.mixer.output = Route{Route::Hardware{"Out 3-4"}};
  keys.mixer.sends[1] = davud_model::mixer::SendSlot{};
  keys.mixer.inserts[3] = Insert::create("gain");
  keys.mixer.curve_eq = Insert::create("eq_7band");
  keys.mixer.trim_db = 4.0F;
  keys.mixer.phase_invert = true;
  keys.mixer.input = Route{Route::Hardware{"In 1"}};
  keys.lane_mut(AutoParam::volume()).points.push_back(AutomationPoint{0, -3.0F});
  // This lane drives the gain in insert slot 3. The new track has no such insert, so the lane
  // would have nothing to move there.
  keys.lane_mut(AutoParam::plugin(3, "gain")).points.push_back(AutomationPoint{0, 0.5F});
  keys.comments = "lead line";
  keys.color = davud_model::Rgb{1, 2, 3};
  auto& groups = engine.session_mut().groups;
  groups.push_back(davud_model::markers::Group{});
  groups.back().id = 1;
  groups.back().members = {id_of("Keys")};
  // A second group without "Keys" shows that the new track joins the groups of its source and no
  // others.
  groups.push_back(davud_model::markers::Group{});
  groups.back().id = 2;
  groups.back().members = {id_of("Vox")};
  // A copy taken before the command runs, so the expected mixer does not depend on what the
  // command does to the source track.
  const auto midi_mixer = track_at(0).mixer;

  const Json result = run("track.midi_to_audio", {{"track", "Keys"}});
  const auto& made = named("Keys.audio");
  EXPECT_EQ(ids(result), std::vector<std::uint64_t>{made.id.value});
  // The new track goes directly below its source, not at the end of the list.
  EXPECT_EQ(names(), (std::vector<std::string>{"Keys", "Keys.audio", "Mute", "Empty", "Vox"}));
  EXPECT_EQ(made.kind, TrackKind::Audio);
  EXPECT_EQ(made.format, ChannelFormat::stereo());
  auto want = midi_mixer;
  // Inserts are already heard in the rendered audio, as the signal generator test shows, so
  // keeping them would apply them twice.
  for (auto& slot : want.inserts) slot.reset();
  want.curve_eq.reset();
  want.trim_db = 0.0F;
  want.phase_invert = false;
  want.input = Route{Route::None{}};
  EXPECT_EQ(made.mixer, want);
  ASSERT_EQ(made.automation.size(), 1U) << "plug-in lanes stay behind";
  EXPECT_EQ(made.automation[0].param, AutoParam::volume());
  EXPECT_EQ(made.comments, "lead line");
  EXPECT_EQ(made.color, (davud_model::Rgb{1, 2, 3}));
  EXPECT_EQ(engine.session().groups[0].members, (std::vector<TrackId>{id_of("Keys"), made.id}));
  EXPECT_EQ(engine.session().groups[1].members, (std::vector<TrackId>{id_of("Vox")}));
  // The source is silenced but stays in view, so the part is not heard from both tracks at once.
  EXPECT_TRUE(named("Keys").inactive);
  EXPECT_FALSE(named("Keys").hidden);
  EXPECT_EQ(edit().selected_tracks, std::vector<TrackId>{made.id});
  // Making the track, joining the group and switching off the source are undone together, as one
  // step.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Convert MIDI to Audio"});
}

TEST_F(MidiToAudioTest, AMonoMidiTrackGivesOneChannel) {
  const TrackId mono = add_track(TrackKind::Midi, "Bass");
  put_clip(*engine.session().track_index(mono), Clip::midi(engine.session_mut().new_clip_id(), "n", 0, 4'800, notes(2)));
  // Both tracks go through one command, and the selection at the end lists the new tracks in the
  // order they were asked for.
  const Json result = run("track.midi_to_audio", {{"tracks", {"Keys", "Bass"}}});
  ASSERT_EQ(result.at("tracks").size(), 2U);
  EXPECT_EQ(named("Bass.audio").format, ChannelFormat::mono());
  EXPECT_EQ(audio_of(named("Bass.audio")).size(), 1U);
  EXPECT_EQ(edit().selected_tracks, (std::vector<TrackId>{id_of("Keys.audio"), id_of("Bass.audio")}));
}

TEST_F(MidiToAudioTest, PlacingFindsTheTrackAgainOrRefuses) {
  auto job = MidiToAudio::make(engine.session(), id_of("Keys"));
  ASSERT_TRUE(job.has_value());
  // The user goes on editing while the window renders.
  engine.session_mut().tracks.mut(0).name = "Renamed";
  // The track is removed from a copy only, so the engine's session still has it for the first job
  // to be placed into.
  Session gone = engine.session();
  gone.tracks.erase(0);
  auto again = MidiToAudio::make(engine.session(), id_of("Renamed"));
  ASSERT_TRUE(again.has_value());
  // A snapshot to compare with afterwards: a refused placing must leave the session exactly as it
  // was.
  const Session kept = gone;
  const auto refused = std::move(*again).place(gone);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), bad("track.midi_to_audio", "the track is no longer there"));
  EXPECT_EQ(gone, kept);
  // The first job still finds its track although the name has changed since, so the name is not
  // what it looks for.
  const auto placed = std::move(*job).place(engine.session_mut());
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(names()[1], "Keys.audio") << "named as the track was when the conversion began";
}

}  // namespace render_to_audio_test
