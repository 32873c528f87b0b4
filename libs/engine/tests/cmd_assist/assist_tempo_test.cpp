// Tempo matching: the beat finder against aubio's tempo on click tracks,
// the shift that puts the first beat on the grid, which clip is read, the
// click track, the grid, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist_session/pulse.h"
#include "davud/engine/cmd/assist_session/tempo.h"
#include "davud/engine/engine.h"

namespace assist_tempo_test {

namespace ar = davud_engine::cmd::assist_session;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// A click track: a plucked sawtooth on every beat (110, 110, 165 and 147 Hz
// in turn, the first of each bar louder), the first beat at `first` seconds.
std::vector<float> clicks(double bpm, double seconds, double first = 0.1) {
  const auto n = static_cast<std::size_t>(seconds * af::kRate);
  std::vector<float> x(n, 0.0F);
  // Seconds from one beat to the next: 0.5 at 120 bpm.
  const double beat = 60.0 / bpm;
  const double pitches[] = {110.0, 110.0, 165.0, 147.0};
  int k = 0;
  for (double t = first; t < seconds; t += beat, ++k) {
    // Each start is worked out from the running time in seconds, so cutting to a whole sample does
    // not add up from beat to beat.
    const auto start = static_cast<std::size_t>(t * af::kRate);
    // A note lasts one beat at most and so ends before the next begins; the loop below also cuts
    // the last note at the end of the buffer.
    const auto length = static_cast<std::size_t>(beat * af::kRate);
    const double f = pitches[k % 4];
    const double accent = k % 4 == 0 ? 1.0 : 0.7;
    for (std::size_t i = 0; i < length && start + i < n; ++i) {
      const double s = static_cast<double>(i) / af::kRate;
      // The sawtooth restarts at -1 on every beat, which gives a sharp edge to detect. The decay
      // brings it to e^-4, about 0.02, after half a second, so each beat stands clear of the one
      // before.
      const double saw = 2.0 * std::fmod(s * f, 1.0) - 1.0;
      x[start + i] += static_cast<float>(0.4 * accent * saw * std::exp(-8.0 * s));
    }
  }
  return x;
}

af::Channels stereo(const std::vector<float>& mono) { return {mono, mono}; }

// aubio's tempo reading of mono audio at the fixture's rate.
std::optional<double> aubio_tempo(const std::vector<float>& mono, const std::string& name) {
  // The files are named after `name` alone, so callers need different names or they overwrite each
  // other's audio.
  const auto raw = af::fs::path(DAVUD_TEST_TMP) / (name + ".f32");
  const auto wav = af::fs::path(DAVUD_TEST_TMP) / (name + ".wav");
  {
    // The inner block closes the stream, so all samples are on disk before sox opens the file.
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size() * sizeof(float)));
  }
  // The raw file has no header, so format, rate and channel count have to be spelled out. aubio
  // then reads a 16-bit WAV.
  const std::string convert = "sox -t f32 -r " + std::to_string(af::kRate) + " -c 1 '" + raw.string() + "' -b 16 '" +
                              wav.string() + "' 2>&1";
  af::run(convert);
  // Error output is dropped, leaving only the text with the reading to search. Without a number
  // followed by "bpm" the result is empty and the caller reports it.
  const std::string out = af::run("aubio tempo -i '" + wav.string() + "' 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(([0-9.]+) bpm)"))) return std::nullopt;
  return std::stod(m[1]);
}

