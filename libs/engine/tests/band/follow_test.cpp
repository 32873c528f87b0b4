// band.follow and band.listen through the engine: switching following on and
// off, the reference, when listening happens, every error leaving the session
// as it was, and hearing recordings made by independent tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <unistd.h>

#include "follow_fixture.h"

namespace band_test {
namespace follow_test_detail {

class Follow : public Listening {
 protected:
  davud_model::TrackId keys;
  void SetUp() override {
    keys = track("Keys");
    std::vector<Note> list;
    chord(list, {45, 69, 72, 76}, 0);  // Am
    chord(list, {38, 65, 69, 74}, 1);  // Dm
    chord(list, {40, 64, 68, 71}, 2);  // E
    chord(list, {45, 69, 72, 76}, 3);  // Am
    notes(keys, list, 4 * kBar);
  }
  std::size_t undo_depth() const { return engine.undo_history().size(); }
};

TEST_F(Follow, NothingAskedChangesNothing) {
  const std::string before = document();
  const Json out = run("band.follow");
  EXPECT_EQ(out["on"], false);
  EXPECT_EQ(out["changed"], false);
  EXPECT_FALSE(out.contains("heard"));
  EXPECT_FALSE(out.contains("played"));
  EXPECT_TRUE(document() == before);
}

TEST_F(Follow, TurningOnListensOnceAndOffGivesTheSongBack) {
  run("band.bassist");
  const Json on = run("band.follow", {{"on", true}, {"tempo", false}});
  EXPECT_EQ(on["changed"], true);
  EXPECT_EQ(on["in_use"], true);
  EXPECT_EQ(on["key"], "A minor");
  EXPECT_EQ(on["heard"]["chords"], "Am | Dm | E | Am");
  EXPECT_EQ(on["heard"]["bars"], 4);
  EXPECT_EQ(on["bars"], on["heard"]["bars"]);
  EXPECT_EQ(on["heard"]["sure"], 4);
  EXPECT_EQ(on["heard"]["energy"].size(), 4U);
  EXPECT_EQ(on["chords"], band().progression);
  EXPECT_FALSE(on.contains("tempo"));
  EXPECT_EQ(on["played"].size(), 1U);
  EXPECT_EQ(band().following.bpm, 0.0);
  EXPECT_EQ(band().bars, 4U);

  const Json again = run("band.follow", {{"on", true}});
  EXPECT_EQ(again["changed"], false);
  EXPECT_FALSE(again.contains("heard"));
  EXPECT_FALSE(again.contains("played"));

  const Json same_track = run("band.follow", {{"track", "Keys"}, {"tempo", false}});
  EXPECT_TRUE(same_track.contains("heard"));  // another reference: all tracks before
  EXPECT_EQ(same_track["reference"], keys.value);
  EXPECT_FALSE(run("band.follow", {{"track", keys.value}}).contains("heard"));

  const Json off = run("band.follow", {{"on", false}, {"play", false}});
  EXPECT_EQ(off["changed"], true);
  EXPECT_EQ(off["in_use"], false);
  EXPECT_EQ(off["key"], "C major");
  EXPECT_NE(off["chords"], on["chords"]);
  EXPECT_EQ(band().following.key, "A minor");  // kept for next time
  EXPECT_EQ(run("band.state")["following"]["chords"], "Am | Dm | E | Am");
}

TEST_F(Follow, ListenForcesFollowingOnAndListensAfresh) {
  run("band.follow", {{"on", true}, {"tempo", false}, {"play", false}});
  run("band.heard", {{"bar", 2}, {"chords", "F"}, {"play", false}});
  EXPECT_EQ(band().following.chords, "Am | F | E | Am");
  run("band.follow", {{"on", false}});
  const Json out = run("band.listen", {{"on", false}, {"tempo", false}, {"bars", 2}});
  EXPECT_EQ(out["on"], true);
  EXPECT_EQ(out["heard"]["chords"], "Am | Dm");
  EXPECT_EQ(out["bars"], 2);
  EXPECT_EQ(band().following.bars, 2U);
  EXPECT_EQ(band().following.own, (std::vector<bool>{true, true}));
}

TEST_F(Follow, ReferenceAllOrNullMeansEveryTrack) {
  run("band.follow", {{"on", true}, {"track", "Keys"}, {"tempo", false}});
  for (const Json& all : {Json("ALL"), Json(nullptr), Json("all")}) {
    run("band.follow", {{"track", keys.value}, {"tempo", false}});
    const Json out = run("band.follow", {{"track", all}, {"tempo", false}});
    EXPECT_EQ(out["reference"], nullptr) << all;
    EXPECT_FALSE(band().following.reference) << all;
  }
}

TEST_F(Follow, EveryErrorLeavesTheSessionAsItWas) {
  const auto muted = track("Muted");
  std::vector<Note> list;
  chord(list, {60, 64, 67}, 0);
  notes(muted, list, kBar);
  mut(muted).mixer.mute = true;
  const auto empty = track("Empty");
  run("band.drummer");
  const auto drummer_track = musician(0).track;
  const auto drum_only = track("Loops");
  std::vector<Note> kit;
  chord(kit, {36, 38}, 0, 1, 9);
  notes(drum_only, kit, kBar);
  const std::string cannot =
      "the band cannot follow that track: it has nothing on it, is muted, or is one of the band's own";
  struct Case {
    Json params;
    std::string message;
    bool follow_only = false;  // band.listen sets "on" and "listen" itself
  };
  const Case cases[] = {
      {{{"on", true}, {"track", "Nobody"}}, "no track named `Nobody`"},
      {{{"on", true}, {"track", 4242}}, "no track with id 4242"},
      {{{"on", true}, {"track", "Muted"}}, cannot},
      {{{"on", true}, {"track", empty.value}}, cannot},
      {{{"on", true}, {"track", drummer_track.value}}, cannot},
      {{{"on", "yes"}}, "`on` must be true or false", true},
      {{{"on", true}, {"dynamics", 1}}, "`dynamics` must be true or false"},
      {{{"on", true}, {"tempo", "no"}}, "`tempo` must be true or false"},
      {{{"on", true}, {"listen", 0}}, "`listen` must be true or false", true},
      {{{"on", true}, {"bars", 0}, {"tempo", false}}, "`bars` must be 1 to 512"},
      {{{"on", true}, {"bars", 513}, {"tempo", false}}, "`bars` must be 1 to 512"},
      {{{"on", true}, {"bars", -1}, {"tempo", false}}, "`bars` must be 1 to 512"},
      {{{"on", true}, {"bars", 2.5}, {"tempo", false}}, "`bars` must be 1 to 512"},
      {{{"on", true}, {"bars", "4"}, {"tempo", false}}, "`bars` must be 1 to 512"},
      {{{"on", true}, {"track", "Loops"}, {"tempo", false}},
       "The band heard no notes to follow there (drums alone give no chords). Type the chords, or pick a reference that plays them."},
  };
  for (const char* id : {"band.follow", "band.listen"}) {
    for (const auto& c : cases) {
      if (c.follow_only && std::string(id) == "band.listen") continue;
      const std::string before = document();
      const auto depth = undo_depth();
      const std::string message = fails(id, c.params);
      EXPECT_EQ(message, "bad parameters for `" + std::string(id) + "`: " + c.message) << c.params;
      EXPECT_TRUE(document() == before) << id << " " << c.params;
      EXPECT_EQ(undo_depth(), depth) << id << " " << c.params;
    }
  }
}

TEST_F(Follow, NothingRecordedYet) {
  Engine fresh{davud_model::session::Session::create("Empty", 48000)};
  auto result = fresh.execute("band.listen", Json{{"tempo", false}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "bad parameters for `band.listen`: There is nothing to follow yet: record or import something first, and "
            "the band will play along with it.");
}

TEST_F(Follow, EachChangeIsOneUndoStep) {
  const std::string before = document();
  const auto depth = undo_depth();
  run("band.follow", {{"on", true}, {"tempo", false}});
  EXPECT_EQ(undo_depth(), depth + 1);
  run("band.listen", {{"tempo", false}, {"bars", 2}});
  EXPECT_EQ(undo_depth(), depth + 2);
  ASSERT_TRUE(engine.undo());
  ASSERT_TRUE(engine.undo());
  EXPECT_TRUE(document() == before);
}

// ---- recordings made by independent tools ----

// The mono float samples of an audio file, by sox.
std::filesystem::path to_raw(const std::filesystem::path& file) {
  auto raw = file;
  raw.replace_extension(".f32");
  shell("sox '" + file.string() + "' -r 48000 -c 1 -e floating-point -b 32 -t raw '" + raw.string() + "'");
  return raw;
}

TEST_F(Listening, FollowsChordsMadeWithSox) {
  // Four 2-second bars (120 BPM) of sine-tone chords with their roots an octave
  // below: G | Em | C | D, in G major.
  const auto dir = scratch_dir("band_sox_chords");
  const char* bars[] = {"G2 G3 B3 D4", "E2 E3 G3 B3", "C2 C3 E3 G3", "D2 D3 F#3 A3"};
  std::string files;
  for (int i = 0; i < 4; ++i) {
    std::istringstream notes_of(bars[i]);
    std::string synth = " synth 2";
    for (std::string note; notes_of >> note;) synth += " sine " + note;
    const auto file = dir / ("bar" + std::to_string(i) + ".wav");
    shell("sox -r 48000 -c 4 -n '" + file.string() + "'" + synth + " remix - gain -n -3");
    files += " '" + file.string() + "'";
  }
  shell("sox" + files + " '" + (dir / "chords.wav").string() + "'");
  audio("Guitar", to_raw(dir / "chords.wav"), 501);
  const Json out = run("band.listen", {{"tempo", false}});
  EXPECT_EQ(out["heard"]["key"], "G major");
  EXPECT_EQ(out["heard"]["chords"], "G | Em | C | D");
  EXPECT_EQ(out["heard"]["bars"], 4);
}

// A MIDI file written by mido: piano chords on channel 1 and a kick and hat
// pulse on channel 10, rendered by fluidsynth with the General MIDI font.
// Rendered once for the whole test binary.
struct Rendered {
  std::filesystem::path piano;
  std::filesystem::path drums;
  std::filesystem::path mix;
};

const Rendered& rendered() {
  static const Rendered files = [] {
    const auto dir = scratch_dir("band_fluidsynth");
    const auto script = dir / "song.py";
    {
      std::ofstream py(script);
      py << R"(import mido, sys
bpm = 100
chords = [[45, 57, 60, 64], [38, 57, 62, 65], [40, 56, 59, 64], [45, 57, 60, 64]]  # Am Dm E Am
for name, channel in (('piano', 0), ('drums', 9)):
    f = mido.MidiFile(ticks_per_beat=480)
    t = mido.MidiTrack(); f.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(bpm)))
    events = []
    if channel == 0:
        t.append(mido.Message('program_change', program=0, channel=0))
        for bar, notes in enumerate(chords):
            for beat in range(4):
                at = (bar * 4 + beat) * 480
                for n in notes:
                    events.append((at, 'note_on', n, 90))
                    events.append((at + 460, 'note_off', n, 0))
    else:
        for beat in range(len(chords) * 4):
            at = beat * 480
            for n in ((36, 38)[beat % 2], 42):
                events.append((at, 'note_on', n, 110))
                events.append((at + 120, 'note_off', n, 0))
    events.sort(key=lambda e: (e[0], e[1] == 'note_on'))
    now = 0
    for at, kind, note, vel in events:
        t.append(mido.Message(kind, note=note, velocity=vel, channel=channel, time=at - now))
        now = at
    f.save(sys.argv[1] + '/' + name + '.mid')
)";
    }
    // The system's interpreter, where python3-mido is installed.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    shell(std::string(python) + " '" + script.string() + "' '" + dir.string() + "'");
    Rendered out;
    for (const char* name : {"piano", "drums"}) {
      const auto wav = dir / (std::string(name) + ".wav");
      shell("fluidsynth -ni -q -g 0.6 -r 48000 -F '" + wav.string() + "' /usr/share/sounds/sf2/FluidR3_GM.sf2 '" +
            (dir / (std::string(name) + ".mid")).string() + "' > /dev/null");
      (std::string(name) == "piano" ? out.piano : out.drums) = to_raw(wav);
    }
    shell("sox -m '" + (dir / "piano.wav").string() + "' '" + (dir / "drums.wav").string() + "' '" +
          (dir / "mix.wav").string() + "'");
    out.mix = dir / "mix.wav";
    return out;
  }();
  return files;
}

