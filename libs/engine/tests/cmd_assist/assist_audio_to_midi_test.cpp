// Audio to MIDI: the analysis constants by rate, the frame pitch reader,
// the segmentation into notes, the command's clip, track and refusals,
// aubionotes as the judge on tones and a glide, and mido reading the notes
// back from an exported file.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist_session/audio_to_midi.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/midi.h"

namespace assist_audio_to_midi_test {

namespace ar = davud_engine::cmd::assist_session;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// Glided sine segments with continuous phase: {seconds, from Hz, to Hz,
// amplitude}; 0 Hz is silence.
struct Segment {
  double seconds;
  double from;
  double to;
  // A sine's RMS is its amplitude divided by the square root of 2, so the default gives about
  // 0.354.
  double amplitude = 0.5;
};

std::vector<float> voice(std::initializer_list<Segment> segments, double rate = af::kRate) {
  std::vector<float> out;
  double phase = 0.0;
  for (const auto& s : segments) {
    // The count is cut to whole samples: 0.05 s at 48 kHz gives 2400.
    const auto n = static_cast<std::size_t>(s.seconds * rate);
    for (std::size_t i = 0; i < n; ++i) {
      // `from` alone decides on silence. The phase is left as it was, so the next tone takes up
      // where the last one stopped.
      if (s.from <= 0.0) {
        out.push_back(0.0F);
        continue;
      }
      // The frequency moves in a straight line in Hz, not in semitones, and ends one step short of
      // `to` because i never reaches n.
      const double f = s.from + (s.to - s.from) * static_cast<double>(i) / static_cast<double>(n);
      // The phase is summed sample by sample and not computed from the time, which keeps the wave
      // free of jumps while the pitch slides and where two tones meet. A jump would add a click
      // that a note reader could take for an onset.
      phase += 2.0 * std::numbers::pi * f / rate;
      out.push_back(static_cast<float>(s.amplitude * std::sin(phase)));
    }
  }
  return out;
}

// Equal temperament from note 69 at 440 Hz, doubling every 12 notes: note 57 gives 440 x 2^-1 =
// 220 Hz, note 45 gives 110 Hz.
double hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

TEST(AssistPitchAnalysisTest, ConstantsByRate) {
  struct Case {
    double rate;
    std::size_t d;
    double r;
    std::size_t n, h, low, high;
  };
  // At 48 kHz every 4 samples become one, giving 12000 Hz. A frame of 552 samples is then 46 ms
  // and a hop of 120 is 10 ms. Lags are periods in samples: 12000 / 12 = 1000 Hz is the highest
  // pitch and 12000 / 218, about 55 Hz, the lowest. The other rates keep these times and pitches:
  // 44100 / 4 = 11025 gives 507, 110, 11 and 200. At 1000 Hz, 46 ms would be just 46 samples and
  // 10 ms just 10, so the smallest sizes, 128 and 16, take over.
  const Case cases[] = {
      {48000, 4, 12000, 552, 120, 12, 218}, {44100, 4, 11025, 507, 110, 11, 200}, {22050, 2, 11025, 507, 110, 11, 200},
      {8000, 1, 8000, 368, 80, 8, 145},     {96000, 8, 12000, 552, 120, 12, 218}, {1000, 1, 1000, 128, 16, 1, 18},
  };
  for (const auto& c : cases) {
    const auto a = ar::PitchAnalysis::of(c.rate);
    EXPECT_EQ(a.decimation, c.d) << c.rate;
    EXPECT_DOUBLE_EQ(a.rate, c.r) << c.rate;
    EXPECT_EQ(a.frame, c.n) << c.rate;
    EXPECT_EQ(a.hop, c.h) << c.rate;
    EXPECT_EQ(a.lowest_lag, c.low) << c.rate;
    EXPECT_EQ(a.highest_lag, c.high) << c.rate;
  }
}

TEST(AssistPitchOfTest, Frames) {
  struct Case {
    const char* what;
    std::vector<float> frame;
    std::optional<int> note;
  };
  // As long as one analysis frame at 12000 Hz, so that the noise is refused for having no pitch
  // and not for being short.
  std::vector<float> noise(552);
  // A fixed seed gives the same noise on every run; the unsigned product wraps around by
  // definition.
  std::uint32_t seed = 7;
  for (auto& v : noise) {
    seed = seed * 1664525U + 1013904223U;
    // Dropping the low 8 bits, the least random ones of such a generator, leaves 24. Dividing by
    // 2^23 and taking away 1 gives -1 to 1, and the half brings the peak level to that of the
    // tones.
    v = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.5F;
  }
  // Makes a full second at the analysis rate and keeps the first n samples, so the pitch does not
  // depend on the frame's length.
  auto frame_of = [](double f, double amplitude = 0.5, std::size_t n = 552) {
    auto x = voice({{1.0, f, f, amplitude}}, 12000);
    x.resize(n);
    return x;
  };
  // The step of 0.51 semitones puts the pitch at 69.51, just past the middle, so that rounding to
  // 70 does not hang on a tie. The quiet tone has the same pitch as the first row, which shows
  // that its level alone makes it unreadable.
  const Case cases[] = {
      {"A4", frame_of(440), 69},
      {"A2", frame_of(110), 45},
      {"B5, near the top of the range", frame_of(hz(83)), 83},
      {"quarter tone above A4 rounds up", frame_of(hz(69) * std::pow(2.0, 0.51 / 12)), 70},
      {"below the gate", frame_of(440, 0.005), std::nullopt},
      {"too few samples", frame_of(440, 0.5, 60), std::nullopt},
      {"silence", std::vector<float>(552, 0.0F), std::nullopt},
      {"noise", noise, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ar::pitch_of(c.frame, 12000).note, c.note) << c.what;
  // 0.5 / sqrt(2) is about 0.354. The margin is needed because 552 samples hold 20.24 periods of
  // 440 Hz, not a whole number.
  EXPECT_NEAR(ar::pitch_of(frame_of(440), 12000).rms, 0.5 / std::sqrt(2.0), 0.01);
}

TEST(AssistNotesOfTest, Segmentation) {
  constexpr std::int64_t kStep = 480;  // one frame of 10 ms at 48 kHz, in source samples
  // A steady A4 is one note over the whole tone.
  auto steady = ar::notes_of(voice({{1.0, 440, 440}}), af::kRate);
  ASSERT_EQ(steady.size(), 1U);
  EXPECT_EQ(steady[0].note, 69);
  EXPECT_EQ(steady[0].start, 0);
  EXPECT_EQ(steady[0].start % kStep, 0);
  // A frame has to fit whole into the sound, and it covers 552 x 4 = 2208 source samples. The last
  // one starts that far before the end, so the length is near 48000 - 2208 = 45792, give or take
  // two steps.
  EXPECT_NEAR(static_cast<double>(steady[0].length), 48000.0 - 552 * 4, 2 * kStep);
  // Velocity is relative to the loudest note, so a lone note gets 127 whatever its level.
  EXPECT_EQ(steady[0].velocity, 127);

  // 50 ms is too short to be a note; 200 ms is one.
  auto short_long = ar::notes_of(voice({{0.05, 330, 330}, {0.2, 0, 0}, {0.2, 220, 220}, {0.1, 0, 0}}), af::kRate);
  ASSERT_EQ(short_long.size(), 1U);
  // 57 is the 220 Hz tone; the 330 Hz one, which would be 64, has been dropped.
  EXPECT_EQ(short_long[0].note, 57);

  // A gap of silence splits one pitch into two notes.
  auto split = ar::notes_of(voice({{0.3, 440, 440}, {0.03, 0, 0}, {0.3, 440, 440}}), af::kRate);
  ASSERT_EQ(split.size(), 2U);
  EXPECT_EQ(split[0].note, 69);
  EXPECT_EQ(split[1].note, 69);
  EXPECT_GT(split[1].start, split[0].start + split[0].length);

  // The loudest note is 127; a quarter of its RMS gives 40 + 87 x 0.5 = 83.5, written 83.
  auto dynamics = ar::notes_of(voice({{0.3, 440, 440, 0.8}, {0.1, 0, 0}, {0.3, 330, 330, 0.2}}), af::kRate);
  ASSERT_EQ(dynamics.size(), 2U);
  EXPECT_EQ(dynamics[0].velocity, 127);
  EXPECT_EQ(dynamics[1].velocity, 83);

  EXPECT_TRUE(ar::notes_of(std::vector<float>(48000, 0.0F), af::kRate).empty());
  // Loud enough, but 100 samples are far fewer than the 2208 that one frame needs.
  EXPECT_TRUE(ar::notes_of(std::vector<float>(100, 0.5F), af::kRate).empty());
}

// aubionotes' notes of mono audio: {pitch, onset seconds}.
std::vector<std::pair<int, double>> aubionotes(const std::vector<float>& mono, const std::string& name) {
  // The files are named after the caller's `name`, so calls that may run at the same time need
  // different ones.
  const auto raw = af::fs::path(DAVUD_TEST_TMP) / (name + ".f32");
  const auto wav = af::fs::path(DAVUD_TEST_TMP) / (name + ".wav");
  {
    // The enclosing braces close the stream, so that all samples are in the file before sox opens
    // it.
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size() * sizeof(float)));
  }
  // The raw file has no header, so sox must be told the sample type, the rate and the channel
  // count.
  af::run("sox -t f32 -r " + std::to_string(af::kRate) + " -c 1 '" + raw.string() + "' -b 16 '" + wav.string() + "'");
  const std::string out = af::run("aubionotes -i '" + wav.string() + "' 2>/dev/null");
  std::vector<std::pair<int, double>> notes;
  // A note is a line of three numbers parted by tabs, of which the first two are used. Other
  // output does not match and is passed over. The pitch may be written with decimals, hence the
  // rounding to the nearest note.
  const std::regex line(R"(([0-9.]+)\t([0-9.]+)\t([0-9.]+))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    notes.emplace_back(static_cast<int>(std::lround(std::stod((*it)[1]))), std::stod((*it)[2]));
  return notes;
}

class AssistAudioToMidiTest : public ::testing::Test {
 protected:
  af::Project p_;