TEST(AssistTempoJudgeTest, AgreesWithAubioOnClickTracks) {
  // A missing tool fails the test and does not skip it, so the comparison cannot silently drop
  // out.
  ASSERT_TRUE(af::have("aubio")) << "aubio-tools is required";
  ASSERT_TRUE(af::have("sox")) << "sox is required";
  for (const double bpm : {90.0, 120.0, 128.0, 140.0}) {
    const auto audio = clicks(bpm, 15.0);
    const auto pulse = ar::pulse_of(audio, af::kRate);
    ASSERT_TRUE(pulse) << bpm;
    const auto judged = aubio_tempo(audio, "tempo_" + std::to_string(static_cast<int>(bpm)));
    ASSERT_TRUE(judged) << "aubio gave no tempo for " << bpm;
    // The finder is held to 1 bpm of aubio and to 0.5 bpm of the tempo the clicks were made with,
    // which also rules out an answer at half or double tempo. The phase is the time of the first
    // beat in seconds, 0.1 by default in clicks, and may be off by 11 ms.
    EXPECT_NEAR(pulse->bpm, *judged, 1.0) << bpm;
    EXPECT_NEAR(pulse->bpm, bpm, 0.5) << bpm;
    EXPECT_NEAR(pulse->phase, 0.1, 0.011) << bpm;
  }
}

TEST(AssistTempoTest, BeatShift) {
  struct Case {
    std::int64_t start;
    double phase;
    double bpm;
    std::int64_t shift;
  };
  // The first beat lies at start plus phase times rate, and the shift takes it to the nearest
  // multiple of the beat length. At 120 bpm and 48000 samples a second a beat is 24000: start
  // 30000 with phase 0.05 puts the first beat at 32400, so it moves by -8400. The clip itself may
  // land on 0 but not before it.
  const Case cases[] = {
      {0, 0.1, 120.0, 19200},     // back to before 0, so one beat later
      {1000, 0.0, 120.0, -1000},  // onto 0
      {30000, 0.05, 120.0, -8400},
      {20000, 0.0, 120.0, 4000},
      {0, 0.0, 120.0, 0},
      {48000, 0.25, 100.0, -2400},  // q = 60000, p = 28800: the nearest beat is 57600
  };
  for (const auto& c : cases) EXPECT_EQ(ar::beat_shift(c.start, c.phase, c.bpm, af::kRate), c.shift) << c.start;
}

class AssistTempoCommandTest : public ::testing::Test {
 protected:
  af::Project p_;
  // A refusal is recorded as a failure with its text, and the caller goes on with a null Json. The
  // message is only built when the check fails, so error() is not asked for on success.
  Json run(davud_engine::Engine& engine, Json params = Json::object()) {
    auto out = engine.execute("assist.tempo", params);
    EXPECT_TRUE(out) << out.error().display();
    return out ? *out : Json();
  }
  // Success comes back as the word "succeeded", so one string comparison covers both outcomes and
  // a command that wrongly passes shows in the failure message.
  static std::string error_of(davud_engine::Engine& engine, Json params) {
    auto out = engine.execute("assist.tempo", params);
    return out ? std::string("succeeded") : out.error().display();
  }
  // The track must exist and hold a clip; neither is checked here.
  static davud_model::ClipId first_clip(const af::Session& s, af::TrackId track) {
    return s.track(track)->clips()[0].id;
  }
};