// The tempo aubio hears in a file, from the median interval of `aubio beat`
// (its `aubio tempo` reading misjudged steady 100 and 120 BPM pulses).
double aubio_bpm(const std::filesystem::path& file) {
  const std::string command = "aubio beat -i '" + file.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_TRUE(pipe) << command;
  if (!pipe) return 0.0;
  std::vector<double> beats;
  double t = 0.0;
  while (std::fscanf(pipe, "%lf", &t) == 1) beats.push_back(t);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
  if (gaps.empty()) return 0.0;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  return 60.0 / gaps[gaps.size() / 2];
}

TEST_F(Listening, FollowsARenderedMidiSongAndTakesItsTempo) {
  // The recording starts in bar 2 of the 120 BPM project, where the band's
  // song starts; taking its 100 BPM moves it onto the new bar 2.
  const auto& files = rendered();
  const std::int64_t bar_two = 96000;
  audio("Piano", files.piano, 601, bar_two);
  audio("Drums", files.drums, 602, bar_two);
  run("band.setup", {{"start_bar", 2}});
  const Json out = run("band.follow", {{"on", true}, {"bars", 4}});
  ASSERT_TRUE(out.contains("tempo")) << out.dump();
  const double bpm = band().following.bpm;
  EXPECT_NEAR(bpm, 100.0, 100.0 * 0.02) << out["tempo"].dump();  // the tempo the MIDI file was written in
  const double aubio = aubio_bpm(files.mix);
  EXPECT_NEAR(bpm, aubio, aubio * 0.02) << "aubio beat heard " << aubio;
  EXPECT_NEAR(engine.session().tempo.tempo_at_tick(0), bpm, 1e-9);
  const auto& session = engine.session();
  const std::int64_t new_bar_two = session.tempo.tick_to_samples(session.tempo.bar_start_tick(2), 48000);
  EXPECT_NEAR(static_cast<double>(session.tracks[0].clips()[0].start), static_cast<double>(new_bar_two), 48000 * 0.03)
      << out["tempo"].dump();
  EXPECT_EQ(out["heard"]["key"], "A minor");
  EXPECT_EQ(out["heard"]["chords"], "Am | Dm | E | Am");
}