  // Gives the track's first clip, so the track must exist and have one. The id is read from p_ but
  // holds in the engine as well, which is made from the same session.
  davud_model::ClipId clip_of(af::TrackId track) const { return p_.session.track(track)->clips()[0].id; }
  static Json with_clip(davud_model::ClipId id) {
    Json out = Json::object();
    out["clip"] = id.value;
    return out;
  }
  // A command that goes through gives the text "succeeded", so an unexpected success shows up as a
  // plain mismatch with the error that was awaited.
  static std::string error_of(davud_engine::Engine& engine, const Json& params) {
    auto out = engine.execute("assist.audio_to_midi", params);
    return out ? std::string("succeeded") : out.error().display();
  }
};

TEST_F(AssistAudioToMidiTest, TonesAgreeWithAubionotesAndMidoReadsThemBack) {
  ASSERT_TRUE(af::have("aubionotes")) << "aubio-tools is required";
  ASSERT_TRUE(af::have("sox")) << "sox is required";
  // Each onset follows from the lengths before it: 0.1 s of silence, then 0.4 + 0.1 s per tone,
  // giving 0.1, 0.6, 1.1 and 1.6 s. The last tone is longer but moves no onset.
  const auto tones = voice({{0.1, 0, 0}, {0.4, hz(57), hz(57)}, {0.1, 0, 0}, {0.4, hz(60), hz(60)}, {0.1, 0, 0},
                            {0.4, hz(67), hz(67)}, {0.1, 0, 0}, {0.5, hz(64), hz(64)}, {0.1, 0, 0}});
  const auto judged = aubionotes(tones, "a2m_tones");
  // Stops here if the judge itself misread the tones, since the comparisons below take its list as
  // the measure.
  ASSERT_EQ(judged.size(), 4U) << "aubionotes found other notes";
  const double kOnsets[] = {0.1, 0.6, 1.1, 1.6};

  // The clip starts at sample 96000, 2 s in, which tells notes counted from the clip's start from
  // notes counted from the session's.
  const auto song = p_.add("Vox", {tones}, 96000);
  // A second track below the first shows that the new one is put between them and not at the end.
  const auto below = p_.add("Below", {});
  // No clip is named in the parameters, so the command has to take the selected one.
  p_.session.edit.selected_clips = {clip_of(song)};
  davud_engine::Engine engine(p_.session);
  auto out = engine.execute("assist.audio_to_midi", Json::object());
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ((*out)["notes"], 4);
  const auto& s = engine.session();
  const davud_model::TrackId made{(*out)["track"].get<std::uint64_t>()};
  const auto* track = s.track(made);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->name, "Vox MIDI");
  EXPECT_EQ(track->kind, TrackKind::Instrument);
  EXPECT_EQ(*s.track_index(made), *s.track_index(song) + 1);
  EXPECT_EQ(*s.track_index(below), *s.track_index(made) + 1);
  ASSERT_EQ(track->clips().size(), 1U);
  const auto& clip = track->clips()[0];
  EXPECT_EQ(clip.id.value, (*out)["clip"]);
  EXPECT_EQ(clip.name, "Vox MIDI");
  EXPECT_EQ(clip.start, 96000);
  EXPECT_EQ(clip.length, static_cast<std::int64_t>(tones.size()));
  const auto& sequence = *std::get<davud_model::clip::MidiContent>(clip.content).sequence;
  ASSERT_EQ(sequence.notes.size(), judged.size());
  for (std::size_t i = 0; i < judged.size(); ++i) {
    const auto& note = sequence.notes[i];
    EXPECT_EQ(note.pitch, judged[i].first) << i;
    // 120 BPM: 1920 ticks a second, counted from the clip's start. aubionotes
    // reports an onset some 40 ms late, the frame reader up to a frame early.
    EXPECT_NEAR(note.start / 1920.0, judged[i].second, 0.08) << i;
    EXPECT_NEAR(note.start / 1920.0, kOnsets[i], 0.05) << i;
    EXPECT_EQ(note.release_velocity, 64);
    EXPECT_EQ(note.channel, 0);
    // The four tones have the same amplitude, so all come out near 127; the margin allows for
    // small differences in the measured level.
    EXPECT_GE(note.velocity, 120);
  }
  EXPECT_EQ(engine.undo_history().back(), "Audio to MIDI");