TEST_F(AssistTempoCommandTest, SetsTempoMovesTheClipAddsClickAndGrid) {
  const auto audio = clicks(120.0, 10.0);
  const auto song = p_.add("Song", stereo(audio));
  const auto other = p_.add("Other", stereo(clicks(120.0, 2.0)), 96000);
  // A grid in seconds is set first, so that the change to quarter notes further down can be seen.
  p_.session.edit.grid = davud_time::grid::Seconds{1.0};
  p_.session.edit.selected_clips = {first_clip(p_.session, song)};
  // The same reading the command should make: both channels of the clip are this mono signal.
  const auto pulse = ar::pulse_of(audio, af::kRate);
  ASSERT_TRUE(pulse);
  davud_engine::Engine engine(p_.session);
  const Json out = run(engine);
  const auto& s = engine.session();
  EXPECT_EQ(out["bpm"], 120.0);
  EXPECT_DOUBLE_EQ(s.tempo.tempo_at_tick(0), 120.0);
  // Uses the tempo the command reports, 120, with the phase from the separate reading. The first
  // beat is near sample 4800, and moving it back to 0 would put the clip before 0, so it goes on
  // to 24000: about 19200, give or take 10 ms.
  const std::int64_t shift = ar::beat_shift(0, pulse->phase, 120.0, af::kRate);
  EXPECT_EQ(out["moved"], shift);
  EXPECT_NEAR(static_cast<double>(shift), 19200.0, 480.0);
  EXPECT_EQ(out["clips_moved"], 1);
  EXPECT_EQ(s.track(song)->clips()[0].start, shift);
  EXPECT_EQ(s.track(other)->clips()[0].start, 96000);  // without `all` only the analysed clip moves
  EXPECT_EQ(out["clip"], first_clip(s, song).value);
  const auto* click = s.track(davud_model::TrackId{out["click_track"].get<std::uint64_t>()});
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->name, "Click");
  EXPECT_EQ(click->kind, TrackKind::Aux);
  EXPECT_EQ(click->comments, "click");
  EXPECT_TRUE(s.edit.click);
  EXPECT_EQ(s.edit.grid, (davud_time::grid::GridValue{davud_time::grid::Note{davud_time::grid::NoteValue::Quarter, false, false}}));
  EXPECT_EQ(engine.undo_history().back(), "Match Tempo");
  // The Json type keeps keys in the order they were added, so this pins "bpm" as the first field
  // of the answer.
  EXPECT_EQ(Json(out).dump().find("{\"bpm\":"), 0U);

  // Again: the click track is reused and the clip already sits on the beat.
  const std::size_t tracks = s.tracks.size();
  const Json again = run(engine);
  EXPECT_EQ(again["click_track"], out["click_track"]);
  EXPECT_EQ(engine.session().tracks.size(), tracks);
  EXPECT_EQ(again["moved"], 0);
  EXPECT_EQ(again["clips_moved"], 0);
}

TEST_F(AssistTempoCommandTest, AllMovesEveryClipAndKeepsTheirDistance) {
  // The clips start 49000 samples apart, and one shared shift has to keep that distance.
  const auto song = p_.add("Song", stereo(clicks(120.0, 10.0)), 1000);
  const auto other = p_.add("Other", stereo(clicks(120.0, 2.0)), 50000);
  const auto cue = p_.add("Cue", {});
  p_.at(cue).comments = "click";  // an existing click track, whatever its name
  davud_model::session::EditState& edit = p_.session.edit;
  // A grid that already counts in notes is kept with its flags; compare the grid in seconds above,
  // which was replaced.
  edit.grid = davud_time::grid::Note{davud_time::grid::NoteValue::Eighth, false, true};
  // No clip is selected here, so the clip to read is found through the selected track.
  edit.selected_tracks = {song};
  davud_engine::Engine engine(p_.session);
  Json params = Json::object();
  params["all"] = true;
  const Json out = run(engine, params);
  const auto& s = engine.session();
  const std::int64_t shift = out["moved"].get<std::int64_t>();
  // The first beat lies near 1000 + 4800 = 5800. Going back to 0 would put the clip before the
  // start, so the shift is about 18200 and cannot be 0.
  EXPECT_NE(shift, 0);
  EXPECT_EQ(out["clips_moved"], 2);
  EXPECT_EQ(s.track(song)->clips()[0].start, 1000 + shift);
  EXPECT_EQ(s.track(other)->clips()[0].start, 50000 + shift);
  EXPECT_EQ(out["click_track"], cue.value);
  EXPECT_EQ(s.edit.grid, (davud_time::grid::GridValue{davud_time::grid::Note{davud_time::grid::NoteValue::Eighth, false, true}}));
}