TEST_F(Listening, TakesTheTempoOfARecordingTenMinutesIn) {
  // The song from 10:01 of the 120 BPM project, past the first four minutes
  // the beat is looked for in: its own 100 BPM is taken and it moves, by
  // under a bar, onto a bar line of the new tempo.
  const auto& files = rendered();
  const std::int64_t at = 48000 * 601;
  audio("Piano", files.piano, 601, at);
  audio("Drums", files.drums, 602, at);
  const Json out = run("band.follow", {{"on", true}});
  ASSERT_TRUE(out["tempo"].contains("bpm")) << out["tempo"].dump();
  EXPECT_NEAR(band().following.bpm, 100.0, 100.0 * 0.02) << out["tempo"].dump();
  const auto& session = engine.session();
  const std::int64_t bar = session.tempo.tick_to_samples(session.tempo.bar_start_tick(2), 48000) -
                           session.tempo.tick_to_samples(session.tempo.bar_start_tick(1), 48000);
  const std::int64_t start = session.tracks[0].clips()[0].start;
  EXPECT_LT(std::llabs(start - at), bar) << out["tempo"].dump();
  const std::int64_t off = (start - session.tempo.tick_to_samples(session.tempo.bar_start_tick(1), 48000)) % bar;
  EXPECT_LT(std::min(off, bar - off), 48000 * 3 / 100) << out["tempo"].dump();
  EXPECT_EQ(out["heard"]["key"], "A minor");
  EXPECT_NE(out["heard"]["chords"].get<std::string>().find("Am | Dm | E | Am"), std::string::npos)
      << out["heard"]["chords"];
}