  // mido reads the notes back from the exported file.
  const auto bytes = davud_engine::io::midi::export_midi(engine, std::vector<davud_model::TrackId>{made});
  ASSERT_TRUE(bytes) << bytes.error().display();
  const auto file = af::fs::path(DAVUD_TEST_TMP) / "a2m_tones.mid";
  {
    // As above, the braces close the file before another program reads it.
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // Going through a MidiFile, mido gives each message's time in seconds since the one before, so
  // the sum is the time from the start. A note_on with velocity 0 means a note's end and is left
  // out.
  const std::string script =
      "import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1]);t=0.0\n"
      "for msg in m:\n"
      "  t+=msg.time\n"
      "  if msg.type=='note_on' and msg.velocity>0: print(msg.note, round(t,3))\n";
  const auto script_file = af::fs::path(DAVUD_TEST_TMP) / "a2m_read.py";
  // The unnamed stream is closed at the end of this statement, so the script is complete when
  // python starts.
  std::ofstream(script_file) << script;
  // Errors are sent to the same output: if mido is missing, the text does not parse as numbers,
  // the list comes out too short and the check below prints what python said.
  const std::string read = af::run("/usr/bin/python3 '" + script_file.string() + "' '" + file.string() + "' 2>&1");
  std::istringstream lines(read);
  std::vector<std::pair<int, double>> back;
  int pitch = 0;
  double at = 0.0;
  while (lines >> pitch >> at) back.emplace_back(pitch, at);
  ASSERT_EQ(back.size(), judged.size()) << "python3-mido is required: " << read;
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].first, judged[i].first) << i;
    EXPECT_NEAR(back[i].second, 2.0 + kOnsets[i], 0.05) << i;  // the clip starts 2 s in
  }
}