TEST_F(AssistTempoCommandTest, SelectedMidiClipIsSkippedForTheTracksAudio) {
  const auto song = p_.add("Song", stereo(clicks(100.0, 9.0)));
  const auto keys = p_.add("Keys", {}, 0, TrackKind::Instrument);
  const auto midi_id = p_.session.new_clip_id();
  auto& clips = p_.at(keys).clipsets[p_.at(keys).active_clipset].clips;
  clips.push_back(davud_model::clip::Clip::midi(midi_id, "Keys", 0, 48000, {}));
  // Neither selected clip can be read: one is MIDI and 9999 is no clip at all. The search goes on
  // to the selected tracks, passes Keys, which has no audio, and ends at Song.
  p_.session.edit.selected_clips = {midi_id, davud_model::ClipId{9999}};
  p_.session.edit.selected_tracks = {keys, song};
  davud_engine::Engine engine(p_.session);
  const Json out = run(engine);
  EXPECT_EQ(out["clip"], first_clip(engine.session(), song).value);
  EXPECT_EQ(out["bpm"], 100.0);

  Json by_id = Json::object();
  // A clip named by its id is binding: without sound it is refused, with no fallback to the
  // selection.
  by_id["clip"] = midi_id.value;
  EXPECT_EQ(error_of(engine, by_id), "bad parameters for `assist.tempo`: that clip has no sound to read");
}

TEST_F(AssistTempoCommandTest, Refusals) {
  // 7.9 and 8.0 seconds stand on either side of the shortest length accepted; eight seconds
  // exactly is enough.
  const auto short_song = p_.add("Short", stereo(clicks(120.0, 7.9)));
  const auto just_long_enough = p_.add("Eight", stereo(clicks(120.0, 8.0)));
  const auto unloaded = p_.add("Gone", stereo(clicks(120.0, 9.0)));
  // Takes the audio out of the pool while the clip still refers to it, so the clip exists but has
  // nothing to read.
  p_.session.pool.remove(*p_.session.track(unloaded)->clips()[0].audio_source());
  davud_engine::Engine engine(p_.session);
  const std::string prefix = "bad parameters for `assist.tempo`: ";
  EXPECT_EQ(error_of(engine, Json::object()), prefix + "select the audio to find the tempo of");
  Json missing = Json::object();
  // An id that finds no clip gives the same answer as an empty selection.
  missing["clip"] = 424242;
  EXPECT_EQ(error_of(engine, missing), prefix + "select the audio to find the tempo of");
  Json too_short = Json::object();
  too_short["clip"] = first_clip(engine.session(), short_song).value;
  EXPECT_EQ(error_of(engine, too_short),
            prefix + "no steady beat was found: it needs at least eight seconds of music with a pulse");
  Json gone = Json::object();
  gone["clip"] = first_clip(engine.session(), unloaded).value;
  EXPECT_EQ(error_of(engine, gone), prefix + "that clip has no sound to read");
  // Checked before the run that succeeds: a refusal must leave no undo step behind.
  EXPECT_TRUE(engine.undo_history().empty());
  Json eight = Json::object();
  eight["clip"] = first_clip(engine.session(), just_long_enough).value;
  EXPECT_EQ(error_of(engine, eight), "succeeded");
  // A text is not a clip id: the selection (empty) is used instead.
  Json text = Json::object();
  text["clip"] = std::to_string(first_clip(engine.session(), just_long_enough).value);
  EXPECT_EQ(error_of(engine, text), prefix + "select the audio to find the tempo of");
}

TEST_F(AssistTempoCommandTest, NoIdLeftForTheClickTrack) {
  const auto song = p_.add("Song", stereo(clicks(120.0, 9.0)));
  // Leaves the counter next to its end, so the command finds a tempo but cannot number the track
  // it has to add.
  p_.session.next_id = std::numeric_limits<std::uint64_t>::max() - 1;
  davud_engine::Engine engine(p_.session);
  Json params = Json::object();
  params["clip"] = first_clip(engine.session(), song).value;
  EXPECT_EQ(error_of(engine, params), "bad parameters for `assist.tempo`: no ids are left for a click track");
  // The whole session is compared, so neither the tempo nor the clip's start may have been changed
  // before the refusal.
  EXPECT_EQ(engine.session(), p_.session);
}

TEST(AssistTempoSilenceTest, SilenceHasNoPulse) {
  // Ten seconds is longer than the eight the command asks for, so it is the lack of beats and not
  // the length that gives no pulse.
  const std::vector<float> silence(10 * af::kRate, 0.0F);
  EXPECT_FALSE(ar::pulse_of(silence, af::kRate));
}

}  // namespace assist_tempo_test
