// Audio as MIDI through the engine: a sox-made melody placed on a track in
// the middle of a session comes back on the clipboard as the notes that
// aubionotes hears in the same file, counted from the range start; the
// refusals keep the clipboard and the session.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../dsp/tests/tool_audio.h"
#include "../cmd_edit/edit_fixture.h"

namespace event_audio_midi_test {

using namespace edit_fixture;

constexpr std::string_view kId = "edit.copy_audio_as_midi";

struct Tone {
  std::string synth;
  int note;
};

// 0.4 s tones with 0.15 s of silence before each.
const Tone kMelody[] = {
    {"sine 293.66 gain -6", 62}, {"triangle 440 gain -6", 69}, {"sawtooth 220 gain -9", 57}, {"sine 880 gain -6", 81}};

class AudioAsMidi : public EditTest {
 protected:
  AudioAsMidi() : EditTest(session_with({{TrackKind::Audio, "A"}, {TrackKind::Midi, "M"}})) {}

  const davud_midi::sequence::Sequence& copied() const {
    const auto& clip = engine.clipboard().clips.at(0).at(0);
    return *std::get<davud_model::clip::MidiContent>(clip.content).sequence;
  }
};

TEST_F(AudioAsMidi, NotesAgreeWithAubionotes) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  ASSERT_TRUE(tool_audio::have("aubionotes")) << "aubionotes is not installed (scripts/setup installs aubio-tools)";
  std::string effects;
  for (const Tone& t : kMelody) {
    if (!effects.empty()) effects += " : ";
    effects += "synth 0.4 " + t.synth + " fade 0.005 0.4 0.02 pad 0.15 0";
  }
  effects += " pad 0 0.2";
  const std::string wav = tool_audio::scratch("audio_as_midi.wav");
  ASSERT_TRUE(tool_audio::sox_make(wav, static_cast<int>(kRate), effects));
  const std::vector<float> samples = tool_audio::sox_read(wav);
  ASSERT_FALSE(samples.empty());
  std::string printed;
  ASSERT_TRUE(tool_audio::run("aubionotes -i '" + wav + "' 2>/dev/null", printed));
  const auto aubio = tool_audio::rows(printed, 3);  // note, start, end
  ASSERT_EQ(aubio.size(), std::size(kMelody));

  // The melody as a clip one second into the track; the range starts half a second in.
  const SourceId source{700};
  edit_fixture::add_source(engine.session_mut(), source, "melody", 1, samples.size());
  load_audio([&](std::int64_t f, std::size_t) { return samples[static_cast<std::size_t>(f)]; }, source);
  const auto length = static_cast<std::int64_t>(samples.size());
  add_clip(0, kRate, length, source);
  const std::int64_t start = kRate / 2;
  const auto before = engine.snapshot();
  const Json answer = run(kId, {{"track", track(0).value}, {"start", start}, {"end", kRate + length}});
  EXPECT_EQ(answer["length"], kRate / 2 + length);
  ASSERT_EQ(answer["notes"], aubio.size());

  const auto& notes = copied().notes;
  ASSERT_EQ(notes.size(), aubio.size());
  // 120 BPM: 960 ticks per half second.
  const double ticks_per_second = 1920.0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].pitch, static_cast<int>(std::lround(aubio[i][0]))) << i;
    EXPECT_EQ(notes[i].pitch, kMelody[i].note) << i;
    // Half a second of the range lies before the clip.
    const double heard = (aubio[i][1] + 0.5) * ticks_per_second;
    EXPECT_NEAR(static_cast<double>(notes[i].start), heard, 0.08 * ticks_per_second) << i;
    EXPECT_GE(notes[i].length, 1);
    EXPECT_EQ(notes[i].channel, 0);
    EXPECT_EQ(notes[i].release_velocity, 64);
  }
  const auto& clipboard = engine.clipboard();
  EXPECT_EQ(clipboard.clips.at(0).at(0).name, "Audio as MIDI");
  EXPECT_EQ(clipboard.clips.at(0).at(0).start, 0);
  EXPECT_EQ(clipboard.lanes.size(), 1U);
  EXPECT_EQ(clipboard.length, kRate / 2 + length);
  // The session is only read.
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(AudioAsMidi, RangeIsBoundedByTheTracksMaterial) {
  // A silent clip ending at 4 s; the range 0..10 s renders 0..5 s.
  add_source(SourceId{701}, 4 * kRate, true);
  add_clip(0, 0, 4 * kRate, SourceId{701});
  EXPECT_EQ(run(kId, {{"track", track(0).value}, {"start", 0}, {"end", 10 * kRate}}),
            Json({{"length", 5 * kRate}, {"notes", 0}}));
  EXPECT_TRUE(copied().notes.empty());
  EXPECT_EQ(engine.clipboard().clips.at(0).at(0).length, 5 * kRate);
  // Wholly past the material: an empty clip one sample long.
  EXPECT_EQ(run(kId, {{"track", track(0).value}, {"start", 20 * kRate}, {"end", 30 * kRate}}),
            Json({{"length", 0}, {"notes", 0}}));
  EXPECT_EQ(engine.clipboard().clips.at(0).at(0).length, 1);
}

TEST_F(AudioAsMidi, RefusalsKeepTheClipboard) {
  engine.clipboard().length = 1234;
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"track", track(1).value}, {"start", 0}, {"end", 100}}, "select audio on an audio track"},
      {{{"track", track(0).value}, {"start", 100}, {"end", 100}}, "select some audio first"},
      {{{"track", 999}, {"start", 0}, {"end", 100}}, "no track with id 999"},
  };
  for (const auto& [params, message] : cases) EXPECT_EQ(fail(kId, params), bad(kId, message)) << params.dump();
}

}  // namespace event_audio_midi_test