// sox's `speed` plays a file slower or faster, pitch and all, as a stretched
// clip plays its source; aubionotes reads the result.
std::vector<std::pair<int, double>> aubionotes_at_speed(const std::vector<float>& mono, double speed,
                                                        const std::string& name) {
  const auto raw = af::fs::path(DAVUD_TEST_TMP) / (name + ".f32");
  const auto wav = af::fs::path(DAVUD_TEST_TMP) / (name + ".wav");
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size() * sizeof(float)));
  }
  // `speed` is an effect and so stands after the output file. A speed of 0.5 makes the sound twice
  // as long and an octave lower.
  af::run("sox -t f32 -r " + std::to_string(af::kRate) + " -c 1 '" + raw.string() + "' -b 16 '" + wav.string() +
          "' speed " + std::to_string(speed));
  const std::string out = af::run("aubionotes -i '" + wav.string() + "' 2>/dev/null");
  std::vector<std::pair<int, double>> notes;
  const std::regex line(R"(([0-9.]+)\t([0-9.]+)\t([0-9.]+))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    notes.emplace_back(static_cast<int>(std::lround(std::stod((*it)[1]))), std::stod((*it)[2]));
  return notes;
}

TEST_F(AssistAudioToMidiTest, AStretchedClipGivesTheNotesItPlays) {
  ASSERT_TRUE(af::have("aubionotes")) << "aubio-tools is required";
  ASSERT_TRUE(af::have("sox")) << "sox is required";
  // Sources that, played at their stretch, sound the tones of the test above:
  // A3 C4 G4 E4 with their onsets at 0.1, 0.6, 1.1 and 1.6 s.
  const int kHeard[] = {57, 60, 67, 64};
  const double kOnsets[] = {0.1, 0.6, 1.1, 1.6};
  for (const double stretch : {2.0, 0.5}) {
    // Undoes in advance what the stretch will do. At stretch 2 a 0.4 s A3 of 220 Hz is written as
    // 0.2 s at 440 Hz, and at half speed it sounds as 0.4 s at 220 Hz. A negative note stands for
    // silence.
    const auto source = [&](double seconds, int note) {
      const double f = note < 0 ? 0.0 : hz(note) * stretch;
      return Segment{seconds / stretch, f, f};
    };
    const auto tones = voice({source(0.1, -1), source(0.4, 57), source(0.1, -1), source(0.4, 60), source(0.1, -1),
                              source(0.4, 67), source(0.1, -1), source(0.5, 64), source(0.1, -1)});
    // Speed is the inverse of stretch: a clip stretched to twice its length plays at half speed.
    const auto judged = aubionotes_at_speed(tones, 1.0 / stretch, "a2m_speed");
    ASSERT_EQ(judged.size(), 4U) << "aubionotes found other notes at stretch " << stretch;
    af::Project p;
    const auto song = p.add("Vox", {tones}, 96000);
    auto& clip = p.at(song).clipsets[0].clips.mut(0);
    // Set before the engine is made from the session, so that the command meets the clip already
    // stretched.
    clip.stretch = stretch;
    // The clip's length counts samples as played, not as stored: at stretch 2 the 1.1 s of source
    // fill 2.2 s.
    clip.length = static_cast<std::int64_t>(std::llround(static_cast<double>(tones.size()) * stretch));
    davud_engine::Engine engine(p.session);
    auto out = engine.execute("assist.audio_to_midi", with_clip(clip.id));
    ASSERT_TRUE(out) << out.error().display();
    const auto* made = engine.session().track(davud_model::TrackId{(*out)["track"].get<std::uint64_t>()});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->clips()[0].length, clip.length);
    const auto& sequence = *std::get<davud_model::clip::MidiContent>(made->clips()[0].content).sequence;
    ASSERT_EQ(sequence.notes.size(), judged.size()) << stretch;
    for (std::size_t i = 0; i < judged.size(); ++i) {
      const auto& note = sequence.notes[i];
      EXPECT_EQ(note.pitch, judged[i].first) << stretch << " " << i;
      EXPECT_EQ(note.pitch, kHeard[i]) << stretch << " " << i;
      EXPECT_NEAR(note.start / 1920.0, judged[i].second, 0.08) << stretch << " " << i;
      // Onsets are in played time. At stretch 2 the C4 begins 0.3 s into the source and has to be
      // written at 0.6 s.
      EXPECT_NEAR(note.start / 1920.0, kOnsets[i], 0.05) << stretch << " " << i;
    }
  }
}

