// What the band can listen to: references, drum tracks, bar spans and the
// bars the content fills.

#include <gtest/gtest.h>

#include "band_fixture.h"
#include "davud/engine/band/listen.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace band_test {
namespace listen_test_detail {

namespace bl = davud_engine::band_listen;
using davud_model::track::TrackKind;

// Checks which tracks the band may listen to, which ones count as drums, how bars map to samples
// and what tempo a recorded pulse has. The helpers put tracks and audio clips straight into the
// session model, and the tests then hand that session to the band_listen functions. Clips refer to
// source 77, which has samples behind it once the beat test registers audio under that id; the
// other tests place clips without registering any sound.
class BandListen : public BandTest {
 protected:
  davud_model::TrackId track(const char* name, TrackKind kind = TrackKind::Audio) {
    return engine.session_mut().add_track(kind, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  // The id must come from this session, because the looked-up index is dereferenced without a
  // check.
  davud_model::track::Track& mut(davud_model::TrackId id) {
    auto& s = engine.session_mut();
    return s.tracks.mut(*s.track_index(id));
  }
  void clip(davud_model::TrackId id, std::int64_t start, std::int64_t length) {
    auto& t = mut(id);
    const auto clip_id = engine.session_mut().new_clip_id();
    t.clipsets[t.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(clip_id, "c", davud_model::SourceId{77}, 0, start, length));
  }
};

TEST_F(BandListen, ReferencesLeaveOutMutedInactiveBussesAndTheBandsOwn) {
  run("band.drummer");
  const auto vocal = track("Vocal");
  const auto muted = track("Muted");
  const auto off = track("Off");
  const auto aux = track("Bus", TrackKind::Aux);
  const auto empty_midi = track("Synth", TrackKind::Midi);
  // Each of the four gets the same clip, so mute, inactive and the Aux kind are what set the last
  // three apart from Vocal.
  for (auto id : {vocal, muted, off, aux}) clip(id, 0, 1000);
  mut(muted).mixer.mute = true;
  mut(off).inactive = true;
  auto refs = bl::references(engine.session());
  ASSERT_EQ(refs.size(), 1U);
  EXPECT_EQ(refs[0].second, "Vocal");
  auto chosen = bl::chosen(engine.session(), std::nullopt);
  ASSERT_EQ(chosen.size(), 2U);  // the MIDI track without clips is chosen, not listed
  // The order follows the session's tracks: Vocal first, then Synth. The drummer's track was made
  // earlier but is left out.
  EXPECT_EQ(chosen[1]->id, empty_midi);
  // Naming a track outright does not override the rules: a muted track or a band member's own
  // track gives an empty choice.
  EXPECT_TRUE(bl::chosen(engine.session(), muted).empty());
  EXPECT_TRUE(bl::chosen(engine.session(), musician(0).track).empty());
  EXPECT_EQ(run("band.state")["references"], Json::array({Json{{"id", vocal.value}, {"name", "Vocal"}}}));
  EXPECT_FALSE(bl::audio_of(engine.session(), {chosen[1]}, 0, 48000, true));
}

TEST_F(BandListen, DrumTracksByNameOrInstrument) {
  const std::pair<const char*, bool> names[] = {{"Kick In", true}, {"hh", true},   {"Batería", true},
                                                {"OH L", false},   {"ohm", false}, {"Piano", false}};
  for (auto [name, drums] : names) {
    const auto id = track(name);
    EXPECT_EQ(bl::plays_drums(*engine.session().track(id)), drums) << name;
  }
  const auto keys = track("Keys", TrackKind::Instrument);
  // The name "Keys" says nothing of drums, so the instrument alone has to decide here.
  mut(keys).instrument = davud_model::mixer::Insert::create("drum_synth");
  EXPECT_TRUE(bl::plays_drums(*engine.session().track(keys)));
}

TEST_F(BandListen, BarSpansAndContentBars) {
  auto spans = bl::bar_spans(engine.session(), 1, 3);
  ASSERT_EQ(spans.size(), 3U);
  // Bars count from 1. A 4/4 bar at 120 BPM lasts 2 s, which is 96000 samples at 48 kHz.
  EXPECT_EQ(spans[0], (std::pair<std::int64_t, std::int64_t>{0, 96000}));
  EXPECT_EQ(spans[2].second - spans[2].first, 96000);
  // A session with no content still reports one bar.
  EXPECT_EQ(bl::content_bars(engine.session(), std::nullopt), 1U);
  const auto vocal = track("Vocal");
  clip(vocal, 0, 96000 * 4 + 1);  // one sample into bar 5: less than a sixteenth of it
  EXPECT_EQ(bl::content_bars(engine.session(), std::nullopt), 4U);
  // Clips add up from here on. This one fills an eighth of bar 5, 12000 samples against the 6000
  // of a sixteenth, so the bar now counts.
  clip(vocal, 96000 * 4, 96000 / 8);
  EXPECT_EQ(bl::content_bars(engine.session(), std::nullopt), 5U);
  // 600 bars of content are capped at 512.
  clip(vocal, 0, 96000LL * 600);
  EXPECT_EQ(bl::content_bars(engine.session(), std::nullopt), 512U);
}

}  // namespace listen_test_detail
using namespace listen_test_detail;
}  // namespace band_test

namespace band_test {
namespace listen_test_detail {

TEST_F(BandListen, BeatOfAPulseOnAnAudioTrack) {
  EXPECT_FALSE(bl::beat(engine.session(), std::nullopt));
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "band_beat";
  std::filesystem::create_directories(dir);
  // A 0.15 s tone and 0.35 s of padding make one 0.5 s beat; 29 repeats after the first give 30
  // beats.
  const std::string synth = " synth 0.15 sine 55 fade 0 0.15 0.12 gain -3 pad 0 0.35 repeat 29";  // 120 BPM, 15 s
  const auto raw = dir / "kick.f32";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -e floating-point -b 32 -t raw '" + raw.string() + "'" + synth).c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  davud_audio_io::AudioBuffer buffer;
  // Raw floats carry no header, so the rate given to sox has to be set by hand.
  buffer.sample_rate = 48000;
  buffer.channels.emplace_back();
  float v = 0;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) buffer.channels[0].push_back(v);
  // Counted before the buffer is moved into the pool below.
  const auto frames = static_cast<std::int64_t>(buffer.channels[0].size());
  // Must match the source id that clip() writes into its clips.
  const davud_model::SourceId source{77};
  auto& session = engine.session_mut();
  session.sources.push_back(davud_model::source::Source{source, "kick", "Audio Files/kick.wav"});
  session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  const auto t = track("Loop");
  clip(t, 0, frames);
  auto found = bl::beat(engine.session(), std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->first, 120.0, 120.0 * 0.02);
  EXPECT_GE(found->second, 0);
  // The second value is a position in samples: four beats of 24000 make one bar.
  EXPECT_LT(found->second, 4 * 24000);  // within the first bar
}

}  // namespace listen_test_detail
}  // namespace band_test
