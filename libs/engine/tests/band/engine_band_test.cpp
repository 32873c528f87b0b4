// The band engine's readers: take letters, spans, fingerprints, bars of the
// tempo map, section energy, sounds and default sounds.

#include <gtest/gtest.h>

#include "band_fixture.h"
#include "davud/dsp/registry.h"

namespace band_test {
namespace engine_band_test_detail {

namespace eb = davud_engine::band;
using davud_band::Role;

// There is no zero digit, so each step first subtracts 1: for 27, 26 % 26 gives A and the
// remaining 26 / 26 = 1 gives another A. ZZ is 26 * 26 + 26 = 702. A take count of 0 reads like 1.
TEST(BandTakes, LettersCountLikeSpreadsheetColumns) {
  const std::pair<std::uint32_t, const char*> cases[] = {{0, "A"},   {1, "A"},   {26, "Z"},  {27, "AA"},
                                                         {28, "AB"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"},
                                                         {703, "AAA"}};
  for (auto [n, letters] : cases) EXPECT_EQ(eb::take_name(n), letters) << n;
}

// Bars come in counted from 1 and leave as a span counted from 0 with both ends included: 10 to 30
// is cut to bars 10 to 16, span 9 to 15. A start without an end means that one bar. No start, a
// start past the song or a reversed range gives no span, so callers must handle an empty result.
TEST(BandTakes, RegionClipsToTheSong) {
  davud_model::band::Band band;  // bar 1, 16 bars
  struct Case {
    std::optional<std::uint32_t> from, to;
    std::optional<eb::Span> expected;
  };
  const Case cases[] = {
      {10, 30, eb::Span{9, 15}}, {0, 3, eb::Span{0, 2}}, {5, std::nullopt, eb::Span{4, 4}},
      {20, std::nullopt, std::nullopt}, {std::nullopt, 4, std::nullopt}, {8, 5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(eb::region(band, c.from, c.to), c.expected);
}

TEST(BandTakes, FingerprintOfNotes) {
  // An empty part has a fixed fingerprint that is not zero.
  EXPECT_EQ(eb::fingerprint({}), 14695981039346656037ULL);
  davud_midi::sequence::Note a;
  a.start = 10;
  std::vector<davud_midi::sequence::Note> notes = {a};
  const auto first = eb::fingerprint(notes);
  notes[0].velocity = 99;
  // Velocity counts, which is why changing one note's velocity is enough to mark a part as edited
  // by hand.
  EXPECT_NE(eb::fingerprint(notes), first);
  // The velocity is put back first so that only the channel and the release differ from the first
  // reading.
  notes[0].velocity = a.velocity;
  notes[0].channel = 5;
  notes[0].release_velocity = 1;
  EXPECT_EQ(eb::fingerprint(notes), first);  // channel and release do not count
}

TEST(BandTakes, BarIndexCountsNotesJustBeforeABarInIt) {
  std::vector<davud_band::Bar> bars = {{0, 3840, 960, 4}, {3840, 3840, 960, 4}, {7680, 3840, 960, 4}};
  // A note 50 ticks before the bar line belongs to the bar that starts there; at 61 ticks it stays
  // in the bar before. Notes past the end count in the last bar, and without any bars the result
  // is 0, so 0 alone does not prove that a bar exists.
  EXPECT_EQ(eb::bar_index(bars, 7680 - 50), 2U);
  EXPECT_EQ(eb::bar_index(bars, 7680 - 61), 1U);
  EXPECT_EQ(eb::bar_index(bars, 99999), 2U);
  EXPECT_EQ(eb::bar_index({}, 5), 0U);
}

TEST_F(BandTest, SongBarsPhraseAndMeters) {
  auto song = eb::song_of(engine.session());
  ASSERT_EQ(song.bars.size(), 16U);
  EXPECT_EQ(song.bars[1], (davud_band::Bar{3840, 3840, 960, 4}));
  // Sixteen bars fall into phrases of 8, twelve into phrases of 4.
  EXPECT_EQ(song.phrase, 8U);
  engine.session_mut().band.bars = 12;
  EXPECT_EQ(eb::song_of(engine.session()).phrase, 4U);
  ASSERT_TRUE(engine.session_mut().tempo.set_meter(0, 6, 8));
  song = eb::song_of(engine.session());
  // In 6/8 the beat is an eighth, 960 / 2 = 480 ticks, and six of them make a bar of 2880.
  EXPECT_EQ(song.bars[0].beat, 480);
  EXPECT_EQ(song.bars[0].beats, 6);
  EXPECT_EQ(song.bars[1].start, 2880);
}

TEST_F(BandTest, SectionMarkersSetTheEnergyFromTheirBar) {
  auto& session = engine.session_mut();
  const std::uint32_t rate = session.sample_rate.hz;
  // Markers are placed in samples and bars in ticks, so the bar's tick goes through the tempo map.
  // `ticks_early` puts a marker slightly ahead of its bar line.
  auto at_bar = [&](std::int64_t bar, std::int64_t ticks_early = 0) {
    return session.tempo.tick_to_samples(session.tempo.bar_start_tick(bar) - ticks_early, rate);
  };
  session.add_marker("Chorus", davud_model::markers::MarkerKind::Marker, at_bar(9), at_bar(9));
  // This marker sits 30 ticks before bar 13 and must still count from bar 13, index 12, leaving
  // index 11 to the chorus.
  session.add_marker("Bridge", davud_model::markers::MarkerKind::Marker, at_bar(13, 30), at_bar(13, 30));
  // "Solo" does not set an energy here, so bar 5 keeps the value of the curve.
  session.add_marker("Solo", davud_model::markers::MarkerKind::Marker, at_bar(5), at_bar(5));
  auto song = eb::song_of(engine.session());
  EXPECT_FLOAT_EQ(song.energy[8], 0.72F);
  EXPECT_FLOAT_EQ(song.energy[11], 0.72F);
  EXPECT_FLOAT_EQ(song.energy[12], 0.38F);
  EXPECT_FLOAT_EQ(song.energy[15], 0.38F);
  EXPECT_FLOAT_EQ(song.energy[4], 0.5F);  // the curve: 16 bars are too few for a softer opening
  EXPECT_FLOAT_EQ(song.energy[0], 0.5F);
}

TEST_F(BandTest, ProgressionAndKeyFollowWhatWasHeardOnlyInUse) {
  auto& band = engine.session_mut().band;
  band.chords = "C F";
  band.following.key = "A minor";
  band.following.chords = "Am | Dm";
  // What was heard is already filled in but not switched on, so the band's own chords count.
  // Written without bar lines, each chord gets its own bar.
  EXPECT_EQ(davud_band::theory::describe(eb::progression_of(engine.session()), eb::key_of(engine.session())), "C | F");
  engine.session_mut().band.following.on = true;
  EXPECT_EQ(davud_band::Key::name(eb::key_of(engine.session())), "A minor");
  EXPECT_EQ(davud_band::theory::describe(eb::progression_of(engine.session()), eb::key_of(engine.session())),
            "Am | Dm");
  // Being switched on is not enough: without heard chords the band's own key returns, although the
  // heard key is still stored.
  engine.session_mut().band.following.chords.clear();
  EXPECT_EQ(davud_band::Key::name(eb::key_of(engine.session())), "C major");
}

// A way of playing can outweigh the style: "power" makes a pop guitar distorted and "funk" makes a
// metal one muted. The value "style" leaves the choice to the style.
TEST(BandSounds, DefaultSoundsByStyleAndWayOfPlaying) {
  struct Case {
    Role role;
    const char* style;
    const char* playing;
    const char* sound;
  };
  const Case cases[] = {
      {Role::Bass, "trap", "style", "sub"},        {Role::Bass, "house", "style", "synth"},
      {Role::Bass, "jazz", "style", "upright"},    {Role::Bass, "pop", "style", "electric"},
      {Role::Bass, "metal", "style", "picked"},    {Role::Guitar, "metal", "funk", "muted"},
      {Role::Guitar, "pop", "power", "distorted"}, {Role::Guitar, "bossa", "style", "acoustic"},
      {Role::Guitar, "pop", "style", "clean"},     {Role::Strings, "pop", "pizzicato", "pizz"},
      {Role::Strings, "cinematic", "style", "chamber"}, {Role::Strings, "pop", "style", "ensemble"},
      {Role::Keys, "rock", "style", "organ"},      {Role::Keys, "trap", "style", "pad"},
      {Role::Keys, "eighties", "style", "synth_keys"}, {Role::Drums, "lofi", "style", "electronic"},
      {Role::Drums, "funk", "style", "tight"},     {Role::Drums, "orchestral", "style", "percussion"},
      {Role::Drums, "pop", "style", "studio"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eb::default_sound(c.role, *davud_band::styles::style(c.style), c.playing), c.sound)
        << c.style << " " << c.playing;
}

TEST(BandSounds, CatalogueAndInsertsFromPresets) {
  EXPECT_EQ(eb::sounds().size(), 21U);
  EXPECT_EQ(eb::sounds_for(Role::Drums).size(), 4U);
  EXPECT_EQ(eb::sounds_for(Role::Strings).size(), 3U);
  auto list = eb::catalog();
  ASSERT_EQ(list.size(), 5U);
  EXPECT_EQ(list[2]["playing"].size(), 7U);
  EXPECT_EQ(list[0]["sounds"][0]["name"], "Studio Kit");
  auto sub = eb::sound_insert(Role::Bass, "sub");
  EXPECT_EQ(sub.plugin, "subtractive_synth");
  const auto* info = davud_dsp::plugin_info("subtractive_synth");
  ASSERT_TRUE(info);
  // An insert carries every parameter of its plugin. Those the preset names are clamped to the
  // plugin's range, and the others, such as the resonance, take the default.
  EXPECT_EQ(sub.params.size(), info->params.size());
  EXPECT_EQ(sub.params.at("glide"), info->param("glide")->clamp(35.0F));
  EXPECT_EQ(sub.params.at("osc_mix"), info->param("osc_mix")->clamp(0.0F));
  EXPECT_EQ(sub.params.at("resonance"), info->param("resonance")->default_value);
  // An unknown sound falls back to a bass preset, recognised by its cutoff of 520, instead of
  // failing.
  EXPECT_EQ(eb::sound_insert(Role::Bass, "no such").params.at("cutoff"), info->param("cutoff")->clamp(520.0F));
}

}  // namespace engine_band_test_detail
}  // namespace band_test