TEST_F(AssistAudioToMidiTest, GlideGivesTheNotesItSettlesOn) {
  ASSERT_TRUE(af::have("aubionotes")) << "aubio-tools is required";
  // A3, a 50 ms slide up to E4, E4, a slide down to C4, C4.
  const auto glide = voice({{0.1, 0, 0}, {0.5, hz(57), hz(57)}, {0.05, hz(57), hz(64)}, {0.5, hz(64), hz(64)},
                            {0.05, hz(64), hz(60)}, {0.5, hz(60), hz(60)}, {0.1, 0, 0}});
  const auto judged = aubionotes(glide, "a2m_glide");
  ASSERT_FALSE(judged.empty());
  const auto ours = ar::notes_of(glide, af::kRate);
  std::vector<int> pitches;
  // Gathers the pitches alone, so that one comparison covers their number, their order and their
  // values.
  for (const auto& n : ours) pitches.push_back(n.note);
  // Nothing of the slides is long enough to be a note of its own.
  EXPECT_EQ(pitches, (std::vector<int>{57, 64, 60}));
  // Every note aubionotes finds at an onset is ours too, at the same time.
  for (const auto& [pitch, onset] : judged) {
    // The check goes one way: aubionotes may miss a note of ours, whose list is fixed above, but
    // what it does find must be there. `start` counts source samples, so it is divided by the rate
    // before the 60 ms margin applies.
    const bool found = std::any_of(ours.begin(), ours.end(), [&](const ar::HeardNote& n) {
      return n.note == pitch && std::fabs(static_cast<double>(n.start) / af::kRate - onset) < 0.06;
    });
    EXPECT_TRUE(found) << "aubionotes' " << pitch << " at " << onset;
  }
}