TEST_F(Listening, ARecordingThatStartsOnItsDownbeatStaysWhereItIs) {
  // The same song from the timeline start: its first downbeat is heard at or
  // a few milliseconds after 0, and taking its tempo must not push it most of
  // a bar later.
  const auto& files = rendered();
  const auto piano = audio("Piano", files.piano, 601, 0);
  const auto drums = audio("Drums", files.drums, 602, 0);
  const Json out = run("band.follow", {{"on", true}, {"bars", 4}});
  ASSERT_TRUE(out.contains("tempo")) << out.dump();
  EXPECT_NEAR(band().following.bpm, 100.0, 100.0 * 0.02) << out["tempo"].dump();
  const auto& session = engine.session();
  for (const auto id : {piano, drums})
    EXPECT_LT(session.track(id)->clips()[0].start, 48000 * 3 / 100) << out["tempo"].dump();
}

// The bars of a chord text: "A | B C | D" gives {"A", "B C", "D"}.
std::vector<std::string> bars_of(const std::string& chords) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t bar = chords.find(" | "); bar != std::string::npos; bar = chords.find(" | ", at)) {
    out.push_back(chords.substr(at, bar - at));
    at = bar + 3;
  }
  out.push_back(chords.substr(at));
  return out;
}

// Listening reads only where clips sound: the song heard from bar 2 is
// pinned, and the same recording ten minutes into the project is heard bar
// for bar alike, its silent lead-in quiet and carrying the first chord.
TEST_F(Listening, HearsTheSameSongWhereverItIsPlaced) {
  constexpr std::int64_t kBarSamples = 96000;  // 4/4 at 120 BPM
  const std::vector<std::string> song = {"Am", "Am", "Am Dm", "Dm E", "E Am", "Am", "Am", "Am"};
  const std::vector<double> levels = {0.25, 0.7321352, 0.9510329, 0.9532791, 0.9670483, 0.7177149, 0.2350480, 0.0};
  struct Case {
    const char* what;
    std::size_t lead_in;  // bars before the recording's bar 2, beyond the song's own first bar
  };
  const Case cases[] = {{"near the start", 0}, {"ten minutes in", 300}};
  for (const Case& c : cases) {
    engine = Engine(davud_model::session::Session::create("Band", 48000));
    const auto& files = rendered();
    const auto at = static_cast<std::int64_t>(1 + c.lead_in) * kBarSamples;
    audio("Piano", files.piano, 601, at);
    audio("Drums", files.drums, 602, at);
    const Json heard = run("band.listen", {{"tempo", false}, {"play", false}})["heard"];
    ASSERT_TRUE(heard.is_object()) << c.what;
    EXPECT_EQ(heard["key"], "A minor") << c.what;
    EXPECT_EQ(heard["sure"], 5) << c.what;
    const auto chords = bars_of(heard["chords"].get<std::string>());
    ASSERT_EQ(chords.size(), song.size() + c.lead_in) << c.what;
    ASSERT_EQ(heard["energy"].size(), chords.size()) << c.what;
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
      const std::size_t in_song = bar < c.lead_in ? 0 : bar - c.lead_in;
      // Before the recording: the first chord heard, and quiet.
      const bool lead_in = bar < c.lead_in;
      EXPECT_EQ(chords[bar], lead_in ? song.front() : song[in_song]) << c.what << ", bar " << bar + 1;
      const double level = heard["energy"][bar].get<double>();
      const double expected = lead_in ? 0.0 : levels[in_song];
      EXPECT_NEAR(level, expected, 1e-6) << c.what << ", bar " << bar + 1;
    }
  }
}

}  // namespace follow_test_detail
}  // namespace band_test