TEST_F(AssistAudioToMidiTest, SecondRunNumbersTheTrackNotTheClip) {
  const auto song = p_.add("Bass", {voice({{0.5, 110, 110}})});
  davud_engine::Engine engine(p_.session);
  auto first = engine.execute("assist.audio_to_midi", with_clip(clip_of(song)));
  // The same source clip again: the first run changed the engine's session but left this clip in
  // it.
  auto second = engine.execute("assist.audio_to_midi", with_clip(clip_of(song)));
  ASSERT_TRUE(first && second);
  const auto& s = engine.session();
  const auto* made = s.track(davud_model::TrackId{(*second)["track"].get<std::uint64_t>()});
  ASSERT_NE(made, nullptr);
  // "Bass MIDI" is taken by the first run's track, so this one gets a number. Clip names may
  // repeat, so the clip keeps the plain name.
  EXPECT_EQ(made->name, "Bass MIDI 1");
  EXPECT_EQ(made->clips()[0].name, "Bass MIDI");
  // The second track also goes directly below the source, which moves the first run's track down
  // by one.
  EXPECT_EQ(*s.track_index(made->id), *s.track_index(song) + 1);
  EXPECT_EQ(made->clips()[0].audio_source(), std::nullopt);
}

TEST_F(AssistAudioToMidiTest, Refusals) {
  const auto song = p_.add("Vox", {voice({{0.5, 440, 440}})});
  // This clip does have a source, but its level is too low for a note, so it ends in another
  // refusal than the clips without sound.
  const auto quiet = p_.add("Quiet", {std::vector<float>(48000, 0.001F)});
  const auto gone = p_.add("Gone", {voice({{0.5, 440, 440}})});
  // Takes the audio out of the pool while the clip stays on its track and still refers to it.
  p_.session.pool.remove(*p_.session.track(gone)->clips()[0].audio_source());
  const auto keys = p_.add("Keys", {}, 0, TrackKind::Instrument);
  const auto midi_id = p_.session.new_clip_id();
  p_.at(keys).clipsets[p_.at(keys).active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(midi_id, "Keys", 0, 48000, {}));
  p_.session.edit.selected_clips = {midi_id};
  davud_engine::Engine engine(p_.session);
  const std::size_t tracks = engine.session().tracks.size();
  const std::string prefix = "bad parameters for `assist.audio_to_midi`: ";
  const std::string select = prefix + "select the audio clip to read the notes of";
  const std::string no_sound = prefix + "that clip has no sound to read";
  EXPECT_EQ(error_of(engine, Json::object()), select);  // a selected MIDI clip is skipped
  EXPECT_EQ(error_of(engine, with_clip(davud_model::ClipId{777})), select);
  // The same MIDI clip gives two answers: named outright it is refused for having no sound, but as
  // a selection it is skipped, as if nothing were selected.
  EXPECT_EQ(error_of(engine, with_clip(midi_id)), no_sound);
  EXPECT_EQ(error_of(engine, with_clip(clip_of(gone))), no_sound);
  EXPECT_EQ(error_of(engine, with_clip(clip_of(quiet))),
            prefix + "no notes were found: it reads one voice at a time (a vocal, a bass, a lead), not chords or drums");
  Json text = Json::object();
  text["clip"] = std::to_string(clip_of(song).value);  // a text counts as absent
  // The clip named as text could be read, so this refusal shows that the text was ignored and the
  // selection, which holds just the MIDI clip, was used.
  EXPECT_EQ(error_of(engine, text), select);
  // None of the refusals may leave a track or an undo step behind.
  EXPECT_EQ(engine.session().tracks.size(), tracks);
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(AssistAudioToMidiTest, NoIdsLeftIsRefusedWithoutARepeatedId) {
  const auto song = p_.add("Vox", {voice({{0.5, 440, 440}})});
  // Set after the track was added, so that its ids come from the normal range.
  p_.session.next_id = std::numeric_limits<std::uint64_t>::max() - 2;  // one id left: not enough for two
  davud_engine::Engine engine(p_.session);
  EXPECT_EQ(error_of(engine, with_clip(clip_of(song))),
            "bad parameters for `assist.audio_to_midi`: no ids are left for a new track and clip");
  // Compares the whole session, the id counter included: the command must find out that the ids do
  // not suffice before it takes one.
  EXPECT_EQ(engine.session(), p_.session);
}

TEST(AssistAudioToMidiLimitTest, OnlyTheFirstFiveMinutesAreRead) {
  // At 8 kHz: a tone just before 300 s is read, one just after is not.
  constexpr std::uint32_t kLow = 8000;
  af::Session session = af::Session::create("Long", kLow);
  // 302 s at 8 kHz are 2,416,000 samples, a sixth of what 48 kHz would need. The product is formed
  // as size_t.
  std::vector<float> audio(static_cast<std::size_t>(302) * kLow, 0.0F);
  const auto tone = voice({{0.5, 440, 440}}, kLow);
  const auto after = voice({{0.5, 220, 220}}, kLow);
  // The 440 Hz tone lies at 299.0 to 299.5 s and the 220 Hz one at 300.2 to 300.7 s, so neither
  // crosses the limit.
  std::copy(tone.begin(), tone.end(), audio.begin() + 299 * kLow);
  std::copy(after.begin(), after.end(), audio.begin() + 300 * kLow + kLow / 5);
  const auto id = session.add_track(TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Long");
  const davud_model::SourceId source{5};
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = kLow;
  // The samples are copied, not moved, because the clip's length is taken from `audio` further
  // down.
  buffer.channels = {audio};
  session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  auto& track = session.tracks.mut(*session.track_index(id));
  const auto clip = session.new_clip_id();
  // The clip covers all 302 s, so it is the command's own limit and not the clip's end that leaves
  // out the second tone.
  track.clipsets[track.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(clip, "Long", source, 0, 0, static_cast<std::int64_t>(audio.size())));
  davud_engine::Engine engine(session);
  Json params = Json::object();
  params["clip"] = clip.value;
  auto out = engine.execute("assist.audio_to_midi", params);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ((*out)["notes"], 1);
  const auto* made = engine.session().track(davud_model::TrackId{(*out)["track"].get<std::uint64_t>()});
  const auto& notes = std::get<davud_model::clip::MidiContent>(made->clips()[0].content).sequence->notes;
  ASSERT_EQ(notes.size(), 1U);
  // The pitch tells which tone was read: 69 is the one before the limit, while the one after it
  // would give 57.
  EXPECT_EQ(notes[0].pitch, 69);
}

}  // namespace assist_audio_to_midi_test
